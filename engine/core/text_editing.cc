/*
 * Computes the result of an edit from a text value and hands back a new value, keeping no state
 * between calls. Each public function indexes the UTF-8 text by code point first and, where it
 * takes a value, brings the selection into range with normalized(). Positions are then worked out
 * as code point offsets and turned into byte offsets only where the string is read or cut.
 * editWithKey() chooses between moving the caret, removing a range and passing typed characters to
 * replaceSelection().
 */
#include "engine/core/text_editing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ui {
namespace {

// Code points with their byte offsets, so offsets in code points map back to UTF-8.
struct CodePoints {
  explicit CodePoints(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
      starts.push_back(i);
      unsigned char c = static_cast<unsigned char>(text[i]);
      // The lead byte gives the length: 0xc3, the first byte of "é", has 0x6 in its top three
      // bits, so it takes 2 bytes. A byte that is no lead byte counts as one code point, so the
      // loop always moves forward.
      std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
      // The cut to the text's size keeps a sequence broken off at the end from putting an offset
      // past the string.
      i = std::min(text.size(), i + len);
    }
    // The end is stored as an extra entry, so the caret position after the last code point has a
    // byte offset too. "né" gives 0, 1, 3: count() is 2 and byteAt(2) is 3. Empty text gives just
    // 0 and a count of 0.
    starts.push_back(text.size());
  }
  int count() const { return int(starts.size()) - 1; }
  std::size_t byteAt(int offset) const {
    return starts[std::size_t(std::clamp(offset, 0, count()))];
  }
  std::vector<std::size_t> starts;
};

bool isWordChar(const std::string& text, const CodePoints& cps, int i) {
  unsigned char c = static_cast<unsigned char>(text[cps.byteAt(i)]);
  // Anything beyond ASCII counts as a letter: names and addresses in other scripts.
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_';
}

// Skips separators first and the word after them second, so a caret already at a word's start
// reaches the previous word: from 4 in "one two" it passes the space to 3, then "one" to 0.
int wordLeft(const std::string& text, const CodePoints& cps, int from) {
  int i = from;
  while (i > 0 && !isWordChar(text, cps, i - 1)) --i;
  while (i > 0 && isWordChar(text, cps, i - 1)) --i;
  return i;
}

int wordRight(const std::string& text, const CodePoints& cps, int from) {
  int i = from, n = cps.count();
  while (i < n && !isWordChar(text, cps, i)) ++i;
  while (i < n && isWordChar(text, cps, i)) ++i;
  return i;
}

// Start and end of the line (between newlines) that holds offset.
int lineStart(const std::string& text, const CodePoints& cps, int offset) {
  // A newline belongs to the line it ends. In "l1\nl2" offset 2 gives 0, while offset 3 gives 3,
  // the place just after the newline.
  int i = offset;
  while (i > 0 && text[cps.byteAt(i - 1)] != '\n') --i;
  return i;
}
int lineEnd(const std::string& text, const CodePoints& cps, int offset) {
  int i = offset, n = cps.count();
  while (i < n && text[cps.byteAt(i)] != '\n') ++i;
  return i;
}

// A value without a valid selection is edited at its end, and offsets past the text are cut to it.
// Base and extent keep their order, which extending with Shift depends on; callers that need a
// range use start() and end().
TextSelection normalized(const TextEditingValue& v, int count) {
  if (!v.selection.isValid()) return TextSelection::collapsed(count);
  return {std::clamp(v.selection.baseOffset, 0, count), std::clamp(v.selection.extentOffset, 0, count)};
}

// Needs from <= to. The caret lands where the removed text began.
TextEditingValue removeRange(const TextEditingValue& v, const CodePoints& cps, int from, int to) {
  TextEditingValue out;
  out.text = v.text.substr(0, cps.byteAt(from)) + v.text.substr(cps.byteAt(to));
  out.selection = TextSelection::collapsed(from);
  return out;
}

}  // namespace

TextEditingValue replaceSelection(const TextEditingValue& value, const std::string& text) {
  CodePoints cps(value.text);
  TextSelection s = normalized(value, cps.count());
  TextEditingValue out;
  out.text = value.text.substr(0, cps.byteAt(s.start())) + text + value.text.substr(cps.byteAt(s.end()));
  // The caret counts code points, not bytes: putting "ü" in place of "bc" in "a[bc]" gives 1 + 1 =
  // 2, although the text is then 3 bytes long.
  out.selection = TextSelection::collapsed(s.start() + codePointCount(text));
  return out;
}

std::string selectedText(const TextEditingValue& value) {
  CodePoints cps(value.text);
  TextSelection s = normalized(value, cps.count());
  return value.text.substr(cps.byteAt(s.start()), cps.byteAt(s.end()) - cps.byteAt(s.start()));
}

TextSelection wordAt(const std::string& text, int offset) {
  CodePoints cps(text);
  const int n = cps.count();
  if (n == 0) return TextSelection::collapsed(0);
  offset = std::clamp(offset, 0, n);
  // At a word's end (a click past the last letter) the word before is the one meant.
  int at = offset == n || (offset > 0 && isWordChar(text, cps, offset - 1) &&
                           !isWordChar(text, cps, offset))
               ? offset - 1
               : offset;
  // The kind of the code point at `at` decides what is collected: a run of word characters, or a
  // run of the others that stops at newlines. On a newline itself there is nothing to select, so
  // the result is a caret.
  const bool word = isWordChar(text, cps, at);
  if (!word && text[cps.byteAt(at)] == '\n') return TextSelection::collapsed(offset);
  auto same = [&](int i) {
    return isWordChar(text, cps, i) == word && (word || text[cps.byteAt(i)] != '\n');
  };
  int from = at, to = at + 1;
  while (from > 0 && same(from - 1)) --from;
  while (to < n && same(to)) ++to;
  return {from, to};
}

