/*
 * Checks the editing functions through tables of marked strings, in which the caret or selection
 * is written into the text itself. parse() turns both the input and the expected string into
 * values, so one comparison covers the text, the caret and the selection's direction. The tables
 * cover keys, clicks and input method deletions, with a separate test for values that have no
 * selection.
 */
#include "engine/core/text_editing.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// "|" marks the caret; "[" and "]" a selection from base to extent ("]" may come first).
TextEditingValue parse(const std::string& marked) {
  TextEditingValue v;
  // Without any mark both offsets stay at -1, which is an invalid selection rather than a caret at
  // 0.
  int base = -1, extent = -1, offset = 0;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    char c = marked[i];
    if (c == '|') {
      base = extent = offset;
    } else if (c == '[') {
      base = offset;
    } else if (c == ']') {
      extent = offset;
    } else {
      v.text += c;
      // Continuation bytes are added to the text but do not advance the offset, so a mark after
      // "é" stands at 1 although two bytes precede it.
      if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++offset;
    }
  }
  v.selection = {base, extent};
  return v;
}

KeyEvent key(LogicalKey k, bool shift = false, bool control = false) {
  return {.key = k, .shift = shift, .control = control};
}
KeyEvent typed(const char* text) {
  return {.key = LogicalKey::none, .character = text};
}

TEST(TextEditing, KeysEditAndMoveAsInADesktopField) {
  struct Case {
    const char* before;
    KeyEvent key;
    bool multiLine;
    const char* after;  // nullptr: the key is not an edit
  };
  // "a]bc[d" has base 3 and extent 1, so its row checks that a backwards selection is removed like
  // a forward one. In "a[b]c" Shift+Left brings the extent back to the base, which equals a plain
  // caret.
  const Case cases[] = {
      {"ab|", typed("c"), false, "abc|"},
      {"a[bc]d", typed("x"), false, "ax|d"},
      {"|", typed("é"), false, "é|"},
      {"né|e", key(LogicalKey::backspace), false, "n|e"},  // one code point, not one byte
      {"|ab", key(LogicalKey::backspace), false, "|ab"},
      {"a]bc[d", key(LogicalKey::backspace), false, "a|d"},
      {"ab|c", key(LogicalKey::del), false, "ab|"},
      {"ab|", key(LogicalKey::del), false, "ab|"},
      {"fix the pump|", key(LogicalKey::backspace, false, true), false, "fix the |"},
      {"|fix the pump", key(LogicalKey::del, false, true), false, "| the pump"},
      {"ab|c", key(LogicalKey::arrowLeft), false, "a|bc"},
      {"|abc", key(LogicalKey::arrowLeft), false, "|abc"},
      {"a[bc]", key(LogicalKey::arrowLeft), false, "a|bc"},
      {"a[bc]", key(LogicalKey::arrowRight), false, "abc|"},
      {"a|bc", key(LogicalKey::arrowRight, true), false, "a[b]c"},
      {"a[b]c", key(LogicalKey::arrowLeft, true), false, "a|bc"},
      {"one two| three", key(LogicalKey::arrowLeft, false, true), false, "one |two three"},
      {"one |two three", key(LogicalKey::arrowRight, false, true), false, "one two| three"},
      {"ab|c", key(LogicalKey::home), false, "|abc"},
      {"a|bc", key(LogicalKey::end, true), false, "a[bc]"},
      {"a|b", key(LogicalKey::keyA, false, true), false, "[ab]"},
      {"l1\nl|2", key(LogicalKey::home), true, "l1\n|l2"},
      {"l|1\nl2", key(LogicalKey::end), true, "l1|\nl2"},
      {"abc\nd|e", key(LogicalKey::arrowUp), true, "a|bc\nde"},
      {"ab|c\nd", key(LogicalKey::arrowDown), true, "abc\nd|"},  // the column past the line's end
      {"ab\nc|d", key(LogicalKey::arrowDown), true, "ab\ncd|"},
      {"ab|", key(LogicalKey::arrowUp), false, nullptr},
      {"ab|", key(LogicalKey::keyC, false, true), false, nullptr},
      {"ab|", key(LogicalKey::enter), false, nullptr},
      {"ab|", {.key = LogicalKey::keyX, .character = "x", .alt = true}, false, nullptr},
  };
  for (const auto& c : cases) {
    auto got = editWithKey(parse(c.before), c.key, c.multiLine);
    if (!c.after) {
      EXPECT_FALSE(got) << c.before;
      continue;
    }
    // ASSERT rather than EXPECT, because the next check dereferences the optional; a missing value
    // ends this test at that row.
    ASSERT_TRUE(got) << c.before;
    EXPECT_EQ(*got, parse(c.after)) << c.before << " -> " << c.after << ", got \"" << got->text
                                    << "\" " << got->selection.baseOffset << ","
                                    << got->selection.extentOffset;
  }
}

