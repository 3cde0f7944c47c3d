// Elevated, filled, outlined, text and icon buttons, with styles that follow their state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

// Interaction state of a button, for styles that depend on it.
struct WidgetStates {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
  bool disabled = false;
  bool operator==(const WidgetStates&) const = default;
};

struct ButtonStyle {
  std::function<std::optional<Color>(const WidgetStates&)> backgroundColor;
  std::function<std::optional<Color>(const WidgetStates&)> foregroundColor;
  std::optional<Color> overlayColor;
  std::optional<double> elevation;
  std::optional<EdgeInsets> padding;
  std::optional<BorderRadius> borderRadius;
  std::optional<BorderSide> side;
  std::optional<Size> minimumSize;
  std::optional<Size> fixedSize;
  std::optional<TextStyle> textStyle;
};

enum class ButtonVariant { elevated, filled, tonal, outlined, text, icon, tonalIcon };

// What a renderer draws for a button: resolved colours for the current state.
struct ButtonProps {
  static constexpr const char* kind = "Button";
  ButtonVariant variant = ButtonVariant::elevated;
  bool enabled = true;
  WidgetStates states;
  Color backgroundColor = Colors::transparent;
  Color foregroundColor = Colors::black;
  double elevation = 0;
  EdgeInsets padding;
  BorderRadius borderRadius;
  std::optional<BorderSide> side;
  std::optional<Size> fixedSize;
  std::string tooltip;
  GestureCallbacks gestures;
};

struct ButtonArgs {
  Key key;
  std::function<void()> onPressed;  // none: disabled
  std::function<void()> onLongPress;
  ButtonStyle style;
  std::shared_ptr<FocusNode> focusNode;
  std::string tooltip;
  Widget child;
};
Widget ElevatedButton(ButtonArgs a);
// The class offers the tonal form: FilledButton::tonal({...}), in a tint of the secondary colour.
class FilledButton {
 public:
  static Widget tonal(ButtonArgs a);
};
Widget FilledButton(ButtonArgs a);
Widget OutlinedButton(ButtonArgs a);
Widget TextButton(ButtonArgs a);
// child is the icon. A tooltip also shows while the pointer rests on it (the GTK renderer shows
// its own). The class offers the tonal form: IconButton::filledTonal({...}), a round button in the
// theme's secondary container colour.
class IconButton {
 public:
  static Widget filledTonal(ButtonArgs a);
};
Widget IconButton(ButtonArgs a);

}  // namespace ui
