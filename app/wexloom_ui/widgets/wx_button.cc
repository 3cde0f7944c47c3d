/*
 * Builds two pressable widgets whose asynchronous action can run only once at a time. A press goes
 * through press() into runGuarded, which holds the state's BusyGuard from before the action starts
 * until it has ended or thrown. The labelled button rebuilds at both ends, so its build() can read
 * the guard and swap the content for a spinner; the icon button keeps its look throughout. Hover
 * is stored in hovered_, from which build() picks border, elevation and icon colour, while fill
 * and label colour are resolved later from the states handed to the style callbacks.
 */
#include "app/wexloom_ui/widgets/wx_button.h"

#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/core/text_measure.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

namespace {

// Runs the button's action once at a time; `changed` is told when a run starts and when it ends,
// also when it throws (the error then reaches the unhandled-error handler through the Task).
template <typename S>
Task<> runGuarded(S& state, BusyGuard& guard, AsyncAction action, bool rebuild) {
  // The action is tested before begin(), so an empty one returns without taking the guard.
  if (!action || !guard.begin()) co_return;
  if (rebuild) state.setState();
  std::exception_ptr error;
  try {
    co_await action();
  } catch (...) {
    // The error is kept instead of leaving at once: the guard must be released and the button
    // redrawn first, or a failed run would leave it busy for good.
    error = std::current_exception();
  }
  guard.end();
  if (rebuild) state.setState();
  if (error) std::rethrow_exception(error);
}

}  // namespace

std::optional<double> buttonTextWidth(const std::optional<std::string>& text,
                                      const TextStyle& style) {
  if (!text) return std::nullopt;
  return measureTextWidth(*text, style);
}

TextStyle withoutColor(TextStyle style) {
  style.color.reset();
  return style;
}

namespace {

constexpr Color kWhite{0xffffffff};

class WxButtonState : public State<WxButtonWidget> {
 public:
  void initState() override { focusNode_ = std::make_shared<FocusNode>(); }
  void dispose() override { focusNode_.reset(); }

  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    const auto& o = p.options;
    TextStyle textStyle = o.textStyle.value_or(TextStyle{});
    // A font size of exactly 0 counts as having no text, which sends a button with an icon to the
    // icon-only layout. A missing size keeps the text.
    std::optional<std::string> text =
        (textStyle.fontSize && *textStyle.fontSize == 0) ? std::nullopt : p.text;
    Color labelColor = textStyle.color.value_or(kWhite);

    ButtonStyle style;
    // The options are captured by value, so the callback does not depend on `o`, a reference into
    // the widget's props.
    style.backgroundColor = [o](const WidgetStates& s) -> std::optional<Color> {
      if (s.hovered && o.hoverColor) return o.hoverColor;
      return o.color;
    };
    style.foregroundColor = [o, labelColor](const WidgetStates& s) -> std::optional<Color> {
      if (s.hovered && o.hoverTextColor) return o.hoverTextColor;
      return labelColor;
    };
    // With an own hover colour the overlay is made transparent, so that no tint lies over that
    // colour.
    if (o.hoverColor) style.overlayColor = Color(0x00000000);
    style.elevation = hovered_ && o.hoverElevation ? *o.hoverElevation : o.elevation.value_or(2);
    style.padding = o.padding.value_or(EdgeInsets::symmetric(12, 4));
    style.borderRadius = o.borderRadius.value_or(BorderRadius::circular(8));
    if (hovered_ && o.hoverBorderSide)
      style.side = o.hoverBorderSide;
    else
      style.side = o.borderSide;

    std::function<void()> onPressed;
    if (p.onPressed) {
      // The callback holds the state weakly: a press after the state is gone does nothing, and the
      // widgets built here do not keep their own state alive.
      std::weak_ptr<WxButtonState> weak = selfAs<WxButtonState>();
      onPressed = [weak] {
        if (auto self = weak.lock()) self->press();
      };
    }

    Widget icon = p.icon;
    // If the hover colour is not used, this condition has already proved that iconColor is set, so
    // it can be dereferenced below.
    if (icon && (o.iconColor || (hovered_ && o.hoverTextColor))) {
      Color c = hovered_ && o.hoverTextColor ? *o.hoverTextColor : *o.iconColor;
      icon = DefaultTextStyle({.style = TextStyle{.color = c}, .child = icon});
    }
    if (icon && o.iconPadding) icon = Padding({.padding = *o.iconPadding, .child = icon});

