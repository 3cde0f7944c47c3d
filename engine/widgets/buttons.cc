/*
 * Builds all the button variants from one stateful widget: each public function picks a variant
 * and hands its arguments to it. The state keeps hover and press flags, and every build turns
 * them, the variant, the theme and the caller's style into resolved drawing properties. Colours
 * are settled in a fixed order: variant default, disabled override, then the caller's callbacks.
 * Pointer gestures go out with those properties, while a Focus wrapper handles the keyboard.
 */
#include "engine/widgets/buttons.h"

#include "engine/core/focus_widgets.h"
#include "engine/core/theme.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"

namespace ui {

namespace {

class ButtonWidget : public StatefulWidget {
 public:
  // The base is initialised before the members, so a.key is read before a is moved into args.
  ButtonWidget(ButtonVariant v, ButtonArgs a)
      : StatefulWidget(a.key), variant(v), args(std::move(a)) {}
  ButtonVariant variant;
  ButtonArgs args;
  std::shared_ptr<StateBase> createState() const override;
};

class ButtonState : public State<ButtonWidget> {
 public:
  Widget build(BuildContext& c) override {
    const auto& a = widget().args;
    const ColorScheme& cs = Theme::of(c).colorScheme;
    bool enabled = static_cast<bool>(a.onPressed);
    // Both flags are masked by enabled, so a disabled button reports neither hover nor press to
    // the style callbacks, whatever the fields hold.
    WidgetStates st{hovered_ && enabled, pressed_ && enabled, false, !enabled};
    Color bg = Colors::transparent, fg = cs.primary;
    double elevation = 0;
    switch (widget().variant) {
      case ButtonVariant::elevated:
        bg = cs.surface;
        elevation = 1;
        break;
      case ButtonVariant::filled:
        bg = cs.primary;
        fg = cs.onPrimary;
        break;
      case ButtonVariant::tonal:
      case ButtonVariant::tonalIcon:
        bg = cs.secondaryContainerOrTint();
        fg = cs.onSecondaryContainerOrText();
        break;
      // Outlined, text and icon start with no fill and the primary colour; icon alone is then
      // switched to on-surface below.
      default:
        break;
    }
    if (widget().variant == ButtonVariant::icon) fg = cs.onSurface;
    // A filled icon button is round: as tall as it is wide.
    const EdgeInsets padding = widget().variant == ButtonVariant::tonalIcon
                                   ? EdgeInsets::all(8)
                                   : EdgeInsets::symmetric(16, 8);
    // Must precede the style callbacks, which may still replace the disabled colours. A variant
    // without a fill stays unfilled.
    if (!enabled) {
      fg = cs.onSurface.withOpacity(0.38);
      if (bg != Colors::transparent) bg = cs.onSurface.withOpacity(0.12);
    }
    // An unset callback, or one returning nullopt, keeps the colour worked out so far.
    if (a.style.backgroundColor)
      if (auto v = a.style.backgroundColor(st)) bg = *v;
    if (a.style.foregroundColor)
      if (auto v = a.style.foregroundColor(st)) fg = *v;
    ButtonProps p{.variant = widget().variant,
                  .enabled = enabled,
                  .states = st,
                  .backgroundColor = bg,
                  .foregroundColor = fg,
                  .elevation = a.style.elevation.value_or(elevation),
                  .padding = a.style.padding.value_or(padding),
                  .borderRadius = a.style.borderRadius.value_or(BorderRadius::circular(20)),
                  .side = a.style.side,
                  .fixedSize = a.style.fixedSize,
                  .tooltip = a.tooltip};
    if (!p.side && widget().variant == ButtonVariant::outlined) p.side = BorderSide{cs.outline, 1};
    if (enabled) {
      p.gestures.onTap = a.onPressed;
      p.gestures.onLongPress = a.onLongPress;
      p.gestures.onPressedChanged = [this](bool down) {
        if (mounted()) setState([&] { pressed_ = down; });
      };
    }
    // Attached even when disabled, so hovered_ is already right if the button becomes enabled
    // under a resting pointer.
    p.gestures.onHoverChanged = [this](bool in) {
      if (mounted()) setState([&] { hovered_ = in; });
    };
    TextStyle label = a.style.textStyle.value_or(Theme::of(c).textTheme.labelLarge);
    // Set last, so the resolved foreground wins over a colour in the given text style.
    label.color = fg;
    Widget child = DefaultTextStyle({.style = label, .child = a.child});
    return Focus({.focusNode = a.focusNode,
                  .onKeyEvent =
                      [enabled, onPressed = a.onPressed](FocusNode&, const KeyEvent& k) {
                        // The enabled test also guards the call: invoking an empty std::function
                        // throws.
                        if (enabled && k.type == KeyEventType::down &&
                            (k.isEnter() || k.key == LogicalKey::space)) {
                          onPressed();
                          return KeyEventResult::handled;
                        }
                        return KeyEventResult::ignored;
                      },
                  .canRequestFocus = enabled,
                  .child = makePrimitive(std::move(p), {std::move(child)})});
  }

 private:
  bool hovered_ = false;
  bool pressed_ = false;
};

std::shared_ptr<StateBase> ButtonWidget::createState() const {
  return std::make_shared<ButtonState>();
}

}  // namespace

Widget ElevatedButton(ButtonArgs a) {
  return make<ButtonWidget>(ButtonVariant::elevated, std::move(a));
}
Widget FilledButton(ButtonArgs a) {
  return make<ButtonWidget>(ButtonVariant::filled, std::move(a));
}
Widget OutlinedButton(ButtonArgs a) {
  return make<ButtonWidget>(ButtonVariant::outlined, std::move(a));
}
Widget TextButton(ButtonArgs a) {
  return make<ButtonWidget>(ButtonVariant::text, std::move(a));
}
// The function FilledButton hides the class of that name, but lookup before :: ignores functions,
// so this still names the class.
Widget FilledButton::tonal(ButtonArgs a) {
  return make<ButtonWidget>(ButtonVariant::tonal, std::move(a));
}
namespace {
Widget iconButton(ButtonVariant variant, ButtonArgs a) {
  // Copied before a is moved into the button, which needs the text too.
  std::string tip = a.tooltip;
  Widget button = make<ButtonWidget>(variant, std::move(a));
  if (tip.empty()) return button;
  return Tooltip({.message = std::move(tip), .child = std::move(button)});
}
}  // namespace

Widget IconButton(ButtonArgs a) {
  return iconButton(ButtonVariant::icon, std::move(a));
}
Widget IconButton::filledTonal(ButtonArgs a) {
  return iconButton(ButtonVariant::tonalIcon, std::move(a));
}

}  // namespace ui
