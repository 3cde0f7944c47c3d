/*
 * Paints the newest picture of a source so that it covers the view's box, with the overflow cut
 * off. A builder that listens to the source wraps the current frame in a new painter at each
 * build, and the painter compares itself with the one before it to decide whether to paint. The
 * crop and the drawing scale both come from one pure function, which answers an empty size with an
 * empty rectangle.
 */
#include "engine/widgets/frame_view.h"

#include <algorithm>
#include <limits>

#include "engine/core/builders.h"

namespace ui {
namespace {

class FramePainter : public CustomPainter {
 public:
  FramePainter(std::shared_ptr<const CanvasImage> frame, Color background)
      : frame_(std::move(frame)), background_(background) {}

  void paint(Canvas& canvas, Size size) override {
    canvas.save();
    canvas.clipRect({0, 0, size.width, size.height});
    canvas.drawRect({0, 0, size.width, size.height}, {.color = background_});
    if (frame_ && frame_->width > 0 && frame_->height > 0) {
      // The whole frame is drawn enlarged around the box; the clip keeps the covering part.
      const Rect src = coverSourceRect(Size{double(frame_->width), double(frame_->height)}, size);
      // An empty box gives an empty src, so the scale becomes 0 instead of a division by zero.
      const double scale = src.width > 0 ? size.width / src.width : 0;
      canvas.drawImageRect(*frame_, {-src.left * scale, -src.top * scale, frame_->width * scale,
                                     frame_->height * scale});
    }
    canvas.restore();
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const FramePainter*>(&old);
    // Frames are compared by pointer, not by pixels, so a source has to hand out a new object for
    // a new picture.
    return !o || o->frame_ != frame_ || !(o->background_ == background_);
  }

 private:
  std::shared_ptr<const CanvasImage> frame_;
  Color background_;
};

}  // namespace

Rect coverSourceRect(Size frame, Size box) {
  if (frame.width <= 0 || frame.height <= 0 || box.width <= 0 || box.height <= 0) return {};
  // The larger ratio leaves no gap: 200 × 100 into 100 × 100 gives max(0.5, 1) = 1, so 100 × 100
  // is taken from left 50.
  const double scale = std::max(box.width / frame.width, box.height / frame.height);
  const double w = box.width / scale, h = box.height / scale;
  return {(frame.width - w) / 2, (frame.height - h) / 2, w, h};
}

Widget FrameView(FrameViewProps p) {
  auto source = p.source;
  const Color background = p.background;
  // As large as the constraints allow.
  constexpr double kFill = std::numeric_limits<double>::infinity();
  if (!source)
    return CustomPaint({.key = std::move(p.key),
                        .painter = std::make_shared<FramePainter>(nullptr, background),
                        .size = {kFill, kFill}});
  return ListenableBuilder(
      {.key = std::move(p.key),
       .listenable = source,
       .builder = [source, background](BuildContext&, const Widget&) -> Widget {
         return CustomPaint(
             {.painter = std::make_shared<FramePainter>(source->newestFrame(), background),
              .size = {kFill, kFill}});
       }});
}

}  // namespace ui
