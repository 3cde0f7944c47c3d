// Text fields, focus and keys, buttons and gestures, driven through the tester.
#include <cairo.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/core/builders.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/core/text_editing.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/render_tree.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui {
namespace {

// The first field sets the next action and has no onSubmitted, so Enter only moves the focus. The
// second sets no action: one line gives done, which calls onSubmitted with the text.
TEST(TextFields, EnterMovesToTheNextFieldAndEnterInTheLastRunsItsAction) {
  WidgetTester t;
  auto email = TextEditingController::create();
  auto password = TextEditingController::create();
  auto emailFocus = FocusNode::create();
  auto passwordFocus = FocusNode::create();
  std::vector<std::string> submitted;
  t.pumpWidget(InApp(
      Column({.children = {
                  TextField({.controller = email,
                             .focusNode = emailFocus,
                             .decoration = {.labelText = "Email"},
                             .textInputAction = TextInputAction::next}),
                  TextField({.controller = password,
                             .focusNode = passwordFocus,
                             .decoration = {.labelText = "Password"},
                             .obscureText = true,
                             .onSubmitted = [&](const std::string& s) { submitted.push_back(s); }}),
              }})));
  // Text is entered through the first Focus in the tree and not through the entry itself, and the
  // check after it shows that the first field's own node got the focus.
  t.enterText(find::byType<class Focus>().first(), "ann@example.com");
  EXPECT_TRUE(emailFocus->hasPrimaryFocus());
  for (LogicalKey enter : {LogicalKey::enter}) t.sendKey(enter);
  EXPECT_TRUE(passwordFocus->hasPrimaryFocus());
  EXPECT_TRUE(submitted.empty());
  // The last EditableText under the scaffold is the password field; the first would be the email
  // field, which must keep its text.
  t.enterText(find::descendant(find::byKind("Scaffold"), find::byKind("EditableText")).last(),
              "pw");
  // The Enter of the number pad has a key code of its own and must submit just as the main one
  // does.
  t.sendKeyEvent({.type = KeyEventType::down, .key = LogicalKey::numpadEnter});
  EXPECT_EQ(submitted, std::vector<std::string>{"pw"});
  EXPECT_EQ(email->text(), "ann@example.com");
  EXPECT_TRUE(t.props<EditableTextProps>(find::byKind("EditableText").last()).obscureText);
}

// Where the focus is after the key: still in the field, in the field after it, or nowhere.
enum class FocusAfter { field, next, none };

// Runs the four pairings of line count and explicit action. Each case names the action the entry
// is told to perform and where the focus ends up, so the default and the override are checked
// together.
TEST(TextFields, EnterPerformsDoneInOneLineAndNewlineInSeveralUnlessAnActionIsSet) {
  struct Case {
    const char* name;
    int maxLines;
    std::optional<TextInputAction> set;
    TextInputAction performed;
    FocusAfter after;
  };
  // Done drops the focus here because these fields have no onSubmitted. Newline leaves it in the
  // field, even when Ctrl+Enter performs it and the key counts as handled.
  const std::vector<Case> cases = {
      {"one line", 1, {}, TextInputAction::done, FocusAfter::none},
      {"one line, next", 1, TextInputAction::next, TextInputAction::next, FocusAfter::next},
      {"several lines", 3, {}, TextInputAction::newline, FocusAfter::field},
      {"several lines, done", 3, TextInputAction::done, TextInputAction::done, FocusAfter::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    auto field = FocusNode::create();
    // The second field is there to receive the focus; without it the next action would have no
    // other field to go to.
    auto next = FocusNode::create();
    t.pumpWidget(InApp(Column(
        {.children = {
             TextField({.focusNode = field, .maxLines = c.maxLines, .textInputAction = c.set}),
             TextField({.focusNode = next})}})));
    auto editable = find::byKind("EditableText").first();
    t.showKeyboard(editable);
    EXPECT_EQ(t.props<EditableTextProps>(editable).action, c.performed)
        << "what the entry performs";
    bool multiLine = c.maxLines > 1;
    if (multiLine) {
      // Ignored is the result that matters: had the field handled the key, the entry would not get
      // it and no line could be broken.
      EXPECT_EQ(t.sendKey(LogicalKey::enter), KeyEventResult::ignored)
          << "a plain Enter is left to the entry, which writes a new line";
      EXPECT_TRUE(field->hasPrimaryFocus());
    }
    // Control is held only for the several-line cases, where it is what turns Enter into the
    // action. In one line the plain key is enough.
    EXPECT_EQ(t.sendKey(LogicalKey::enter, false, /*control=*/multiLine), KeyEventResult::handled);
    EXPECT_EQ(field->hasPrimaryFocus(), c.after == FocusAfter::field);
    EXPECT_EQ(next->hasPrimaryFocus(), c.after == FocusAfter::next);
  }
}

// A tap on an entry focuses it natively, and the renderer then asks the field for the focus
// through its input client, as showKeyboard does.
TEST(TextFields, AReadOnlyFieldTakesFocusWhenTappedAndADisabledOneDoesNot) {
  struct Case {
    const char* name;
    bool readOnly;
    bool enabled;
    bool focused;
  };
  // Focus follows enabled alone: both read-only rows match the row with the same enabled value,
  // because a read-only field must still take a caret for copying.
  const std::vector<Case> cases = {
      {"editable", false, true, true},
      {"read-only", true, true, true},
      {"disabled", false, false, false},
      {"read-only and disabled", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    auto node = FocusNode::create();
    t.pumpWidget(
        InApp(TextField({.focusNode = node, .readOnly = c.readOnly, .enabled = c.enabled})));
    t.showKeyboard(find::byKind("EditableText"));
    EXPECT_EQ(node->hasPrimaryFocus(), c.focused);
    // The node and the property handed to the renderer are checked apart, since the property
    // changes only when the focus change has rebuilt the field.
    EXPECT_EQ(t.props<EditableTextProps>(find::byKind("EditableText")).focused, c.focused);
  }
}

// Checks three results of one edit: the controller's text, the text given to onChanged, and the
// caret. The raw text must not reach the caller, not even in an earlier call.
TEST(TextFields, InputFiltersShapeWhatReachesTheController) {
  struct Case {
    const char* name;
    std::vector<TextInputFormatter> formatters;
    std::optional<int> maxLength;
    std::string typed;
    std::string kept;
  };
  // The first row needs the limit applied after the filter, or fewer than six digits would be
  // kept. The mask row has ten digits for ten places, and the mask writes the brackets, space and
  // hyphen itself.
  const std::vector<Case> cases = {
      {"digits only", {formatters::digitsOnly()}, 6, "12a34b5678", "123456"},
      {"digits and point", {formatters::allow("0-9.")}, {}, "12.5kg", "12.5"},
      {"phone mask", {formatters::mask("(###) ###-####")}, {}, "5551234567", "(555) 123-4567"},
      {"capitals", {formatters::upperCase()}, {}, "ab-12", "AB-12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    auto ctl = TextEditingController::create();
    std::vector<std::string> changes;
    t.pumpWidget(
        InApp(TextField({.controller = ctl,
                         .maxLength = c.maxLength,
                         .inputFormatters = c.formatters,
                         .onChanged = [&](const std::string& s) { changes.push_back(s); }})));
    t.enterText(find::byKind("EditableText"), c.typed);
    EXPECT_EQ(ctl->text(), c.kept);
    // Exactly one call with the filtered text: a call for each character, or one with the raw text
    // before it, would make the lists differ.
    EXPECT_EQ(changes, std::vector<std::string>{c.kept});
    // The filters may lengthen the text, so the caret is expected after the last kept character:
    // the ten typed digits become fourteen characters, and the caret is at 14, not 10.
    EXPECT_EQ(ctl->selection(), TextSelection::collapsed(codePointCount(c.kept)));
  }
}

TEST(TextFields, DeletingAMaskCharacterRemovesTheDigitBeforeIt) {
  // The edit takes away the 1, which leaves the digits 555. The closing bracket and space are
  // written only when another digit follows, so the result is the bracket and three digits, and
  // the next deletion meets a digit rather than mask text.
  auto f = formatters::mask("(###) ###-####");
  TextEditingValue old{"(555) 1", TextSelection::collapsed(7)};
  EXPECT_EQ(f(old, {"(555) ", TextSelection::collapsed(6)}).text, "(555");
}

// Calls the formatter directly with a value before and after the edit. Only inserted letters may
// change, so each row tells what is new by the two texts and the caret, not by the final text
// alone.
TEST(TextFields, CapitalizingWordsRaisesOnlyWhatTheEditPutsAtAWordStart) {
  struct Case {
    const char* what;
    TextEditingValue before, after;
    std::string kept;
  };
  auto caret = TextSelection::collapsed;
  // The hard rows are those where the text alone is ambiguous. From nn to nnn any of the letters
  // could be new; the caret at 1 says it is the first, so that one is raised. Where the caret is
  // reported at the end though the new text stands in front, the unchanged tail still shows what
  // was inserted.
  const std::vector<Case> cases = {
      {"empty stays empty", {"", caret(0)}, {"", caret(0)}, ""},
      {"first letter", {"", caret(0)}, {"a", caret(1)}, "A"},
      {"letter after a space", {"Ann ", caret(4)}, {"Ann l", caret(5)}, "Ann L"},
      {"caret mid-word", {"Ann", caret(1)}, {"Axnn", caret(2)}, "Axnn"},
      {"after an apostrophe", {"O'", caret(2)}, {"O'n", caret(3)}, "O'n"},
      {"after a hyphen", {"Smith-", caret(6)}, {"Smith-j", caret(7)}, "Smith-j"},
      {"typed before the same letter", {"nn", caret(0)}, {"nnn", caret(1)}, "Nnn"},
      {"pasted into empty", {"", caret(0)}, {"mcDONALD jr.", caret(12)}, "McDONALD Jr."},
      {"pasted mid-text", {"Ann Lee", caret(4)}, {"Ann de la Lee", caret(10)}, "Ann De La Lee"},
      {"typed ahead, caret reported at the end",
       {"Lee", caret(3)},
       {"ann Lee", caret(7)},
       "Ann Lee"},
      {"typed over a selection", {"Ann Lee", {4, 7}}, {"Ann r", caret(5)}, "Ann R"},
      {"untouched words stay",
       {"van der berg", caret(12)},
       {"van der berg!", caret(13)},
       "van der berg!"},
      {"digits and signs stay", {"", caret(0)}, {" 12th (oak) st", caret(14)}, " 12th (oak) St"},
      {"other scripts", {"", caret(0)}, {"élan ñandú ıx", caret(13)}, "Élan Ñandú Ix"},
      {"title case of a digraph", {"", caret(0)}, {"\u01c6emal", caret(5)}, "\u01c5emal"},
      {"after a tab or no-break space", {"a", caret(1)}, {"a\tb\u00a0c", caret(5)}, "a\tB\u00a0C"},
  };
  auto capitalize = formatters::capitalizeWords();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextEditingValue out = capitalize(c.before, c.after);
    EXPECT_EQ(out.text, c.kept);
    // The caret counts characters, and in these rows raising a letter replaces one character by
    // one, so the selection must come back untouched.
    EXPECT_EQ(out.selection, c.after.selection);
  }
}

// Keys and pastes in the painted window, where the field knows where the caret is.
TEST(TextFields, CapitalizingWordsFollowsTheCaretAsTheUserTypesAndPastes) {
  WidgetTester t;
  t.binding().setTextFieldsEditFromKeys(true);
  auto ctl = TextEditingController::create();
  auto focus = FocusNode::create();
  t.pumpWidget(InApp(TextField({.controller = ctl,
                                .focusNode = focus,
                                .inputFormatters = {formatters::capitalizeWords()}})));
  // Sends one key event for each byte, so it suits ASCII text only; a letter of two bytes would be
  // split into two broken characters. The key is none because only the character matters for
  // typing.
  auto type = [&](const std::string& text) {
    for (char c : text) t.sendKeyEvent({.key = LogicalKey::none, .character = std::string(1, c)});
  };
  focus->requestFocus();
  t.pump();
  type("ann o'neil-smith");
  EXPECT_EQ(ctl->text(), "Ann O'neil-smith");
  // The text has 16 characters, so six steps left put the caret at 10, just before the hyphen. The
  // x typed there is inside a word and stays small, and the caret moves on to 11.
  for (int i = 0; i < 6; ++i) t.sendKey(LogicalKey::arrowLeft);
  type("x");
  EXPECT_EQ(ctl->text(), "Ann O'neilx-smith");
  EXPECT_EQ(ctl->selection(), TextSelection::collapsed(11));
  t.sendKey(LogicalKey::home);
  // The pasted text has nine characters and ends with a space. Both its words are raised, the
  // caret lands at 9, and the words after it keep the case they had.
  t.clipboard().text = "dr. mary ";
  t.sendKey(LogicalKey::keyV, false, true);
  t.pump();
  EXPECT_EQ(ctl->text(), "Dr. Mary Ann O'neilx-smith");
  EXPECT_EQ(ctl->selection(), TextSelection::collapsed(9));
}

// In a window the engine paints, text fields take their editing from keys.
TEST(TextFields, WithoutANativeEditorKeysEditTheTextAndCopyAndPasteUseTheClipboard) {
  // The five fields stand for the cases that differ under keys: plain, filtered, read-only,
  // obscured and multi-line. They share one clipboard, so each block depends on what the block
  // before it left there.
  WidgetTester t;
  t.binding().setTextFieldsEditFromKeys(true);
  auto plain = TextEditingController::create();
  auto digits = TextEditingController::create();
  auto locked = TextEditingController::create("JOB007");
  auto secret = TextEditingController::create("hunter2");
  auto notes = TextEditingController::create();
  std::vector<std::string> changes;
  auto plainFocus = FocusNode::create(), digitsFocus = FocusNode::create(),
       lockedFocus = FocusNode::create(), secretFocus = FocusNode::create(),
       notesFocus = FocusNode::create();
  t.pumpWidget(InApp(Column({.children = {
      TextField({.controller = plain, .focusNode = plainFocus,
                 .onChanged = [&](const std::string& s) { changes.push_back(s); }}),
      TextField({.controller = digits, .focusNode = digitsFocus,
                 .inputFormatters = {formatters::digitsOnly()}}),
      TextField({.controller = locked, .focusNode = lockedFocus, .readOnly = true}),
      TextField({.controller = secret, .focusNode = secretFocus, .obscureText = true}),
      TextField({.controller = notes, .focusNode = notesFocus, .maxLines = 4}),
  }})));
  auto type = [&](const std::string& text) {
    // Each byte becomes its own key event, which is enough for the ASCII text used here.
    for (char c : text) t.sendKeyEvent({.key = LogicalKey::none, .character = std::string(1, c)});
  };
  plainFocus->requestFocus();
  t.pump();
  // The caret starts at 4 and two steps left bring it to 2. Backspace takes the m and leaves pup
  // with the caret at 1, one step right makes it 2, and the new m gives pump with the caret at 3.
  type("pmup");
  t.sendKey(LogicalKey::arrowLeft);
  t.sendKey(LogicalKey::arrowLeft);
  t.sendKey(LogicalKey::backspace);
  t.sendKey(LogicalKey::arrowRight);
  type("m");
  EXPECT_EQ(plain->text(), "pump");
  EXPECT_EQ(changes.back(), "pump");
  EXPECT_EQ(plain->selection(), TextSelection::collapsed(3));

  // Select all, cut, paste twice.
  t.sendKey(LogicalKey::keyA, false, true);
  // Cutting must both empty the field and fill the clipboard; the two pastes that follow show that
  // a paste leaves the clipboard as it was and the caret after the pasted text.
  t.sendKey(LogicalKey::keyX, false, true);
  EXPECT_EQ(plain->text(), "");
  EXPECT_EQ(t.clipboard().text.value_or(""), "pump");
  t.sendKey(LogicalKey::keyV, false, true);
  t.sendKey(LogicalKey::keyV, false, true);
  EXPECT_EQ(plain->text(), "pumppump");

  // Input filters apply to typed keys and pastes alike.
  digitsFocus->requestFocus();
  t.pump();
  type("4a2");
  // The clipboard still holds pump, which has no digit, so the filter leaves nothing of the paste
  // and the text stays 42.
  t.sendKey(LogicalKey::keyV, false, true);
  EXPECT_EQ(digits->text(), "42");

  // A read-only field moves its caret and copies but does not change.
  lockedFocus->requestFocus();
  t.pump();
  // Shift+Home selects back to the start. The typed x and the backspace would replace or delete
  // that selection in an editable field; here it survives them, so the copy still takes the whole
  // text.
  t.sendKey(LogicalKey::home, /*shift=*/true);
  type("x");
  t.sendKey(LogicalKey::backspace);
  t.sendKey(LogicalKey::keyC, false, true);
  EXPECT_EQ(locked->text(), "JOB007");
  EXPECT_EQ(t.clipboard().text.value_or(""), "JOB007");

  // A password is never copied.
  secretFocus->requestFocus();
  t.pump();
  // The clipboard must still hold what the read-only field put there: selecting and copying in an
  // obscured field leaves it unchanged.
  t.sendKey(LogicalKey::keyA, false, true);
  t.sendKey(LogicalKey::keyC, false, true);
  EXPECT_EQ(t.clipboard().text.value_or(""), "JOB007");

  // Enter breaks a line in a multi-line field; Ctrl+Enter stays its action.
  notesFocus->requestFocus();
  t.pump();
  type("a");
  // The field itself ignores a plain Enter, so here the key editing has to write the line break.
  t.sendKey(LogicalKey::enter);
  type("b");
  EXPECT_EQ(notes->text(), "a\nb");
}

TEST(TextFields, WithoutANativeEditorAClickFocusesTheFieldAndPutsTheCaretUnderThePointer) {
  WidgetTester t;
  t.binding().setTextFieldsEditFromKeys(true);
  auto c = TextEditingController::create("abcdefghijklmnopqrstuvwxyz");
  auto focus = FocusNode::create();
  // The field is made narrower than its 26 letters, so that a caret placed at the end of the text
  // can be told from one placed under the pointer.
  t.pumpWidget(InApp(
      Center(SizedBox({.width = 140, .child = TextField({.controller = c, .focusNode = focus})}))));
  // The caret starts at the end, so a tap that only focused the field would leave 26 and fail the
  // upper bound below.
  c->setSelection(TextSelection::collapsed(26));
  t.tap(find::byKind("EditableText"));
  EXPECT_TRUE(focus->hasPrimaryFocus());
  int caret = c->selection().extentOffset;
  EXPECT_TRUE(c->selection().isCollapsed());
  // A range and not an exact offset, because the letter under the middle of the field depends on
  // the font's widths.
  EXPECT_GT(caret, 2);
  EXPECT_LT(caret, 14) << "the tap lands in the middle of the narrow field, not after its text";
  t.sendKeyEvent({.key = LogicalKey::none, .character = "_"});
  // The character typed next shows that editing uses the caret the tap set. find gives a byte
  // index, which equals the character offset only because the text is ASCII.
  EXPECT_EQ(c->text().find('_'), std::size_t(caret));
}

// A painted window's fields under the pointer, where the tester stands in for the window.
class PointerEditing : public ::testing::Test {
 protected:
  // Must run before a field is shown, so that each one is built for editing by keys and pointer
  // and not for a native entry.
  void SetUp() override { t.binding().setTextFieldsEditFromKeys(true); }
  void show(std::vector<Widget> fields) {
    // Pinned to the top left at a fixed width, so that text of the lengths used here has room and
    // the fields are not stretched over the whole window.
    t.pumpWidget(InApp(Align(
        {.alignment = Alignments::topLeft,
         .child = SizedBox({.width = 320, .child = Column({.children = std::move(fields)})})})));
  }
  // Where the caret at offset shows, found by focusing the field and putting it there.
  Offset pointAt(const Finder& f, TextEditingController& c, int offset) {
    // The caret is moved only to measure it, so the selection is put back before returning. The
    // focus is not put back: after a call, the measured field has it.
    const TextSelection kept = c.selection();
    FocusNode* node = nullptr;
    // The innermost Focus around the field holds its node.
    for (Element* e : t.findAll(find::ancestor(f, find::byType<class Focus>())))
      if (auto* focus = dynamic_cast<const class Focus*>(e->widget().get());
          focus && !focus->isScope)
        if (focus->props.focusNode) node = focus->props.focusNode.get();
    // Thrown rather than expected, since the function must return a point and a made-up one would
    // make later checks fail for a misleading reason.
    if (!node) throw std::logic_error("no focus node around " + f.description);
    node->requestFocus();
    c.setSelection(TextSelection::collapsed(offset));
    // The pump lays the field out with its new caret; the rectangle is read only after that.
    t.pump();
    auto caret = EngineLayout::of(t.binding())->caretRectOf(t.findOne(f));
    c.setSelection(kept);
    t.pump();
    if (!caret) throw std::logic_error("no caret in " + f.description);
    // A quarter of a pixel right of the caret's edge, so that rounding cannot put the point on the
    // character before it, and halfway down, so that it falls in the caret's own line.
    return {caret->left + 0.25, caret->top + caret->height / 2};
  }
  // Lets what the field waits for (the clipboard, a menu) finish.
  void finish() {
    for (int i = 0; i < 4; ++i) t.pump();
  }
  void press(const Finder& f, Offset at, int buttons = kPrimaryButton, bool shift = false) {
    t.sendPointer(
        f, {.type = PointerEventType::down, .position = at, .buttons = buttons, .shift = shift});
  }
  void moveTo(const Finder& f, Offset at) {
    t.sendPointer(f, {.type = PointerEventType::move, .position = at});
  }
  void release(const Finder& f, Offset at) {
    // Buttons is 0 because the mask tells what is still held after the event.
    t.sendPointer(f, {.type = PointerEventType::up, .position = at, .buttons = 0});
    // Later presses are new clicks, not a double click.
    t.advance(std::chrono::seconds(1));
  }
  WidgetTester t;
};

// Offsets count characters, so the accented letters count as one each: the first word is 0 to 3,
// the second 4 to 9, the third 10 to 15. Both fields go through the same clicks where one line and
// several lines differ.
TEST_F(PointerEditing, ClicksPlaceTheCaretDragsSelectAndDoubleAndTripleClicksTakeWordsAndLines) {
  auto c = TextEditingController::create("Ann María López");
  auto focus = FocusNode::create();
  auto notes = TextEditingController::create("first line\nsecond line here\nthird");
  const Finder one = find::byKind("EditableText").first(),
               many = find::byKind("EditableText").last();
  show({TextField({.controller = c, .focusNode = focus}),
        TextField({.controller = notes, .maxLines = 4})});
  focus->requestFocus();
  t.pump();
  // All the points are measured before the first press, because pointAt moves the caret, takes the
  // focus and pumps, which would disturb a gesture under way.
  const Offset at2 = pointAt(one, *c, 2), at4 = pointAt(one, *c, 4), at6 = pointAt(one, *c, 6),
               at9 = pointAt(one, *c, 9), at12 = pointAt(one, *c, 12);

  press(one, at6);
  release(one, at6);
  EXPECT_EQ(c->selection(), TextSelection::collapsed(6));

  // A drag selects from the press to the pointer, backwards too, and the selection becomes the
  // primary selection when the button comes up.
  press(one, at9);
  moveTo(one, at2);
  // The base stays at the press, 9, and the extent follows the pointer to 2, so a backward drag
  // keeps its direction. The Shift click below relies on that base.
  EXPECT_EQ(c->selection(), (TextSelection{9, 2}));
  release(one, at2);
  EXPECT_EQ(t.primarySelection().text.value_or(""), "n María");

  // Shift and a click extend from where the selection began.
  press(one, at12, kPrimaryButton, /*shift=*/true);
  release(one, at12);
  // Only the extent moves, from 2 to 12, so the selection turns round its base at 9 instead of
  // growing from its left end.
  EXPECT_EQ(c->selection(), (TextSelection{9, 12}));

  // Double click: the word; dragging on goes by words.
  press(one, at6);
  // Sent directly and not through release, which lets a second pass and would turn the next press
  // into a new single click.
  t.sendPointer(one, {.type = PointerEventType::up, .position = at6, .buttons = 0});
  t.advance(std::chrono::milliseconds(80));
  press(one, at6);
  EXPECT_EQ(c->selection(), (TextSelection{4, 9}));
  moveTo(one, at12);
  // The pointer is at 12, inside the third word, and the selection goes on to that word's end at
  // 15.
  EXPECT_EQ(c->selection(), (TextSelection{4, 15}));
  release(one, at12);
  EXPECT_EQ(t.primarySelection().text.value_or(""), "María López");

  // Triple click: a one-line field's whole text, a line of a multi-line one.
  for (int i = 0; i < 3; ++i) {
    press(one, at4);
    t.sendPointer(one, {.type = PointerEventType::up, .position = at4, .buttons = 0});
    t.advance(std::chrono::milliseconds(80));
  }
  EXPECT_EQ(c->selection(), (TextSelection{0, 15}));
  // Lets the click count run out, so that the first press in the other field starts again from
  // one.
  t.advance(std::chrono::seconds(1));
  // The first line and its break take 11 characters, so offset 14 is inside the second line, away
  // from both of its ends.
  const Offset line2 = pointAt(many, *notes, 14);
  for (int i = 0; i < 3; ++i) {
    press(many, line2);
    t.sendPointer(many, {.type = PointerEventType::up, .position = line2, .buttons = 0});
    t.advance(std::chrono::milliseconds(80));
  }
  EXPECT_EQ(selectedText(notes->value()), "second line here");
}

TEST_F(PointerEditing,
       AMiddleClickPastesThePrimarySelectionWhereItLandsButAPasswordIsNeverOffered) {
  // Each field stands for a different rule: the first takes the paste, the obscured one must not
  // give its text away, and the read-only one must not change.
  auto c = TextEditingController::create("Ann López");
  auto secret = TextEditingController::create("hunter2");
  auto locked = TextEditingController::create("JOB007");
  show({TextField({.controller = c}), TextField({.controller = secret, .obscureText = true}),
        TextField({.controller = locked, .readOnly = true})});
  const Finder field = find::byKind("EditableText");
  t.primarySelection().text = "María ";
  // The text goes in at the clicked offset 4, not at the earlier caret. It has six characters, so
  // the caret ends at 10.
  press(field.at(0), pointAt(field.at(0), *c, 4), kMiddleButton);
  release(field.at(0), {});
  // The paste may arrive after the click, so the frames have to run before the text is read.
  finish();
  EXPECT_EQ(c->text(), "Ann María López");
  EXPECT_EQ(c->selection(), TextSelection::collapsed(10));

  press(field.at(2), pointAt(field.at(2), *locked, 0), kMiddleButton);
  release(field.at(2), {});
  finish();
  EXPECT_EQ(locked->text(), "JOB007") << "a read-only field takes no paste";

  // Both ends are measured before the press, since measuring sets the caret and would break the
  // drag.
  const Offset start = pointAt(field.at(1), *secret, 0), end = pointAt(field.at(1), *secret, 7);
  press(field.at(1), start);
  moveTo(field.at(1), end);
  release(field.at(1), end);
  EXPECT_EQ(secret->selection(), (TextSelection{0, 7}));
  // The selection itself is made, but the primary selection keeps what was put there at the start,
  // so a middle click elsewhere cannot show the hidden text.
  EXPECT_EQ(t.primarySelection().text.value_or(""), "María ") << "the password stays out of it";
}

TEST_F(PointerEditing, ARightClickOffersCutCopyPasteAndSelectAllInTheAppsLanguage) {
  auto c = TextEditingController::create("Ann María");
  auto locked = TextEditingController::create("JOB007");
  show({TextField({.controller = c}), TextField({.controller = locked, .readOnly = true})});
  const Finder field = find::byKind("EditableText");
  // Opens the menu, expects all four entries whatever the field allows, and picks one by its
  // label. The pumps let the menu open and the clipboard answer before the next step looks at the
  // result.
  auto choose = [&](const Finder& f, const char* label) {
    t.secondaryTap(f);
    finish();
    ASSERT_TRUE(t.exists(find::byKind("Menu")));
    for (const char* item : {"Cut", "Copy", "Paste", "Select all"})
      EXPECT_TRUE(t.exists(find::text(item))) << item;
    t.tap(find::text(label));
    finish();
    // An entry that does nothing in this field can leave the menu open; it is closed through the
    // barrier so that the next right click starts without a menu.
    if (t.exists(find::byKind("Menu"))) t.tapBarrier();
    finish();
  };
  c->setSelection({4, 9});
  choose(field.at(0), "Copy");
  EXPECT_EQ(t.clipboard().text.value_or(""), "María");
  choose(field.at(0), "Cut");
  EXPECT_EQ(c->text(), "Ann ");
  // Pasting twice puts the five copied characters in two times, so the text has 4 + 10 = 14
  // characters, the length that selecting all must report below.
  choose(field.at(0), "Paste");
  choose(field.at(0), "Paste");
  EXPECT_EQ(c->text(), "Ann MaríaMaría");
  choose(field.at(0), "Select all");
  EXPECT_EQ(c->selection(), (TextSelection{0, 14}));
  EXPECT_EQ(t.primarySelection().text.value_or(""), "Ann MaríaMaría");

  // A read-only field copies but neither cuts nor pastes.
  locked->setSelection({0, 3});
  // Cut is tried with three characters selected and paste with text on the clipboard, so both
  // would change the field if they were carried out.
  choose(field.at(1), "Cut");
  choose(field.at(1), "Paste");
  EXPECT_EQ(locked->text(), "JOB007");
  choose(field.at(1), "Copy");
  EXPECT_EQ(t.clipboard().text.value_or(""), "JOB");

  // The app picks its language when it starts.
  t.setLocale({"es", "ES"});
  // Fields are shown anew after the language changes, and the finder made earlier now matches the
  // single field on the page.
  show({TextField({.controller = TextEditingController::create("Ana")})});
  t.secondaryTap(field);
  finish();
  for (const char* item : {"Cortar", "Copiar", "Pegar", "Seleccionar todo"})
    EXPECT_TRUE(t.exists(find::text(item))) << item;
}

// The three fields cover a text at the end, a text at the start, and a text together with an icon,
// each found under its own key so that the equal parts of the others do not interfere.
TEST(TextFields, APrefixOrSuffixTextShowsBesideTheTextUnlessAnIconTakesItsPlace) {
  WidgetTester t;
  t.pumpWidget(App({.home = Scaffold({.body = Column({.children = {
      TextField({.key = ValueKey("rate"), .decoration = {.labelText = "Rate", .suffixText = "%"}}),
      TextField({.key = ValueKey("price"), .decoration = {.prefixText = "$"}}),
      TextField({.key = ValueKey("icon"),
                 .decoration = {.suffixText = "kg", .suffixIcon = Icon(Icons::search)}}),
  }})})}));
  // Dereferenced without a check, so it may be used only for a widget that is laid out; the
  // existence checks below come before the first use.
  auto rect = [&](const Finder& f) { return *laidOutRect(t.findOne(f)); };
  Finder percent = find::descendant(find::byKey(ValueKey("rate")), find::text("%"));
  Finder dollar = find::descendant(find::byKey(ValueKey("price")), find::text("$"));
  ASSERT_TRUE(t.exists(percent));
  ASSERT_TRUE(t.exists(dollar));
  auto middle = [&](const Finder& f) { return rect(f).left + rect(f).width / 2; };
  EXPECT_GT(middle(percent), middle(find::byKey(ValueKey("rate")))) << "at the end";
  EXPECT_LT(middle(dollar), middle(find::byKey(ValueKey("price")))) << "at the start";
  // The icon and the unit share one place at the end, and the icon wins, so the unit must not be
  // built at all.
  EXPECT_FALSE(t.exists(find::descendant(find::byKey(ValueKey("icon")), find::text("kg"))));
  // The unit reads like the label beside it, not in the border's colour.
  EXPECT_EQ(t.props<RawTextProps>(percent).style.color,
            t.props<RawTextProps>(find::descendant(find::byKey(ValueKey("rate")), find::text("Rate")))
                .style.color);
}

// A prefix text wider than an icon's slot keeps one line.
TEST(TextFields, ALongPrefixTextStaysOnOneLine) {
  WidgetTester t;
  // The field has text of its own, so the prefix has to share the line with it and cannot spread
  // over an empty field.
  auto slug = TextEditingController::create("my-shop");
  t.pumpWidget(App({.home = Scaffold({.body = Column({.children = {
      TextField({.key = ValueKey("short"), .decoration = {.prefixText = "$"}}),
      TextField({.key = ValueKey("long"), .controller = slug,
                 .decoration = {.prefixText = "/quote/"}}),
  }})})}));
  auto rect = [&](const Finder& f) { return *laidOutRect(t.findOne(f)); };
  const Rect dollar = rect(find::descendant(find::byKey(ValueKey("short")), find::text("$")));
  const Rect prefix = rect(find::descendant(find::byKey(ValueKey("long")), find::text("/quote/")));
  // The one-character prefix cannot wrap, so its height is that of one line; a second line would
  // make the long prefix about twice as high.
  EXPECT_NEAR(prefix.height, dollar.height, 0.5) << "one line, as the short prefix";
  EXPECT_GT(prefix.width, 36) << "wider than an icon's slot leaves it";
}

// The outline of a focused field in the decoration's colour and width, else the default look;
// a field without the focus keeps its thin outline.
TEST(TextFields, AFocusedFieldDrawsItsBorderInTheDecorationsColourAndWidth) {
  constexpr Color kFill{0xffffffff};
  constexpr Color kEnginePrimary{0xff6750a4};
  constexpr Color kBrand{0xffd03030};
  // Cases set the border's colour and width, the focus and, if needed, the theme's primary colour.
  // What is expected is a run of pixels in one colour, so both values are read from the same row.
  struct Case {
    const char* name;
    std::optional<Color> colour;
    double width;
    bool focused;
    Color expected;
    int expectedWidth;
    std::optional<Color> themePrimary = std::nullopt;
  };
  constexpr Color kGreen{0xff4b996b};
  // The order of choice is the decoration's colour, then the app theme's primary, then the
  // engine's own. The third row sets the first two at once to show which wins, and the last shows
  // that colour and width apply with focus only.
  const Case cases[] = {
      {"the default look", std::nullopt, 2, true, kEnginePrimary, 2},
      {"the app theme's primary colour", std::nullopt, 2, true, kGreen, 2, kGreen},
      {"a colour of its own", kBrand, 2, true, kBrand, 2, kGreen},
      {"a wider border", kBrand, 3, true, kBrand, 3},
      {"not focused", kBrand, 3, false, Color(0xff79747e), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The window has the size of the surface painted below, so layout positions can be used as
    // pixel positions.
    WidgetTester t({.size = {300, 100}});
    ThemeData theme = ThemeData::light();
    if (c.themePrimary) theme.colorScheme.primary = *c.themePrimary;
    t.pumpWidget(App({.theme = theme, .home = Scaffold({.body = Padding(
        {.padding = EdgeInsets::all(10),
         .child = Column({.children = {TextField(
                              {.key = ValueKey("field"),
                               .decoration = {.filled = true,
                                              .fillColor = kFill,
                                              .borderRadius = BorderRadius::circular(10),
                                              .focusedBorderColor = c.colour,
                                              .focusedBorderWidth = c.width}})}})})})}));
    if (c.focused) t.showKeyboard(find::byKind("EditableText"));
    ASSERT_EQ(t.props<EditableTextProps>(find::byKind("EditableText")).focused, c.focused);
    auto field = laidOutRect(t.findOne(find::byKey(ValueKey("field"))));
    ASSERT_TRUE(field);

    // From here on only expectations that carry on are used, so a failed check still reaches the
    // calls that free the context and the surface.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 100);
    cairo_t* cr = cairo_create(s);
    EngineLayout::of(t.binding())->tree().paint(cr, Colors::black);
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(s);
    // Along the middle row from the field's left edge: the border's run, then the fill.
    const int y = int(field->top + field->height / 2);
    auto at = [&](int x) {
      auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
      // In ARGB32 a pixel is one native-endian 32-bit word, so it compares directly with a
      // colour's argb value. The colours here are opaque, and premultiplying leaves those
      // unchanged.
      return reinterpret_cast<std::uint32_t*>(row)[x];
    };
    const int left = int(field->left);
    // The middle row keeps clear of the rounded corners, where smoothing would blend the border
    // with its surroundings and spoil the count.
    int run = 0;
    while (at(left + run) == c.expected.argb) ++run;
    EXPECT_EQ(run, c.expectedWidth);
    EXPECT_EQ(at(left + run), kFill.argb) << "the fill inside the border";
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

// The key starts at the focused node, which ignores it, and goes to the node around it, which
// handles it. The siblings are not asked, and the outer node hears keys though it cannot take the
// focus itself.
TEST(Focus, KeysBubbleFromTheFocusedNodeUntilOneHandlesThem) {
  WidgetTester t;
  std::vector<std::string> seen;
  auto a = FocusNode::create({.debugLabel = "a"});
  auto eye = FocusNode::create({.debugLabel = "eye", .skipTraversal = true});
  auto b = FocusNode::create({.debugLabel = "b"});
  auto logger = [&](std::string name, KeyEventResult r) {
    return [&seen, name, r](FocusNode&, const KeyEvent& e) {
      // Only presses are noted; otherwise the release that belongs to a key could put each name in
      // the list twice.
      if (e.type == KeyEventType::down) seen.push_back(name);
      return r;
    };
  };
  t.pumpWidget(
      InApp(Focus({.onKeyEvent = logger("page", KeyEventResult::handled),
                   .canRequestFocus = false,
                   .child = Column({.children = {
                                        Focus({.focusNode = a,
                                               .onKeyEvent = logger("a", KeyEventResult::ignored),
                                               .child = Text("a")}),
                                        Focus({.focusNode = eye, .child = Text("eye")}),
                                        Focus({.focusNode = b, .child = Text("b")}),
                                    }})})));
  a->requestFocus();
  t.pump();
  EXPECT_EQ(t.sendKey(LogicalKey::arrowDown), KeyEventResult::handled);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "page"}));
  EXPECT_TRUE(a->hasPrimaryFocus()) << "a handled key does not move focus";
}

// Three nodes in a row with the middle one flagged: Tab goes from the first to the third, then
// round to the first, and Shift+Tab takes the same step back round to the third.
TEST(Focus, TabAndShiftTabFollowTreeOrderSkippingFlaggedNodes) {
  WidgetTester t;
  auto a = FocusNode::create({.debugLabel = "a"});
  auto eye = FocusNode::create({.debugLabel = "eye", .skipTraversal = true});
  auto b = FocusNode::create({.debugLabel = "b"});
  t.pumpWidget(InApp(Column({.children = {Focus({.focusNode = a, .child = Text("a")}),
                                          Focus({.focusNode = eye, .child = Text("eye")}),
                                          Focus({.focusNode = b, .child = Text("b")})}})));
  a->requestFocus();
  t.pump();
  t.sendKey(LogicalKey::tab);
  EXPECT_TRUE(b->hasPrimaryFocus());
  t.sendKey(LogicalKey::tab);
  EXPECT_TRUE(a->hasPrimaryFocus()) << "wraps around";
  t.sendKey(LogicalKey::tab, /*shift=*/true);
  EXPECT_TRUE(b->hasPrimaryFocus());
  // The flag affects only the order of Tab, so asking for the focus directly must still work.
  eye->requestFocus();
  t.pump();
  EXPECT_TRUE(eye->hasPrimaryFocus()) << "skipping traversal does not refuse focus";
}

TEST(Focus, ShortcutsRunOnlyForTheirExactModifiers) {
  WidgetTester t;
  int newTabs = 0;
  t.pumpWidget(InApp(
      CallbackShortcuts({.bindings = {{SingleActivator{.key = LogicalKey::keyT, .control = true},
                                       [&] { ++newTabs; }}},
                         .child = Focus({.autofocus = true, .child = Text("body")})})));
  // Lets the autofocus take effect, so that the keys start below the shortcuts and pass them on
  // the way up.
  t.pump();
  t.sendKey(LogicalKey::keyT, false, true);
  // Shift added to the right keys, and the key without Control, must both miss, which leaves the
  // count at 1 from the first press.
  t.sendKey(LogicalKey::keyT, true, true);
  t.sendKey(LogicalKey::keyT);
  EXPECT_EQ(newTabs, 1);
}

TEST(Focus, TappingOutsideATextFieldTakesItsFocus) {
  WidgetTester t;
  auto node = FocusNode::create();
  t.pumpWidget(InApp(Column({.children = {TextField({.focusNode = node}), Text("elsewhere")}})));
  // Focus is given the way the renderer gives it, by the input client, and not by the node
  // directly.
  t.showKeyboard(find::byKind("EditableText"));
  EXPECT_TRUE(node->hasPrimaryFocus());
  t.tap(find::text("elsewhere"));
  // Asks hasFocus and not hasPrimaryFocus, so the node must be out of the focus path altogether.
  EXPECT_FALSE(node->hasFocus());
}

TEST(Buttons, HoverAndPressStatesResolveTheButtonsColours) {
  WidgetTester t;
  int presses = 0;
  // Pressed is asked before hovered, since a button under a pressed pointer has both states and
  // the first match decides.
  ButtonStyle style{.backgroundColor = [](const WidgetStates& s) -> std::optional<Color> {
    if (s.pressed) return Color(0xff000003);
    if (s.hovered) return Color(0xff000002);
    return Color(0xff000001);
  }};
  t.pumpWidget(InApp(Column(
      {.children = {
           ElevatedButton({.onPressed = [&] { ++presses; }, .style = style, .child = Text("Go")}),
           ElevatedButton({.style = style, .child = Text("Off")}),
       }})));
  auto bg = [&](const char* label) {
    return t.props<ButtonProps>(find::ancestor(find::text(label), find::byKind("Button")))
        .backgroundColor;
  };
  EXPECT_EQ(bg("Go"), Color(0xff000001));
  t.hover(find::text("Go"));
  // The same function is asked again on each rebuild, so the last digit of the colour tells which
  // state the button reported.
  EXPECT_EQ(bg("Go"), Color(0xff000002));
  t.sendPointer(find::text("Go"), {.type = PointerEventType::down});
  EXPECT_EQ(bg("Go"), Color(0xff000003));
  t.sendPointer(find::text("Go"), {.type = PointerEventType::up});
  EXPECT_EQ(presses, 1);
  // After the release the button is still hovered, so only the pointer's leaving brings back the
  // first colour.
  t.hoverExit();
  EXPECT_EQ(bg("Go"), Color(0xff000001));
  t.tap(find::text("Off"));
  EXPECT_FALSE(
      t.props<ButtonProps>(find::ancestor(find::text("Off"), find::byKind("Button"))).enabled);
}

TEST(Gestures, LongPressWaitsItsDelayAndDoubleTapHoldsBackTheSingleTap) {
  WidgetTester t;
  std::vector<std::string> got;
  t.pumpWidget(InApp(Column({.children = {
                                 GestureDetector({.onTap = [&] { got.push_back("tap"); },
                                                  .onLongPress = [&] { got.push_back("long"); },
                                                  .child = Text("hold")}),
                                 GestureDetector({.onTap = [&] { got.push_back("single"); },
                                                  .onDoubleTap = [&] { got.push_back("double"); },
                                                  .child = Text("twice")}),
                             }})));
  t.sendPointer(find::text("hold"), {.type = PointerEventType::down});
  // One millisecond short of the delay nothing may fire; the next one completes 500 and gives the
  // long press while the button is still down.
  t.pump(std::chrono::milliseconds(499));
  EXPECT_TRUE(got.empty());
  t.pump(std::chrono::milliseconds(1));
  EXPECT_EQ(got, std::vector<std::string>{"long"});
  t.sendPointer(find::text("hold"), {.type = PointerEventType::up});
  EXPECT_EQ(got.size(), 1u) << "no tap after a long press";

  got.clear();
  t.doubleTap(find::text("twice"));
  // A second is enough for a single tap that was wrongly held back to show itself after the double
  // one.
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(got, std::vector<std::string>{"double"});
  t.tap(find::text("twice"));
  // The list still has only the earlier entry: with a double tap possible, the single tap is held
  // until the waiting time has passed.
  EXPECT_TRUE(got.size() == 1);
  t.pump(std::chrono::milliseconds(300));
  EXPECT_EQ(got, (std::vector<std::string>{"double", "single"}));
}

// The listener sits outside the detector and sees each press whatever its button, while the
// detector inside takes only the primary one.
TEST(Gestures, ARawListenerSeesThePressedButtonsMaskAndOnlyPrimaryPressesTap) {
  WidgetTester t;
  std::vector<int> buttons;
  int taps = 0, longPresses = 0;
  t.pumpWidget(
      InApp(Listener({.onPointerDown = [&](const PointerEvent& e) { buttons.push_back(e.buttons); },
                      .child = GestureDetector({.onTap = [&] { ++taps; },
                                                .onLongPress = [&] { ++longPresses; },
                                                .child = Text("area")})})));
  // The primary button goes first and gives the one long press. The count must then stay at 1
  // while the other buttons are held just as long.
  for (int mask : {kPrimaryButton, kMiddleButton, kBackButton, kForwardButton}) {
    SCOPED_TRACE(mask);
    const int before = taps;
    t.sendPointer(find::text("area"), {.type = PointerEventType::down, .buttons = mask});
    t.pump(std::chrono::seconds(1));  // long enough for a long press
    t.sendPointer(find::text("area"), {.type = PointerEventType::up, .buttons = 0});
    t.pump(std::chrono::milliseconds(400));
    EXPECT_EQ(taps - before, 0);  // held past the long press
    EXPECT_EQ(longPresses, 1);
  }
  EXPECT_EQ(buttons,
            (std::vector<int>{kPrimaryButton, kMiddleButton, kBackButton, kForwardButton}));

  // A quick back press over a tap target still does not tap it.
  t.sendPointer(find::text("area"), {.type = PointerEventType::down, .buttons = kBackButton});
  t.sendPointer(find::text("area"), {.type = PointerEventType::up, .buttons = 0});
  t.pump(std::chrono::milliseconds(400));
  EXPECT_EQ(taps, 0);
  t.tap(find::text("area"));
  t.pump(std::chrono::milliseconds(400));
  EXPECT_EQ(taps, 1);
}

TEST(Gestures, DraggingReportsPanDeltas) {
  WidgetTester t;
  Offset total;
  t.pumpWidget(
      InApp(GestureDetector({.onPanUpdate = [&](DragUpdateDetails d) { total = total + d.delta; },
                             .child = Text("pad")})));
  // The deltas are summed, so the total matches the whole distance only if no part of the drag is
  // lost before the first update or between updates.
  t.drag(find::text("pad"), {0, 120});
  EXPECT_DOUBLE_EQ(total.dy, 120);
}

// A page whose refresh widget counts F5s, and a row of buttons a reload can take away (or a
// field that takes the focus when it shows).
struct ReloadingPage {
  // The names to show, as one notifier for the page and a dialog alike: a test changes the list,
  // and each place that shows it rebuilds.
  std::shared_ptr<ValueNotifier<std::vector<std::string>>> shown =
      std::make_shared<ValueNotifier<std::vector<std::string>>>(
          std::vector<std::string>{"save", "other"});
  // The nodes live here and not in the widgets, so they outlast a removed button and a test can
  // still ask them for their focus.
  std::map<std::string, std::shared_ptr<FocusNode>> nodes{
      {"save", FocusNode::create({.debugLabel = "save"})},
      {"other", FocusNode::create({.debugLabel = "other"})},
      {"field", FocusNode::create({.debugLabel = "field"})}};
  // A global key lets "moved" place the save button under a new parent, state and all.
  GlobalKey<StateBase> saveKey;
  int refreshes = 0;
  // Both contexts are noted by builders, so they are null until a page or dialog has been built
  // and must not be used after it has left the tree.
  BuildContext* page = nullptr;
  BuildContext* dialog = nullptr;

  void openDialog(WidgetTester& t, Widget content) {
    // The result is not awaited, since a test goes on while the dialog is open. The content is
    // captured by copy because the builder runs after this call's argument may be gone.
    base::unawaited(showDialog<bool>(*page, {.builder = [this, content](BuildContext& c) {
      dialog = &c;
      return content;
    }}));
    t.pump();
  }

  Widget buttons() {
    return ValueListenableBuilder<std::vector<std::string>>(
        {.valueListenable = shown,
         .builder = [this](BuildContext&, const std::vector<std::string>& names, const Widget&) {
           std::vector<Widget> row;
           for (const auto& name : names) {
             if (name == "field") {
               row.push_back(TextField({.focusNode = nodes["field"], .autofocus = true}));
               continue;
             }
             // moved and save are the same button with the same node and global key; only the
             // padding around it differs, which gives it a new parent.
             std::string id = name == "moved" ? "save" : name;
             Widget b = ElevatedButton({.key = id == "save" ? Key(saveKey) : Key(),
                                        .onPressed = [] {},
                                        .focusNode = nodes[id],
                                        .child = Text(id)});
             row.push_back(name == "moved" ? Padding({.padding = EdgeInsets::all(4), .child = b})
                                           : b);
           }
           return Column({.children = std::move(row)});
         }});
  }
  Widget app() {
    return InApp(Builder({.builder = [this](BuildContext& c) {
      page = &c;
      return RefreshIndicator({.onRefresh =
                                   [this] {
                                     ++refreshes;
                                     return base::readyFuture();
                                   },
                               .child = buttons()});
    }}));
  }
};

// Each case focuses one node, replaces the shown names and says where the focus must be
// afterwards. Whatever happens to the node, F5 must still reach the refresh widget, which hears
// only keys that pass through it.
TEST(Focus, AFocusedNodeThatGoesLeavesTheFocusInItsPageWhereTheRefreshKeysStillWork) {
  struct Case {
    const char* focused;
    std::vector<std::string> after;
    const char* focusedAfter;  // null: the page's scope
    const char* tabTo;         // null: not checked
  };
  // The last two rows are the counterparts: a node that stays, or that only moves, keeps the
  // focus, so the fallback to the scope must not act on every rebuild.
  for (const Case& c : {
           Case{"save", {"other"}, nullptr, "other"},
           Case{"save", {}, nullptr, nullptr},                 // nothing left to take it
           Case{"other", {"other"}, "other", nullptr},         // a node that was not focused went
           Case{"save", {"other", "moved"}, "save", "other"},  // moved, not removed
       }) {
    SCOPED_TRACE(std::string(c.focused) + " focused, then " + std::to_string(c.after.size()));
    WidgetTester t;
    ReloadingPage p;
    t.pumpWidget(p.app());
    p.nodes[c.focused]->requestFocus();
    t.pump();
    p.shown->setValue(c.after);
    t.pump();
    FocusNode* now = t.binding().focusManager().primaryFocus();
    FocusNode* expected =
        c.focusedAfter ? p.nodes[c.focusedAfter].get() : &ModalRoute::of(*p.page)->focusScope();
    EXPECT_EQ(now, expected) << (now ? now->debugLabel : "nothing focused");
    // The page's route scope holds the focus in the first two cases, so one refresh there shows
    // that a key sent to the scope still finds the handler.
    t.sendKey(LogicalKey::f5);
    EXPECT_EQ(p.refreshes, 1);
    if (c.tabTo) {
      // With the save button gone, Tab from the scope takes the button that is left; with it moved
      // behind the other, Tab wraps round to the other.
      t.sendKey(LogicalKey::tab);
      EXPECT_TRUE(p.nodes[c.tabTo]->hasPrimaryFocus()) << "Tab goes on from there";
    }
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST(Focus, AFocusedNodeThatGoesInADialogLeavesTheFocusInTheDialog) {
  WidgetTester t;
  ReloadingPage p;
  int saves = 0;
  t.pumpWidget(p.app());
  p.nodes["other"]->requestFocus();
  t.pump();
  // The dialog has a shortcut of its own around its content, so that keys heard by the dialog can
  // be told from keys heard by the page.
  p.openDialog(
      t, CallbackShortcuts({.bindings = {{SingleActivator{.key = LogicalKey::keyS, .control = true},
                                          [&] { ++saves; }}},
                            .child = AlertDialog({.content = p.buttons()})}));
  p.nodes["save"]->requestFocus();
  t.pump();
  ASSERT_NE(p.dialog, nullptr);
  // Emptying the list removes the focused button, and leaves no other button that could take the
  // focus in its place.
  p.shown->setValue({});
  t.pump();
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), &ModalRoute::of(*p.dialog)->focusScope());
  t.sendKey(LogicalKey::keyS, false, true);
  EXPECT_EQ(saves, 1) << "the dialog's shortcuts still hear keys";
  t.sendKey(LogicalKey::f5);
  // The focus stays in the dialog's scope, so F5 travels up through the dialog and does not pass
  // the page's refresh widget.
  EXPECT_EQ(p.refreshes, 0) << "the page below the dialog does not";
}

// Runs twice, with the remembered node still shown and with it removed while the dialog covers the
// page. The first must get the focus back, the second must leave it with the page's scope and not
// with a node that is gone.
TEST(Focus, OnceADialogClosesThePageHandsTheFocusBackToTheNodeItLastHeld) {
  for (bool goneMeanwhile : {false, true}) {
    SCOPED_TRACE(goneMeanwhile ? "the node went while the dialog was up" : "the node is there");
    WidgetTester t;
    ReloadingPage p;
    auto field = FocusNode::create({.debugLabel = "dialog field"});
    t.pumpWidget(p.app());
    p.nodes["other"]->requestFocus();
    t.pump();
    p.openDialog(t, AlertDialog({.content = TextField({.focusNode = field, .autofocus = true})}));
    t.pump();
    ASSERT_TRUE(field->hasPrimaryFocus());
    // The page rebuilds behind the open dialog, so the node it would hand the focus back to is
    // lost while the dialog's field has the focus.
    if (goneMeanwhile) p.shown->setValue({"save"});
    Navigator::pop(*p.dialog);
    t.pumpAndSettle();
    t.sendKey(LogicalKey::f5);
    // Read after the key, because a key sent with nothing focused gives the focus to the scope on
    // top, as the next test shows.
    FocusNode* now = t.binding().focusManager().primaryFocus();
    if (goneMeanwhile) {
      EXPECT_EQ(now, &ModalRoute::of(*p.page)->focusScope());
    } else {
      EXPECT_EQ(now, p.nodes["other"].get()) << (now ? now->debugLabel : "nothing focused");
      EXPECT_EQ(p.refreshes, 1);
    }
  }
}

TEST(Focus, WithNothingFocusedTheScopeOnTopTakesTheKeysAndAutofocusStillWins) {
  WidgetTester t;
  ReloadingPage p;
  int pageKeys = 0;
  t.pumpWidget(p.app());
  p.openDialog(t, AlertDialog({.content = Text("Sure?")}));
  // A dialog without a focusable field in it leaves nothing focused, which is the state this test
  // needs before the first key.
  ASSERT_EQ(t.binding().focusManager().primaryFocus(), nullptr);
  ASSERT_NE(p.dialog, nullptr);
  t.sendKey(LogicalKey::f5);
  // The key itself moved the focus from nothing to the dialog's scope. It did not go to the page
  // underneath, so the refresh count stays 0.
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), &ModalRoute::of(*p.dialog)->focusScope());
  EXPECT_EQ(p.refreshes, 0);

  // The page's own scope, once the dialog is gone; its handlers hear keys, and an autofocus
  // field that the page shows later still takes the focus from the scope.
  Navigator::pop(*p.dialog);
  t.pump();
  // Set on the scope itself and returning ignored, so it counts the key without stopping it from
  // going further.
  ModalRoute::of(*p.page)->focusScope().onKeyEvent = [&](FocusNode&, const KeyEvent& e) {
    if (e.type == KeyEventType::down) ++pageKeys;
    return KeyEventResult::ignored;
  };
  t.sendKey(LogicalKey::arrowDown);
  EXPECT_EQ(pageKeys, 1);
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), &ModalRoute::of(*p.page)->focusScope());
  // The scope now holds the focus, and a field that asks for autofocus must still get it; only a
  // real node would be left alone.
  p.shown->setValue({"field"});
  t.pump();
  t.pump();
  EXPECT_TRUE(p.nodes["field"]->hasPrimaryFocus());
}

}  // namespace
}  // namespace ui
