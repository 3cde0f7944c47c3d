// Editable text: the controller screens hold, input filters, and the client interface through
// which a renderer (or the tester) delivers what the user typed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/change_notifier.h"

namespace ui {

class Element;

// Offsets count code points; base == extent is a caret.
struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;
  static TextSelection collapsed(int offset) { return {offset, offset}; }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  int start() const { return baseOffset < extentOffset ? baseOffset : extentOffset; }
  int end() const { return baseOffset > extentOffset ? baseOffset : extentOffset; }
  bool operator==(const TextSelection&) const = default;
};

struct TextEditingValue {
  std::string text;
  TextSelection selection;
  bool operator==(const TextEditingValue&) const = default;
};

// Number of code points in UTF-8 text.
int codePointCount(const std::string& text);

class TextEditingController : public base::ChangeNotifier {
 public:
  explicit TextEditingController(std::string text = "");
  static std::shared_ptr<TextEditingController> create(std::string text = "") {
    return std::make_shared<TextEditingController>(std::move(text));
  }
  const std::string& text() const { return value_.text; }
  // Setting the text puts the caret at its end.
  void setText(std::string text);
  const TextSelection& selection() const { return value_.selection; }
  void setSelection(TextSelection s);
  const TextEditingValue& value() const { return value_; }
  void setValue(TextEditingValue v);
  void clear() { setText(""); }

 private:
  TextEditingValue value_;
};

// Rewrites an edit before it reaches the controller (old value, proposed value → accepted value).
using TextInputFormatter = std::function<TextEditingValue(const TextEditingValue& oldValue,
                                                          const TextEditingValue& newValue)>;

namespace formatters {
// Keeps only the characters that match (ASCII ranges such as "0-9" and single characters, e.g.
// "0-9."), keeping the caret where it was relative to the kept text.
TextInputFormatter allow(std::string characters);
TextInputFormatter digitsOnly();
// Refuses edits beyond maxLength code points (keeps the old value).
TextInputFormatter lengthLimit(int maxLength);
// Upper-cases ASCII letters as they are typed.
TextInputFormatter upperCase();
// Starts every word the user types or pastes with a capital (its title case, for any script): a
// letter typed at the start of the text or after white space. Text the edit did not touch stays
// as it was, and the caret and selection keep their offsets.
TextInputFormatter capitalizeWords();
// Applies a mask where '#' takes one digit, e.g. "(###) ###-####".
TextInputFormatter mask(std::string pattern);
}  // namespace formatters

TextEditingValue applyFormatters(const std::vector<TextInputFormatter>& fs,
                                 const TextEditingValue& oldValue, TextEditingValue newValue);

enum class TextInputAction { none, done, next, previous, go, search, send, newline };

// What a field holds, told to the input method so it offers the right keys and completions.
enum class TextInputType { text, number, decimal, phone, email, url };
// Which letters the input method starts in capitals; the field itself changes nothing typed.
enum class TextCapitalization { none, words, sentences, characters };

// Implemented by the text field's state; renderers call it with the user's edits.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual void requestFocus() = 0;
  // The user's new text (input filters apply; the controller then holds the accepted value).
  virtual void userEdited(const std::string& text) = 0;
  virtual void userEditedValue(const TextEditingValue& value) = 0;
  virtual void performAction(TextInputAction action) = 0;
  virtual const TextEditingValue& currentValue() const = 0;
  // An input method's finished text: it takes the place of the selection.
  virtual void commitText(const std::string& text);
  // What an input method is composing, shown at the caret until it commits; empty ends it.
  // cursor: where in that text its own caret stands, in code points.
  virtual void setComposing(const std::string& text, int cursor) { (void)text, (void)cursor; }
};

// The text input of the first primitive at or below e that has one (a text field's editor).
TextInputClient* findTextInputBelow(Element& e);

}  // namespace ui
