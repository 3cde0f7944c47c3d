// Text fields, buttons and selection controls.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {

struct InputDecoration {
  std::string labelText;
  std::string hintText;
  std::string helperText;
  std::optional<std::string> errorText;
  std::string prefixText, suffixText;
  Widget prefixIcon;
  Widget suffixIcon;
  bool filled = false;
  std::optional<Color> fillColor;
  std::optional<BorderRadius> borderRadius;  // an outline when set
  bool isDense = false;
};

struct TextFieldProps {
  Key key;
  std::shared_ptr<TextEditingController> controller;  // made by the field when absent
  std::shared_ptr<FocusNode> focusNode;
  InputDecoration decoration;
  std::optional<TextStyle> style;
  bool obscureText = false;
  bool readOnly = false;
  bool enabled = true;
  bool autofocus = false;
  int maxLines = 1;
  std::optional<int> maxLength;
  std::vector<TextInputFormatter> inputFormatters;
  std::optional<TextInputAction> textInputAction;  // next for single-line fields by default
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
  std::function<void()> onEditingComplete;
  std::vector<std::string> autofillHints;
};

// The primitive a renderer maps to an entry; `client` takes the user's edits.
struct EditableTextProps {
  static constexpr const char* kind = "EditableText";
  std::string text;  // the controller's text when built
  TextSelection selection;
  TextStyle style;
  InputDecoration decoration;
  bool obscureText = false;
  bool readOnly = false;
  bool enabled = true;
  bool focused = false;
  int maxLines = 1;
  TextInputAction action = TextInputAction::done;
  TextInputClient* client = nullptr;
};
Widget TextField(TextFieldProps p);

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

enum class ButtonVariant { elevated, filled, tonal, outlined, text, icon };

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
Widget FilledButton(ButtonArgs a);
Widget OutlinedButton(ButtonArgs a);
Widget TextButton(ButtonArgs a);
// child is the icon.
Widget IconButton(ButtonArgs a);

struct ToggleProps {
  static constexpr const char* kind = "Toggle";
  enum class Type { checkbox, switch_, radio } type = Type::checkbox;
  std::optional<bool> value;  // checkbox may be tristate (none)
  bool enabled = true;
  std::optional<Color> activeColor;
  GestureCallbacks gestures;
};
struct CheckboxProps {
  Key key;
  std::optional<bool> value = false;
  std::function<void(std::optional<bool>)> onChanged;
  bool tristate = false;
  std::optional<Color> activeColor;
};
Widget Checkbox(CheckboxProps p);
struct SwitchProps {
  Key key;
  bool value = false;
  std::function<void(bool)> onChanged;
  std::optional<Color> activeColor;
};
Widget Switch(SwitchProps p);
// Selected when value == groupValue; tapping reports value.
struct RadioProps {
  Key key;
  std::any value;
  bool selected = false;
  std::function<void()> onSelected;
  std::optional<Color> activeColor;
};
Widget Radio(RadioProps p);

struct SliderProps {
  static constexpr const char* kind = "Slider";
  Key key;
  double value = 0;
  double min = 0;
  double max = 1;
  std::optional<int> divisions;
  std::string label;
  std::function<void(double)> onChanged;
  std::function<void(double)> onChangeEnd;
  std::optional<Color> activeColor;
};
// Values snap to divisions; onChanged(v) is how renderers and tests move it.
Widget Slider(SliderProps p);
double snapSliderValue(const SliderProps& p, double v);

struct DropdownItem {
  std::string value;
  Widget child;
  bool enabled = true;
};
struct DropdownProps {
  static constexpr const char* kind = "Dropdown";
  Key key;
  std::optional<std::string> value;  // shown only when it is among the items
  std::vector<DropdownItem> items;
  std::function<void(std::optional<std::string>)> onChanged;  // none: disabled
  Widget hint;
  InputDecoration decoration;
  bool isExpanded = false;
  std::optional<Color> dropdownColor;
  Widget icon;
};
// Tapping opens a menu route with the items; choosing one reports its value.
Widget DropdownButton(DropdownProps p);

struct ButtonSegment {
  std::string value;
  std::string label;
  std::optional<IconData> icon;
};
struct SegmentedButtonProps {
  static constexpr const char* kind = "SegmentedButton";
  Key key;
  std::vector<ButtonSegment> segments;
  std::vector<std::string> selected;
  bool multiSelectionEnabled = false;
  bool emptySelectionAllowed = false;
  std::function<void(std::vector<std::string>)> onSelectionChanged;
};
Widget SegmentedButton(SegmentedButtonProps p);

struct ChipProps {
  Key key;
  Widget label;
  Widget avatar;
  bool selected = false;
  std::function<void(bool)> onSelected;  // choice and filter chips
  std::function<void()> onPressed;       // action chips
  std::function<void()> onDeleted;       // input chips
  std::optional<Color> backgroundColor;
  std::optional<Color> selectedColor;
  std::optional<Color> borderColor;  // none: the theme's outline
};
// What a renderer draws for a chip: its colours resolved for its state.
struct ChipPrimitiveProps {
  static constexpr const char* kind = "Chip";
  bool selected = false;
  Color backgroundColor = Colors::transparent;
  Color borderColor;
  GestureCallbacks gestures;
};
Widget Chip(ChipProps p);

}  // namespace ui
