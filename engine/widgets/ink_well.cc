/*
 * Turns a surface's handlers and its hover and press flags into the overlay colour and gestures of
 * one primitive. The primitive's gesture callbacks set the flags through setState, and the rebuild
 * that follows picks the colour again, so callers keep no state for the tint.
 */
#include "engine/widgets/ink_well.h"

#include "engine/core/theme.h"
#include "engine/widgets/basic.h"

namespace ui {

namespace {

class InkWellWidget : public StatefulWidget {
 public:
  // The base is initialised before props, so p.key is read before p is moved from.
  explicit InkWellWidget(InkWellProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  InkWellProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class InkWellState : public State<InkWellWidget> {
 public:
  Widget build(BuildContext& c) override {
    const auto& w = widget().props;
    const ColorScheme& cs = Theme::of(c).colorScheme;
    bool clickable = w.onTap || w.onDoubleTap || w.onLongPress;
    // A handler taken away while pressed must not leave the surface looking pressed.
    bool pressed = clickable && pressed_;
    bool hovered = clickable && hovered_;
    // Pressed is tested first because a pressed surface is normally hovered too, and the stronger
    // tint must win.
    Color overlay = pressed   ? w.highlightColor.value_or(cs.onSurface.withOpacity(0.12))
                    : hovered ? w.hoverColor.value_or(cs.onSurface.withOpacity(0.08))
                              : Colors::transparent;
    InkWellPrimitiveProps p{.hovered = hovered,
                            .pressed = pressed,
                            .clickable = clickable,
                            .overlayColor = overlay,
                            .borderRadius = w.borderRadius};
    p.gestures.onTap = w.onTap;
    p.gestures.onDoubleTap = w.onDoubleTap;
    p.gestures.onLongPress = w.onLongPress;
    if (clickable) {
      p.gestures.onPressedChanged = [this](bool down) {
        if (mounted()) setState([&] { pressed_ = down; });
      };
    }
    // Wired even without tap handlers, so onHover still reports; widget() is read when the event
    // comes, so the newest handler runs.
    p.gestures.onHoverChanged = [this](bool in) {
      if (!mounted()) return;
      setState([&] { hovered_ = in; });
      if (widget().props.onHover) widget().props.onHover(in);
    };
    return makePrimitive(std::move(p), nonNull({w.child}));
  }

 private:
  bool hovered_ = false;
  bool pressed_ = false;
};

std::shared_ptr<StateBase> InkWellWidget::createState() const {
  return std::make_shared<InkWellState>();
}

}  // namespace

Widget InkWell(InkWellProps p) {
  return make<InkWellWidget>(std::move(p));
}

}  // namespace ui
