#include "engine/widgets/zoom_pan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "engine/core/binding.h"
#include "engine/core/pointer.h"
#include "engine/core/widget.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/layout_builder.h"

namespace ui {

void ZoomPanTransform::clamp(Size size, double maxScale) {
  scale = std::clamp(scale, 1.0, std::max(1.0, maxScale));
  // Zoomed in by s about the centre, the child overhangs the view by (s - 1) / 2 of its size on
  // each side; panning further would show the empty space beyond its edge.
  const double limitX = (scale - 1) * size.width / 2, limitY = (scale - 1) * size.height / 2;
  translate.dx = std::clamp(translate.dx, -limitX, limitX);
  translate.dy = std::clamp(translate.dy, -limitY, limitY);
}

void ZoomPanTransform::zoomAbout(Offset focus, double factor, Size size, double maxScale,
                                 std::optional<Offset> to) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const Offset centre{size.width / 2, size.height / 2};
  const Offset target = to.value_or(focus);
  const double next = std::clamp(scale * factor, 1.0, std::max(1.0, maxScale));
  const double ratio = next / scale;
  // The child's point q under the focus f lands on the target g: f = c + t + s (q - c) before,
  // g = c + t' + s' (q - c) after.
  translate.dx = target.dx - centre.dx - ratio * (focus.dx - centre.dx - translate.dx);
  translate.dy = target.dy - centre.dy - ratio * (focus.dy - centre.dy - translate.dy);
  scale = next;
  clamp(size, maxScale);
}

void ZoomPanTransform::panBy(Offset delta, Size size) {
  translate.dx += delta.dx;
  translate.dy += delta.dy;
  clamp(size, scale);
}

Offset ZoomPanTransform::toView(Offset local, Size size) const {
  const Offset centre{size.width / 2, size.height / 2};
  return {centre.dx + translate.dx + scale * (local.dx - centre.dx),
          centre.dy + translate.dy + scale * (local.dy - centre.dy)};
}

namespace {

class ZoomPanWidget : public StatefulWidget {
 public:
  explicit ZoomPanWidget(ZoomPanViewerProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  ZoomPanViewerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class ZoomPanState : public State<ZoomPanWidget> {
 public:
  Widget build(BuildContext&) override {
    std::weak_ptr<ZoomPanState> weak = selfAs<ZoomPanState>();
    auto with = [weak](auto&& use) {
      return [weak, use](const PointerEvent& e) {
        if (auto s = weak.lock(); s && s->mounted()) use(*s, e);
      };
    };
    Widget shown = Transform({.translate = view_.translate,
                              .scale = view_.scale,
                              .child = widget().props.child});
    Widget measured = LayoutBuilder({.builder = [weak, shown](BuildContext&,
                                                              const BoxConstraints& c) {
      if (auto s = weak.lock(); s && c.hasBoundedWidth() && c.hasBoundedHeight())
        s->size_ = Size{c.maxWidth, c.maxHeight};
      return shown;
    }});
    return Listener(
        {.onPointerDown = with([](ZoomPanState& s, const PointerEvent& e) { s.down(e); }),
         .onPointerMove = with([](ZoomPanState& s, const PointerEvent& e) { s.move(e); }),
         .onPointerUp = with([](ZoomPanState& s, const PointerEvent& e) { s.up(e); }),
         .onPointerSignal = with([](ZoomPanState& s, const PointerEvent& e) { s.wheel(e); }),
         .child = ClipRRect({.key = frame_,
                             .clipBehavior = Clip::hardEdge,
                             .child = std::move(measured)})});
  }

 private:
  // Where the event is in the view's own frame.
  Offset local(const PointerEvent& e) const {
    if (BuildContext* c = frame_.currentContext())
      if (auto r = laidOutRect(c->element())) return {e.position.dx - r->left, e.position.dy - r->top};
    return e.localPosition.value_or(e.position);
  }
  void changed() {
    setState([] {});
    if (widget().props.onChanged) widget().props.onChanged(view_.scale, view_.translate);
  }
  void down(const PointerEvent& e) {
    pointers_[e.pointer] = local(e);
    if (pointers_.size() == 2) {
      pinch_ = spread();
      pinchMiddle_ = middle();
    }
  }
  void move(const PointerEvent& e) {
    auto at = pointers_.find(e.pointer);
    if (at == pointers_.end()) return;
    const Offset before = at->second;
    at->second = local(e);
    if (pointers_.size() >= 2) {
      // The picture follows the fingers: the point between them moves with them as they spread.
      const Offset was = pinchMiddle_;
      const double now = spread();
      if (pinch_ > 0 && now > 0) view_.zoomAbout(was, now / pinch_, size_, maxScale(), middle());
      pinch_ = now;
      pinchMiddle_ = middle();
    } else {
      view_.panBy({at->second.dx - before.dx, at->second.dy - before.dy}, size_);
    }
    changed();
  }
  // Lifting any finger ends the gesture: the pointer router delivers one gesture at a time and
  // does not pass on the other finger's release.
  void up(const PointerEvent&) {
    pointers_.clear();
    pinch_ = 0;
  }
  void wheel(const PointerEvent& e) {
    if (e.delta.dy == 0) return;
    // Up (negative) zooms in; a touchpad's fractional deltas zoom by as much less.
    const double factor = std::pow(widget().props.wheelStep, -e.delta.dy);
    view_.zoomAbout(local(e), factor, size_, maxScale());
    changed();
  }
  double spread() const {
    if (pointers_.size() < 2) return 0;
    const Offset a = pointers_.begin()->second, b = std::next(pointers_.begin())->second;
    return std::hypot(a.dx - b.dx, a.dy - b.dy);
  }
  Offset middle() const {
    const Offset a = pointers_.begin()->second, b = std::next(pointers_.begin())->second;
    return {(a.dx + b.dx) / 2, (a.dy + b.dy) / 2};
  }
  double maxScale() const { return widget().props.maxScale; }

  GlobalKey<StateBase> frame_;
  ZoomPanTransform view_;
  Size size_;
  std::map<int, Offset> pointers_;
  double pinch_ = 0;
  Offset pinchMiddle_;
};

std::shared_ptr<StateBase> ZoomPanWidget::createState() const {
  return std::make_shared<ZoomPanState>();
}

}  // namespace

Widget ZoomPanViewer(ZoomPanViewerProps p) {
  return make<ZoomPanWidget>(std::move(p));
}

}  // namespace ui
