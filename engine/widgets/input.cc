/*
 * Builds text fields, buttons, toggles, sliders, drop-downs, segmented buttons and chips out of
 * primitives that carry properties, children and gesture callbacks. Only the text field and the
 * buttons keep state between builds: a controller and focus node in one, hover and press flags in
 * the other. The selection controls capture the current value, work out the next one on a tap and
 * hand it to the caller, who must rebuild with it for the change to show. For buttons and toggles
 * a missing handler is what disables the control.
 */
#include "engine/widgets/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/widgets/material.h"

namespace ui {

// ---- TextField ----------------------------------------------------------------------------------

namespace {

class TextFieldWidget : public StatefulWidget {
 public:
  explicit TextFieldWidget(TextFieldProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  TextFieldProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the controller and focus node, the caller's or its own, and is the client through which
// the renderer sends edits, focus requests and actions back. The text lives in the controller
// alone, whose listener rebuilds the field.
class TextFieldState : public State<TextFieldWidget>, public TextInputClient {
 public:
  void initState() override {
    controller_ =
        widget().props.controller ? widget().props.controller : TextEditingController::create();
    focus_ = widget().props.focusNode ? widget().props.focusNode : FocusNode::create();
    focus_->unfocusOnTapOutside = true;
    controllerId_ = controller_->addListener([this] { setState(); });
  }
  void didUpdateWidget(const TextFieldWidget& old) override {
    if (widget().props.controller && widget().props.controller != controller_) {
      // The listener must come off before controller_ and controllerId_ are overwritten, since the
      // id belongs to the old controller. A rebuild that passes no controller keeps the present
      // one and its text.
      controller_->removeListener(controllerId_);
      controller_ = widget().props.controller;
      controllerId_ = controller_->addListener([this] { setState(); });
    }
    if (widget().props.focusNode && widget().props.focusNode != focus_)
      focus_ = widget().props.focusNode;
    (void)old;
  }
  // The controller may outlive this state, and its listener holds a bare this.
  void dispose() override { controller_->removeListener(controllerId_); }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    const ThemeData& theme = Theme::of(c);
    EditableTextProps e;
    e.text = controller_->text();
    e.selection = controller_->selection();
    e.style = theme.textTheme.bodyLarge.merge(p.style.value_or(TextStyle{}));
    e.decoration = p.decoration;
    e.obscureText = p.obscureText;
    e.readOnly = p.readOnly;
    e.enabled = p.enabled;
    e.focused = focus_->hasPrimaryFocus();
    e.maxLines = p.maxLines;
    e.action = action();
    e.client = this;
    // Icons and labels are children so that they can be found and tapped.
    SlotChildren kids;
    auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
    add(p.decoration.prefixIcon, "prefixIcon");
    add(p.decoration.suffixIcon, "suffixIcon");
    if (!p.decoration.labelText.empty()) add(Text(p.decoration.labelText), "label");
    if (p.decoration.errorText) {
      add(Text(*p.decoration.errorText, {.style = TextStyle{.color = theme.colorScheme.error}}),
          "error");
    } else if (!p.decoration.helperText.empty()) {
      add(Text(p.decoration.helperText), "helper");
    }
    Widget field =
        makePrimitive(std::move(e), std::move(kids.widgets), Key{}, std::move(kids.names));
    return Focus({.focusNode = focus_,
                  .autofocus = p.autofocus,
                  .onKeyEvent = [this](FocusNode&, const KeyEvent& k) { return onKey(k); },
                  .canRequestFocus = p.enabled && !(p.readOnly && false),
                  .onFocusChange =
                      [this](bool) {
                        if (mounted()) setState();
                      },
                  .child = std::move(field)});
  }

  // TextInputClient
  void requestFocus() override { focus_->requestFocus(); }
  // With no caret reported, it is put after the last character, counted in code points and not
  // bytes.
  void userEdited(const std::string& text) override {
    userEditedValue({text, TextSelection::collapsed(codePointCount(text))});
  }
  // The filters see the controller's old value and the proposed one, and what they accept becomes
  // the controller's value. Code that sets the controller directly passes neither the filters nor
  // the read-only check.
  void userEditedValue(const TextEditingValue& v) override {
    const auto& p = widget().props;
    if (p.readOnly || !p.enabled) return;
    auto fs = p.inputFormatters;
    // The length limit goes last so that it counts what the other filters leave. With digits only
    // and a limit of 6, 12a34b5678 becomes 12345678 and then 123456; cutting first would leave
    // 12a34b and so only 1234.
    if (p.maxLength) fs.push_back(formatters::lengthLimit(*p.maxLength));
    TextEditingValue accepted = applyFormatters(fs, controller_->value(), v);
    // Compared before setValue, after which the two texts would be equal. An edit that moves only
    // the caret updates the controller but does not call onChanged.
    bool changed = accepted.text != controller_->text();
    controller_->setValue(accepted);
    if (changed && p.onChanged) p.onChanged(accepted.text);
  }
  void performAction(TextInputAction a) override {
    const auto& p = widget().props;
    // Keeps this state alive while the callbacks run, since onSubmitted may take the field out of
    // the tree; the mounted check then stops before the focus is touched.
    auto self = shared_from_this();
    if (p.onSubmitted) p.onSubmitted(controller_->text());
    if (!mounted()) return;
    if (p.onEditingComplete) {
      p.onEditingComplete();
      return;
    }
    // Reached only without onEditingComplete, which replaces this focus handling. An action such
    // as done drops the focus unless onSubmitted is set; then the field keeps it and the caller
    // decides.
    if (a == TextInputAction::next) {
      Binding::instance().focusManager().nextFocus();
    } else if (a == TextInputAction::previous) {
      Binding::instance().focusManager().previousFocus();
    } else if (a != TextInputAction::newline && a != TextInputAction::none && !p.onSubmitted) {
      focus_->unfocus();
    }
  }
  const TextEditingValue& currentValue() const override { return controller_->value(); }

 private:
  TextInputAction action() const {
    const auto& p = widget().props;
    if (p.textInputAction) return *p.textInputAction;
    return p.maxLines == 1 ? TextInputAction::done : TextInputAction::newline;
  }
  KeyEventResult onKey(const KeyEvent& k) {
    if (!k.isDownOrRepeat() || !k.isEnter()) return KeyEventResult::ignored;
    // In a multi-line field a plain Enter is left for the text entry, which breaks the line; with
    // Ctrl it runs the action instead.
    if (widget().props.maxLines != 1 && !k.control) return KeyEventResult::ignored;
    performAction(action());
    return KeyEventResult::handled;
  }

  std::shared_ptr<TextEditingController> controller_;
  std::shared_ptr<FocusNode> focus_;
  base::Listenable::ListenerId controllerId_ = 0;
};

std::shared_ptr<StateBase> TextFieldWidget::createState() const {
  return std::make_shared<TextFieldState>();
}

}  // namespace

Widget TextField(TextFieldProps p) {
  return make<TextFieldWidget>(std::move(p));
}

// ---- Buttons ------------------------------------------------------------------------------------

namespace {

class ButtonWidget : public StatefulWidget {
 public:
  ButtonWidget(ButtonVariant v, ButtonArgs a)
      : StatefulWidget(a.key), variant(v), args(std::move(a)) {}
  ButtonVariant variant;
  ButtonArgs args;
  std::shared_ptr<StateBase> createState() const override;
};

// Resolves a button's look in layers: the variant's default colours, then the disabled greys, then
// the caller's style, each able to overwrite the one before.
class ButtonState : public State<ButtonWidget> {
 public:
  Widget build(BuildContext& c) override {
    const auto& a = widget().args;
    const ColorScheme& cs = Theme::of(c).colorScheme;
    bool enabled = static_cast<bool>(a.onPressed);
    // Masked with enabled, so a disabled button reports neither hover nor press, whatever its
    // flags still hold.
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
        bg = cs.secondary.withOpacity(0.2);
        fg = cs.onSurface;
        break;
      default:
        break;
    }
    if (widget().variant == ButtonVariant::icon) fg = cs.onSurface;
    if (!enabled) {
      fg = cs.onSurface.withOpacity(0.38);
      if (bg != Colors::transparent) bg = cs.onSurface.withOpacity(0.12);
    }
    // The caller's functions run after the disabled colours and get the states, so they can
    // restyle a disabled button too; one that returns no value keeps the colour worked out above.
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
                  .padding = a.style.padding.value_or(EdgeInsets::symmetric(16, 8)),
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
    p.gestures.onHoverChanged = [this](bool in) {
      if (mounted()) setState([&] { hovered_ = in; });
    };
    TextStyle label = a.style.textStyle.value_or(Theme::of(c).textTheme.labelLarge);
    // Set last, so the resolved foreground wins over a colour in the caller's textStyle.
    label.color = fg;
    Widget child = DefaultTextStyle({.style = label, .child = a.child});
    return Focus({.focusNode = a.focusNode,
                  .onKeyEvent =
                      [enabled, onPressed = a.onPressed](FocusNode&, const KeyEvent& k) {
                        // Only a down event counts: a held key repeats with another type and must
                        // not press the button again.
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
Widget IconButton(ButtonArgs a) {
  return make<ButtonWidget>(ButtonVariant::icon, std::move(a));
}

// ---- Toggles ------------------------------------------------------------------------------------

namespace {
// Shared by checkbox, switch and radio. An empty value stands for the third state of a tristate
// checkbox, and enabled is read from onTap before it is moved into the gestures.
Widget toggle(ToggleProps::Type type, Key key, std::optional<bool> value,
              std::function<void()> onTap, std::optional<Color> active) {
  ToggleProps p{
      .type = type, .value = value, .enabled = static_cast<bool>(onTap), .activeColor = active};
  p.gestures.onTap = std::move(onTap);
  return makePrimitive(std::move(p), {}, std::move(key));
}
}  // namespace

Widget Checkbox(CheckboxProps p) {
  std::function<void()> tap;
  if (p.onChanged) {
    tap = [v = p.value, tristate = p.tristate, cb = p.onChanged] {
      // false → true → (none when tristate) → false
      std::optional<bool> next;
      // An empty optional equals neither true nor false, so the third state falls through to the
      // last branch and becomes false.
      if (v == false)
        next = true;
      else if (v == true)
        next = tristate ? std::nullopt : std::optional<bool>(false);
      else
        next = false;
      cb(next);
    };
  }
  return toggle(ToggleProps::Type::checkbox, std::move(p.key), p.value, std::move(tap),
                p.activeColor);
}

Widget Switch(SwitchProps p) {
  std::function<void()> tap;
  if (p.onChanged) tap = [v = p.value, cb = p.onChanged] { cb(!v); };
  return toggle(ToggleProps::Type::switch_, std::move(p.key), p.value, std::move(tap),
                p.activeColor);
}

// A tap calls onSelected even when the radio is already selected; clearing the others of its group
// is left to the caller.
Widget Radio(RadioProps p) {
  return toggle(ToggleProps::Type::radio, std::move(p.key), p.selected, p.onSelected,
                p.activeColor);
}

// Clamps, which needs min no greater than max, then rounds to the nearest division counted from
// min. With min 0, max 10 and 4 divisions the step is 2.5, so 6 is 2.4 steps, rounds to 2 and
// gives 5.
double snapSliderValue(const SliderProps& p, double v) {
  v = std::clamp(v, p.min, p.max);
  if (p.divisions && *p.divisions > 0) {
    double step = (p.max - p.min) / *p.divisions;
    v = p.min + std::round((v - p.min) / step) * step;
  }
  return v;
}

Widget Slider(SliderProps p) {
  auto cb = p.onChanged;
  // Copied before onChanged is wrapped, so the wrapper holds the plain range and divisions, and
  // the caller gets the value already snapped.
  auto snapped = p;
  if (cb) p.onChanged = [cb, snapped](double v) { cb(snapSliderValue(snapped, v)); };
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

// ---- Drop-down ----------------------------------------------------------------------------------

Widget DropdownButton(DropdownProps p) {
  // Points into p.items, so it must be used before p is moved into the primitive below. With
  // duplicate values the last match is shown.
  const DropdownItem* current = nullptr;
  for (const auto& item : p.items)
    if (p.value && item.value == *p.value) current = &item;
  Widget shown = current ? current->child : p.hint;
  auto items = p.items;
  auto onChanged = p.onChanged;
  auto color = p.dropdownColor;
  Widget icon = p.icon ? p.icon : Icon(Icons::keyboard_arrow_down);
  Key key = p.key;
  Widget field = makePrimitive(std::move(p), {shown, icon}, {}, {"value", "icon"});
  if (!onChanged) return field;
  return Builder(
      {.key = std::move(key), .builder = [field, items, onChanged, color](BuildContext& c) {
         BuildContext* ctx = &c;
         auto open = [ctx, items, onChanged, color] {
           std::vector<PopupMenuItem> rows;
           for (const auto& item : items) rows.push_back({item.value, item.child, item.enabled});
           auto f = showMenu(*ctx, {.items = std::move(rows), .backgroundColor = color});
           // The callback keeps its own copy of f to read the result once the menu closes. Closing
           // without a choice gives an empty result, and onChanged is not called.
           f.onComplete([f, onChanged] {
             if (!f.hasError() && f.get()) onChanged(f.get());
           });
         };
         return GestureDetector({.onTap = open, .child = field});
       }});
}

// ---- Segmented buttons and chips ----------------------------------------------------------------

Widget SegmentedButton(SegmentedButtonProps p) {
  std::vector<Widget> children;
  for (const auto& seg : p.segments) {
    bool on = std::find(p.selected.begin(), p.selected.end(), seg.value) != p.selected.end();
    std::function<void()> tap;
    if (p.onSelectionChanged) {
      // Copies of the segment, its state and the props are held, and a whole new selection is
      // reported without changing p. With a selected, tapping b gives {b}, or {a, b} when several
      // may be selected.
      tap = [seg, on, p] {
        std::vector<std::string> next = p.selected;
        if (on) {
          // The last selected segment cannot be tapped off unless an empty selection is allowed;
          // the tap is dropped without a call.
          if (next.size() == 1 && !p.emptySelectionAllowed) return;
          next.erase(std::find(next.begin(), next.end(), seg.value));
        } else if (p.multiSelectionEnabled) {
          next.push_back(seg.value);
        } else {
          next = {seg.value};
        }
        p.onSelectionChanged(next);
      };
    }
    std::vector<Widget> parts;
    if (seg.icon) parts.push_back(Icon(*seg.icon, {.size = 18}));
    parts.push_back(Text(seg.label));
    children.push_back(makePrimitive(ToggleProps{.type = ToggleProps::Type::radio,
                                                 .value = on,
                                                 .enabled = static_cast<bool>(tap),
                                                 .gestures = {.onTap = tap}},
                                     {Row({.mainAxisSize = MainAxisSize::min, .children = parts})},
                                     ValueKey(seg.value)));
  }
  Key key = p.key;
  return makePrimitive(std::move(p), std::move(children), std::move(key));
}

Widget Chip(ChipProps p) {
  Key key = p.key;
  return Builder(
      {.key = std::move(key), .builder = [p](BuildContext& c) -> Widget {
         const ColorScheme& cs = Theme::of(c).colorScheme;
         ChipPrimitiveProps chip{
             .selected = p.selected,
             .backgroundColor = p.selected
                                    ? p.selectedColor.value_or(cs.secondary.withOpacity(0.24))
                                    : p.backgroundColor.value_or(Colors::transparent),
             .borderColor = p.borderColor.value_or(cs.outline)};
         // onSelected wins when both are set: the chip then acts as a toggle and reports the
         // opposite of its present state, and onPressed is not wired.
         if (p.onSelected)
           chip.gestures.onTap = [cb = p.onSelected, sel = p.selected] { cb(!sel); };
         else if (p.onPressed)
           chip.gestures.onTap = p.onPressed;
         std::vector<Widget> parts;
         if (p.avatar) parts.push_back(p.avatar);
         parts.push_back(p.label);
         if (p.onDeleted)
           parts.push_back(
               IconButton({.onPressed = p.onDeleted, .child = Icon(Icons::close, {.size = 18})}));
         return makePrimitive(std::move(chip),
                              {Row({.mainAxisSize = MainAxisSize::min, .children = parts})});
       }});
}

}  // namespace ui