TEST(TextEditing, AValueWithoutSelectionEditsAtItsEnd) {
  // The empty braces leave both offsets at -1, so the typed "d" must go in at offset 3.
  TextEditingValue v{"abc", {}};
  EXPECT_EQ(*editWithKey(v, typed("d"), false), parse("abcd|"));
  EXPECT_EQ(replaceSelection(parse("a[bc]"), "ü"), parse("aü|"));
  EXPECT_EQ(selectedText(parse("x]éy[z")), "éy");
}

// The "|" of each case is where the pointer lands; the brackets what the clicks select.
TEST(TextEditing, DoubleAndTripleClicksSelectTheWordOrTheLineUnderThePointer) {
  struct Case {
    const char* at;
    const char* word;
    const char* line;
  };
  // These rows fix the borders between runs. A caret right after "Ann" selects the word before it,
  // while one among the spaces takes all three spaces. A hyphen ends a word, so "555" is selected
  // without "0100". On an empty line, and in empty text, both clicks give a caret.
  const Case cases[] = {
      {"Ann Mar|ía López", "Ann [María] López", "[Ann María López]"},
      {"Ann| María", "[Ann] María", "[Ann María]"},
      {"Ann |  María", "Ann[   ]María", "[Ann   María]"},
      {"call: |555-0100", "call: [555]-0100", "[call: 555-0100]"},
      {"first\nsec|ond\nthird", "first\n[second]\nthird", "first\n[second]\nthird"},
      {"first\n|\nthird", "first\n|\nthird", "first\n|\nthird"},
      {"end|", "[end]", "[end]"},
      {"|", "|", "|"},
  };
  for (const auto& c : cases) {
    TextEditingValue v = parse(c.at);
    // The extra parentheses are needed: without them the preprocessor would take the comma inside
    // the braces as separating macro arguments.
    EXPECT_EQ((TextEditingValue{v.text, wordAt(v.text, v.selection.extentOffset)}), parse(c.word))
        << c.at;
    EXPECT_EQ((TextEditingValue{v.text, lineAt(v.text, v.selection.extentOffset)}), parse(c.line))
        << c.at;
  }
}

TEST(TextEditing, AnInputMethodDeletesAroundTheCaretWithinTheText) {
  struct Case {
    const char* before;
    int from, count;
    const char* after;
  };
  // The arguments are the offset from the caret and the count. In "ab|cd" with 1 and 9 the range
  // 3..12 is cut to 3..4, so "d" goes and the caret stays at 2. With -5 and 3 both ends are cut to
  // 0 and nothing changes. The accent in the first row is two bytes but one code point, so a count
  // of 1 removes it whole.
  const Case cases[] = {
      {"cafe´|", -1, 1, "cafe|"}, {"naï|ve", -2, 2, "n|ve"},
      {"ab|cd", 0, 1, "ab|d"},    {"ab|cd", -3, 2, "b|cd"},  // starts before the text
      {"ab|cd", -5, 3, "ab|cd"},                             // wholly before it
      {"ab|cd", 1, 9, "ab|c"},                               // runs past its end, after the caret
      {"ab|cd", -1, 2, "a|d"},                               // across the caret
      {"ab|cd", 0, -2, "ab|cd"},                             // nothing to delete
  };
  for (const auto& c : cases)
    EXPECT_EQ(deleteAroundCaret(parse(c.before), c.from, c.count), parse(c.after)) << c.before;
}

}  // namespace
}  // namespace ui
