/*
 * Animates a box between its child's old and new natural size. Layout notes a size change and
 * calls onResize to ask for a new run; once props.run reaches pendingRun_, shown() blends the two
 * sizes by elapsed time. The first layout takes the child's size without animating.
 */
#include "engine/layout/animated_size_box.h"

#include <algorithm>

#include "engine/layout/painting.h"

namespace ui {

Size RenderAnimatedSize::shown() const {
  // Until the widget has started the run this size waits for, the old size stays.
  const auto& p = props;
  if (p.run < pendingRun_ || from_ == to_) return p.run < pendingRun_ ? from_ : to_;
  double t = p.duration.count() > 0
                 ? std::clamp(double(p.elapsed.count()) / double(p.duration.count()), 0.0, 1.0)
                 : 1.0;
  if (p.curve && t < 1) t = p.curve(t);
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
    pendingRun_ = props.run;
  } else if (!(natural == to_)) {
    // A change midway starts from the size on show: halfway from 100 to 200 on a linear curve, it
    // restarts at 150. It must come before to_ changes, because shown() reads to_.
    from_ = shown();
    to_ = natural;
    // With run at 3 this waits for 4, and shown() holds from_ until then.
    pendingRun_ = props.run + 1;
    if (props.onResize) props.onResize();
  }
  Size s = c.constrain(shown());
  if (auto* ch = child()) {
    Alignment a = props.alignment;
    ch->setOffset(
        {(s.width - natural.width) * (a.x + 1) / 2, (s.height - natural.height) * (a.y + 1) / 2});
  }
  return s;
}

void RenderAnimatedSize::paint(PaintContext& context, Offset origin) {
  if (props.clipBehavior == Clip::none) return paintChildren(context, origin);
  cairo_t* cr = context.cr();
  cairo_save(cr);
  painting::clipRounded(cr, {origin.dx, origin.dy, size().width, size().height}, BorderRadius{});
  paintChildren(context, origin);
  cairo_restore(cr);
}

}  // namespace ui
