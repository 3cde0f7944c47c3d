// Text fields and the EditableText primitive a renderer maps to an entry.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"
#include "engine/core/text_input.h"
#include "engine/widgets/input_decoration.h"

namespace ui {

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
  // 0: no limit. With minLines the field grows with its text from minLines to maxLines; without,
  // a multi-line field is maxLines tall.
  int maxLines = 1;
  std::optional<int> minLines;
  std::optional<int> maxLength;
  std::vector<TextInputFormatter> inputFormatters;
  // What Enter performs (Ctrl+Enter in a multi-line field); none: done for a single-line field,
  // newline for a multi-line one.
  std::optional<TextInputAction> textInputAction;
  TextInputType keyboardType = TextInputType::text;
  TextCapitalization textCapitalization = TextCapitalization::none;
  // Suffixes, first that applies: a spinner while busy, a clear button while the text is not
  // blank (it empties the field and reports onChanged), else the decoration's suffix icon.
  bool clearButton = false;
  bool busy = false;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
  std::function<void()> onEditingComplete;
  // A tap on the field; a read-only field with one opens something (a picker) instead of editing.
  std::function<void()> onTap;
  std::vector<std::string> autofillHints;
};

// The primitive a renderer maps to an entry; `client` takes the user's edits.
struct EditableTextProps {
  static constexpr const char* kind = "EditableText";
  std::string text;  // the controller's text when built
  TextSelection selection;
  // An input method's text being composed at the caret, and its own caret in it.
  std::string composing;
  int composingCursor = 0;
  TextStyle style;
  InputDecoration decoration;
  bool obscureText = false;
  bool readOnly = false;
  bool enabled = true;
  bool focused = false;
  int maxLines = 1;  // 0: no limit
  std::optional<int> minLines;
  TextInputAction action = TextInputAction::done;
  TextInputType keyboardType = TextInputType::text;
  TextCapitalization textCapitalization = TextCapitalization::none;
  TextInputClient* client = nullptr;
  GestureCallbacks gestures;  // onTap when the field has one
};
Widget TextField(TextFieldProps p);

}  // namespace ui
