/*
 * Shows a message label over a child after the pointer has rested on it. Entering starts a timer;
 * when it fires, the state sets its visible flag and rebuilds the primitive with the message as a
 * second child. Leaving, or pressing, cancels the timer and clears the flag. The flag and the
 * timer belong to the state, so both last across rebuilds.
 */
#include "engine/widgets/tooltip.h"

#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {
class TooltipWidget : public StatefulWidget {
 public:
  explicit TooltipWidget(TooltipProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  TooltipProps props;
  std::shared_ptr<StateBase> createState() const override;
};
class TooltipState : public State<TooltipWidget> {
 public:
  Widget build(BuildContext&) override {
    const TooltipProps& p = widget().props;
    TooltipPrimitiveProps tip{.message = p.message, .visible = visible_};
    tip.gestures.onHoverChanged = [this](bool in) {
      // Cancelled on entry as well, so a repeated hover-in restarts the wait and at most one timer
      // is pending.
      timer_.cancel();
      if (!in) {
        if (visible_) setState([&] { visible_ = false; });
        return;
      }
      timer_ = base::Timer::oneShot(widget().props.waitDuration, [this] {
        if (mounted()) setState([&] { visible_ = true; });
      });
    };
    // A press hides it: the pointer may never leave what the click opens over it.
    tip.gestures.onPointer = [this](const PointerEvent& e) {
      if (e.type != PointerEventType::down) return;
      // Nothing is started again here: after a press the message stays away until the next
      // hover-in.
      timer_.cancel();
      if (visible_) setState([&] { visible_ = false; });
    };
    SlotChildren kids;
    kids.add(p.child, "child");
    // Light on the dark grey label, whatever text style the target sits in.
    if (visible_)
      kids.add(Text(p.message, {.style = TextStyle{.color = Colors::white, .fontSize = 12}}), "message");
    return makePrimitive(std::move(tip), std::move(kids.widgets), {}, std::move(kids.names));
  }
  void dispose() override { timer_.cancel(); }

 private:
  bool visible_ = false;
  base::Timer timer_;
};
std::shared_ptr<StateBase> TooltipWidget::createState() const {
  return std::make_shared<TooltipState>();
}
}  // namespace

Widget Tooltip(TooltipProps p) {
  return make<TooltipWidget>(std::move(p));
}

}  // namespace ui