TextSelection lineAt(const std::string& text, int offset) {
  CodePoints cps(text);
  offset = std::clamp(offset, 0, cps.count());
  return {lineStart(text, cps, offset), lineEnd(text, cps, offset)};
}

// Works from the extent alone, so a selection becomes a caret once something is deleted. If the
// cut range is empty, the value comes back with its selection untouched.
TextEditingValue deleteAroundCaret(const TextEditingValue& value, int from, int count) {
  CodePoints cps(value.text);
  const int n = cps.count();
  const int caret = normalized(value, n).extentOffset;
  // The range is taken first, then cut to the text, as an entry deletes.
  const int start = std::clamp(caret + from, 0, n);
  const int end = std::clamp(caret + from + std::max(0, count), 0, n);
  if (start >= end) return value;
  TextEditingValue out = removeRange(value, cps, start, end);
  // A caret before the range stays, one after it moves back by the length removed, and one inside
  // it goes to the start. In "ab|cd" with from -3 and count 2 the range -1..1 is cut to 0..1, and
  // the caret goes from 2 to 1.
  const int at = caret <= start ? caret : caret >= end ? caret - (end - start) : start;
  out.selection = TextSelection::collapsed(at);
  return out;
}

std::optional<TextEditingValue> editWithKey(const TextEditingValue& value, const KeyEvent& key,
                                            bool multiLine) {
  if (!key.isDownOrRepeat() || key.alt || key.meta) return std::nullopt;
  CodePoints cps(value.text);
  const int n = cps.count();
  TextSelection s = normalized(value, n);
  // Shift keeps the base and moves just the extent, so repeated presses grow or shrink one
  // selection. The clamp here lets the arrow cases pass offsets one step outside the text.
  auto moveTo = [&](int target) {
    TextEditingValue out = value;
    target = std::clamp(target, 0, n);
    out.selection = key.shift ? TextSelection{s.baseOffset, target} : TextSelection::collapsed(target);
    return out;
  };
  switch (key.key) {
    case LogicalKey::backspace:
      if (!s.isCollapsed()) return removeRange(value, cps, s.start(), s.end());
      // Returning the value unchanged differs from nullopt: the key counts as an edit that had
      // nothing to remove.
      if (s.extentOffset == 0) return value;
      return removeRange(value, cps,
                         key.control ? wordLeft(value.text, cps, s.extentOffset) : s.extentOffset - 1,
                         s.extentOffset);
    case LogicalKey::del:
      if (!s.isCollapsed()) return removeRange(value, cps, s.start(), s.end());
      if (s.extentOffset == n) return value;
      return removeRange(value, cps, s.extentOffset,
                         key.control ? wordRight(value.text, cps, s.extentOffset) : s.extentOffset + 1);
    case LogicalKey::arrowLeft:
      // Ctrl is tested before the selection is collapsed, so a word move starts from the extent
      // even when text is selected.
      if (key.control) return moveTo(wordLeft(value.text, cps, s.extentOffset));
      // Left on a selection without Shift goes to its start.
      if (!key.shift && !s.isCollapsed()) return moveTo(s.start());
      return moveTo(s.extentOffset - 1);
    case LogicalKey::arrowRight:
      if (key.control) return moveTo(wordRight(value.text, cps, s.extentOffset));
      if (!key.shift && !s.isCollapsed()) return moveTo(s.end());
      return moveTo(s.extentOffset + 1);
    case LogicalKey::home:
      return moveTo(key.control || !multiLine ? 0 : lineStart(value.text, cps, s.extentOffset));
    case LogicalKey::end:
      return moveTo(key.control || !multiLine ? n : lineEnd(value.text, cps, s.extentOffset));
    case LogicalKey::arrowUp:
    case LogicalKey::arrowDown: {
      if (!multiLine) return std::nullopt;
      // Same column on the line above or below, or the text's start or end past the first or
      // last line.
      int start = lineStart(value.text, cps, s.extentOffset);
      int column = s.extentOffset - start;
      if (key.key == LogicalKey::arrowUp) {
        // After this check, start - 1 is the newline that ends the line above. It is both the
        // offset used to find that line and the furthest column allowed on it. In "abc\nd|e" start
        // is 4 and the column 1, so the caret goes to min(0 + 1, 3) = 1.
        if (start == 0) return moveTo(0);
        int above = lineStart(value.text, cps, start - 1);
        return moveTo(std::min(above + column, start - 1));
      }
      int end = lineEnd(value.text, cps, s.extentOffset);
      if (end == n) return moveTo(n);
      // In "ab|c\nd" the column is 2 and the line ends at 3, so the target 3 + 1 + 2 = 6 is cut to
      // the next line's end, 5. The end == n check before it ensures that a newline stands at end.
      return moveTo(std::min(end + 1 + column, lineEnd(value.text, cps, end + 1)));
    }
    default:
      break;
  }
  // Reached after the switch, so Ctrl with arrows, Home, End or the deleting keys is already
  // handled. Other Ctrl combinations stop here and do not type their character.
  if (key.control) {
    if (key.key == LogicalKey::keyA) return TextEditingValue{value.text, {0, n}};
    return std::nullopt;
  }
  if (key.character.empty() || key.character == "\n" || key.character == "\r") return std::nullopt;
  return replaceSelection(value, key.character);
}

}  // namespace ui