    Widget body;
    // A busy button comes here even when it has an icon, so the spinner replaces icon and label
    // together.
    if (!p.icon || guard_.busy()) {
      Widget child;
      if (guard_.busy()) {
        // Without a fixed width the spinner's box takes the measured width of the label, so the
        // button does not shrink during a run: a label 90 wide leaves a box 90 wide. With a fixed
        // width the outer box decides and this one stays unset.
        child =
            SizedBox({.key = ValueKey("wx-button-spinner"),
                      .width = o.width ? std::optional<double>() : buttonTextWidth(text, textStyle),
                      .child = Center(
                          SizedBox({.width = 23,
                                    .height = 23,
                                    .child = CircularProgressIndicator({.color = labelColor})}))});
      } else {
        child = label(text, textStyle);
      }
      body = SizedBox(
          {.width = o.width,
           .height = o.height,
           .child = FilledButton(
               {.onPressed = onPressed, .style = style, .focusNode = focusNode_, .child = child})});
    } else if (!text) {
      body = SizedBox(
          {.width = o.width,
           .height = o.height,
           .child = Container(
               {.decoration =
                    BoxDecoration{
                        .border =
                            o.borderSide ? std::optional(Border::all(*o.borderSide)) : std::nullopt,
                        .borderRadius = o.borderRadius.value_or(BorderRadius::circular(8))},
                .child = IconButton({.onPressed = onPressed,
                                     .style = style,
                                     .focusNode = focusNode_,
                                     .child = icon})})});
    } else {
      body = SizedBox(
          {.width = o.width,
           .height = o.height,
           .child = FilledButton({.onPressed = onPressed,
                                  .style = style,
                                  .focusNode = focusNode_,
                                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                                .children = {icon, label(text, textStyle)}})})});
    }
    // The region wraps whichever layout was chosen, so hover is tracked in the busy and disabled
    // button too.
    return MouseRegion({.onEnter = [this] { setHovered(true); },
                        .onExit = [this] { setHovered(false); },
                        .child = body});
  }

  // The action is read from the widget at the press, so new props take effect without renewing the
  // callback.
  void press() { (void)runGuarded(*this, guard_, widget().props.onPressed, true); }

 private:
  static Widget label(const std::optional<std::string>& text, const TextStyle& style) {
    // The colour is taken out of the style so that the button's foregroundColor, which changes on
    // hover, can reach the text.
    return Text(text.value_or(""),
                {.style = text ? std::optional(withoutColor(style)) : std::nullopt,
                 .maxLines = 1,
                 .overflow = TextOverflow::ellipsis,
                 .shrinkToFit = true,
                 .minFontSize = 12});
  }
  void setHovered(bool h) {
    // Nothing is redrawn when the value stays the same, and an exit reported after unmounting is
    // ignored.
    if (mounted() && hovered_ != h) setState([&] { hovered_ = h; });
  }

  std::shared_ptr<FocusNode> focusNode_;
  BusyGuard guard_;
  bool hovered_ = false;
};

class WexloomIconButtonState : public State<WexloomIconButtonWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    ButtonStyle style;
    style.backgroundColor = [fill = p.fillColor](const WidgetStates&) { return fill; };
    style.foregroundColor = [c = p.iconColor](const WidgetStates&) { return c; };
    style.borderRadius = BorderRadius::circular(p.borderRadius);
    // A side is set in either case: without a colour it is transparent, without a width it is 0.
    style.side = BorderSide{p.borderColor.value_or(Color(0x00000000)), p.borderWidth.value_or(0)};
    std::weak_ptr<WexloomIconButtonState> weak = selfAs<WexloomIconButtonState>();
    auto onPressed = [weak] {
      if (auto self = weak.lock()) self->press();
    };
    // The given icon is drawn again from its glyph and size; its colour goes to the button.
    Widget icon = Icon(p.icon, {.size = p.iconSize, .color = p.iconColor});
    return SizedBox({.width = p.extent,
                     .height = p.extent,
                     .child = IconButton({.onPressed = onPressed, .style = style, .child = icon})});
  }

  // No rebuild is asked for, since this build() shows nothing of the busy state.
  void press() { (void)runGuarded(*this, guard_, widget().props.onPressed, false); }

 private:
  BusyGuard guard_;
};

}  // namespace

std::shared_ptr<StateBase> WxButtonWidget::createState() const {
  return std::make_shared<WxButtonState>();
}
Widget WxButton(WxButtonProps p) {
  return make<WxButtonWidget>(std::move(p));
}

std::shared_ptr<StateBase> WexloomIconButtonWidget::createState() const {
  return std::make_shared<WexloomIconButtonState>();
}
Widget WexloomIconButton(WexloomIconButtonProps p) {
  return make<WexloomIconButtonWidget>(std::move(p));
}

}  // namespace app
