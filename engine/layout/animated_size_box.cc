#include "engine/layout/animated_size_box.h"

#include <algorithm>

#include "engine/layout/painting.h"

namespace ui {

Size RenderAnimatedSize::shown() const {
  // Until the widget has started the run this size waits for, the old size stays.
  if (run < pendingRun_ || from_ == to_) return run < pendingRun_ ? from_ : to_;
  double t = duration.count() > 0
                 ? std::clamp(double(elapsed.count()) / double(duration.count()), 0.0, 1.0)
                 : 1.0;
  if (curve && t < 1) t = curve(t);
  return {lerp(from_.width, to_.width, t), lerp(from_.height, to_.height, t)};
}

Size RenderAnimatedSize::performLayout(const BoxConstraints& c) {
  Size natural;
  if (auto* ch = child()) {
    ch->layout(c.loosen());
    natural = ch->size();
  }
  if (!laidOut_) {
    laidOut_ = true;
    from_ = to_ = natural;
    pendingRun_ = run;
  } else if (!(natural == to_)) {
    from_ = shown();
    to_ = natural;
    pendingRun_ = run + 1;
    if (onResize) onResize();
  }
  Size s = c.constrain(shown());
  if (auto* ch = child()) {
    ch->setOffset({(s.width - natural.width) * (alignment.x + 1) / 2,
                   (s.height - natural.height) * (alignment.y + 1) / 2});
  }
  return s;
}

void RenderAnimatedSize::paint(PaintContext& context, Offset origin) {
  if (clip == Clip::none) return paintChildren(context, origin);
  cairo_t* cr = context.cr();
  cairo_save(cr);
  painting::clipRounded(cr, {origin.dx, origin.dy, size().width, size().height}, BorderRadius{});
  paintChildren(context, origin);
  cairo_restore(cr);
}

}  // namespace ui
