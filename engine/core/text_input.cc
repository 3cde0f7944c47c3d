/*
 * Holds a field's text and selection, rewrites proposed edits and finds the client that receives
 * them. The controller passes every later change through setValue(), which tells listeners when
 * the value really differs. Each formatter is a function of the old and the proposed value, and
 * applyFormatters() chains them. Most of the helpers split text into code points so that
 * selections stay meaningful while characters are dropped or replaced.
 */
#include "engine/core/text_input.h"

#include <glib.h>

#include <cctype>
#include <utility>

#include "engine/core/element.h"
#include "engine/core/text_editing.h"

namespace ui {

namespace {

bool isContinuation(unsigned char c) {
  return (c & 0xc0) == 0x80;
}

// Splits UTF-8 text into code points.
std::vector<std::string> codePoints(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i + 1;
    while (j < text.size() && isContinuation(static_cast<unsigned char>(text[j]))) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Keeps the code points for which keep() is true; the caret follows the kept ones.
TextEditingValue filter(const TextEditingValue& v,
                        const std::function<bool(const std::string&)>& keep) {
  // An offset moves to the number of code points kept before it: with digits kept, "a1|b2" becomes
  // "1|2". An offset at or past the old end is never met in the loop and is set to the new end
  // afterwards. A value without a valid selection gets a caret at the end.
  auto cps = codePoints(v.text);
  TextEditingValue out;
  int base = v.selection.baseOffset, extent = v.selection.extentOffset;
  int newBase = 0, newExtent = 0, kept = 0;
  for (int i = 0; i < static_cast<int>(cps.size()); ++i) {
    if (i == base) newBase = kept;
    if (i == extent) newExtent = kept;
    if (keep(cps[i])) {
      out.text += cps[i];
      ++kept;
    }
  }
  if (base >= static_cast<int>(cps.size())) newBase = kept;
  if (extent >= static_cast<int>(cps.size())) newExtent = kept;
  out.selection =
      v.selection.isValid() ? TextSelection{newBase, newExtent} : TextSelection::collapsed(kept);
  return out;
}

bool isWhiteSpace(const std::string& cp) {
  return g_unichar_isspace(g_utf8_get_char_validated(cp.data(), static_cast<gssize>(cp.size())));
}

// One code point in, one out, so offsets keep their meaning.
std::string titleCase(const std::string& cp) {
  gunichar c = g_utf8_get_char_validated(cp.data(), static_cast<gssize>(cp.size()));
  // GLib returns these two values for invalid and for incomplete UTF-8. Such bytes are passed
  // through as they are.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return cp;
  gunichar t = g_unichar_totitle(c);
  if (t == c) return cp;
  // g_unichar_to_utf8 may write up to six bytes and adds no terminating null, so the string is
  // built from the returned length.
  char out[6];
  return std::string(out, static_cast<std::size_t>(g_unichar_to_utf8(t, out)));
}

// The run of `now` that the edit put in, as [from, to) in code points. The caret after a typed or
// pasted run tells where it went when the plain difference is ambiguous (typing "n" before "nn").
std::pair<int, int> insertedRun(const std::vector<std::string>& before,
                                const std::vector<std::string>& now, const TextSelection& caret) {
  const int b = static_cast<int>(before.size()), n = static_cast<int>(now.size());
  // Tried first when the text grew and a caret is known: the added code points are assumed to end
  // at the caret, then everything around them is compared. For "n" typed before "nn" the caret is
  // 1, giving [0, 1), while the plain difference below would give [2, 3).
  if (caret.isValid() && caret.isCollapsed() && n > b && caret.baseOffset <= n) {
    const int to = caret.baseOffset, from = to - (n - b);
    bool fits = from >= 0;
    for (int i = 0; fits && i < from; ++i) fits = before[i] == now[i];
    for (int i = to; fits && i < n; ++i) fits = before[i - (n - b)] == now[i];
    if (fits) return {from, to};
  }
  int prefix = 0;
  while (prefix < b && prefix < n && before[prefix] == now[prefix]) ++prefix;
  int suffix = 0;
  // The suffix may not reach into the prefix, or repeated letters would be counted twice. A pure
  // deletion, "abc" to "ac", has prefix 1 and suffix 1 and gives the empty run [1, 1).
  while (suffix < b - prefix && suffix < n - prefix &&
         before[b - 1 - suffix] == now[n - 1 - suffix])
    ++suffix;
  return {prefix, n - suffix};
}

}  // namespace

int codePointCount(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if (!isContinuation(c)) ++n;
  return n;
}

TextEditingController::TextEditingController(std::string text) {
  int n = codePointCount(text);
  value_ = {std::move(text), TextSelection::collapsed(n)};
}

void TextEditingController::setText(std::string text) {
  // Counted before the move, which may leave text empty.
  int n = codePointCount(text);
  setValue({std::move(text), TextSelection::collapsed(n)});
}

void TextEditingController::setSelection(TextSelection s) {
  setValue({value_.text, s});
}

void TextEditingController::setValue(TextEditingValue v) {
  // An equal value notifies nobody, so a listener that writes the same value back does not start
  // another round. The new value is stored before listeners run, so they read it through value().
  if (v == value_) return;
  value_ = std::move(v);
  notifyListeners();
}

namespace formatters {

TextInputFormatter allow(std::string characters) {
  // A "-" makes a range only with a character on both sides: "0-9." is the range 0 to 9 and then
  // ".", while a "-" at the start or end stands for itself. Multi-byte code points are refused
  // outright, since just single bytes are compared.
  auto accepts = [characters](const std::string& cp) {
    if (cp.size() != 1) return false;
    char c = cp[0];
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (i + 2 < characters.size() && characters[i + 1] == '-') {
        if (c >= characters[i] && c <= characters[i + 2]) return true;
        i += 2;
      } else if (c == characters[i]) {
        return true;
      }
    }
    return false;
  };
  return
      [accepts](const TextEditingValue&, const TextEditingValue& v) { return filter(v, accepts); };
}

TextInputFormatter digitsOnly() {
  return allow("0-9");
}

TextInputFormatter lengthLimit(int maxLength) {
  return [maxLength](const TextEditingValue& oldValue, const TextEditingValue& v) {
    // With a limit of 3, "abc" changed to "abcd" returns the old value with its selection. "ab"
    // changed to "abcd" is still below the limit beforehand, so it becomes "abc" with the caret at
    // 3.
    if (codePointCount(v.text) <= maxLength) return v;
    // A paste that overflows from empty keeps its first maxLength code points.
    if (codePointCount(oldValue.text) >= maxLength) return oldValue;
    auto cps = codePoints(v.text);
    TextEditingValue out;
    for (int i = 0; i < maxLength; ++i) out.text += cps[i];
    out.selection = TextSelection::collapsed(maxLength);
    return out;
  };
}

TextInputFormatter upperCase() {
  return [](const TextEditingValue&, const TextEditingValue& v) {
    TextEditingValue out = v;
    for (auto& c : out.text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  };
}

TextInputFormatter capitalizeWords() {
  return [](const TextEditingValue& oldValue, const TextEditingValue& v) {
    auto cps = codePoints(v.text);
    // Just the run the edit put in is looked at, so a word the user has set back to lower case is
    // not raised again by later typing elsewhere. For "m" typed after "Ann " the run is [4, 5),
    // and the space before it makes it "M".
    auto [from, to] = insertedRun(codePoints(oldValue.text), cps, v.selection);
    bool changed = false;
    for (int i = from; i < to; ++i) {
      if (i > 0 && !isWhiteSpace(cps[i - 1])) continue;
      std::string raised = titleCase(cps[i]);
      if (raised == cps[i]) continue;
      cps[i] = std::move(raised);
      changed = true;
    }
    if (!changed) return v;
    TextEditingValue out{.selection = v.selection};
    for (const auto& cp : cps) out.text += cp;
    return out;
  };
}

TextInputFormatter mask(std::string pattern) {
  return [pattern](const TextEditingValue& oldValue, const TextEditingValue& v) {
    std::string digits;
    for (char c : v.text)
      if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    // Deleting a mask character alone would re-add it: drop the digit before it instead.
    if (v.text.size() < oldValue.text.size()) {
      std::string oldDigits;
      for (char c : oldValue.text)
        if (std::isdigit(static_cast<unsigned char>(c))) oldDigits += c;
      // Unchanged digits in a shorter text mean that a mask character was deleted. From "(555) 1"
      // without its space the digits are still 5551; dropping the last gives "(555".
      if (oldDigits == digits && !digits.empty()) digits.pop_back();
    }
    std::string out;
    std::size_t d = 0;
    // Stops as soon as the digits run out, so mask characters appear only when a digit follows
    // them: 555 in "(###) ###-####" gives "(555", and a fourth digit 1 gives "(555) 1". Digits
    // beyond the last '#' are dropped, and no digits give empty text.
    for (char p : pattern) {
      if (d >= digits.size()) break;
      if (p == '#')
        out += digits[d++];
      else
        out += p;
    }
    int n = codePointCount(out);
    return TextEditingValue{out, TextSelection::collapsed(n)};
  };
}

}  // namespace formatters

TextEditingValue applyFormatters(const std::vector<TextInputFormatter>& fs,
                                 const TextEditingValue& oldValue, TextEditingValue newValue) {
  // Every formatter sees the same old value but the result of the one before it, so their order
  // matters. Empty functions are skipped, as calling one would throw.
  for (const auto& f : fs)
    if (f) newValue = f(oldValue, newValue);
  return newValue;
}

void TextInputClient::commitText(const std::string& text) {
  userEditedValue(replaceSelection(currentValue(), text));
}

TextInputClient* findTextInputBelow(Element& e) {
  if (auto* r = dynamic_cast<RenderElement*>(&e))
    if (auto* client = r->renderWidget().textInputClient()) return client;
  TextInputClient* found = nullptr;
  // Depth first, with the element itself tried before its children. The callback cannot end the
  // visit, so the check on found keeps later siblings from replacing the first match.
  e.visitChildren([&](Element& child) {
    if (!found) found = findTextInputBelow(child);
  });
  return found;
}

}  // namespace ui
