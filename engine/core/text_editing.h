// Editing a text value with keys, for hosts without a native text editor (the painted window):
// typing replaces the selection, Backspace and Delete remove it or one character, the arrows,
// Home and End move the caret (Shift extends the selection; Ctrl moves by words), Ctrl+A selects
// all. Offsets count code points, as TextSelection does.
#pragma once

#include <optional>
#include <string>

#include "engine/core/keyboard.h"
#include "engine/core/text_input.h"

namespace ui {

// The value after the key, or nullopt when the key does not edit (copy, paste and Enter are the
// field's to handle: they need the clipboard or the field's action).
std::optional<TextEditingValue> editWithKey(const TextEditingValue& value, const KeyEvent& key,
                                            bool multiLine);

// The value with its selection replaced by text, the caret after it.
TextEditingValue replaceSelection(const TextEditingValue& value, const std::string& text);

// The selected text (empty for a caret).
std::string selectedText(const TextEditingValue& value);

// What a double click selects: the word at offset, or the run of spaces and punctuation there.
TextSelection wordAt(const std::string& text, int offset);
// What a triple click selects: the line (between newlines) that holds offset.
TextSelection lineAt(const std::string& text, int offset);
// An input method's deletion around the caret: count code points from the caret plus `from`
// (negative: before it). The range is cut to the text; the caret keeps its place in what stays.
TextEditingValue deleteAroundCaret(const TextEditingValue& value, int from, int count);

}  // namespace ui
