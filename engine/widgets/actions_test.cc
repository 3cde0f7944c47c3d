// Shortcuts name intents; the Actions nearest the focus decide what they do.
#include <gtest/gtest.h>

#include "engine/core/actions.h"
#include "engine/core/builders.h"
#include "engine/core/semantics.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// The intents carry no data; the type alone ties a shortcut to the action that answers it.
struct DeleteIntent : Intent {};
struct SaveIntent : Intent {};

// Builds a key-down alone, without the key-up that sendKey adds. `character` is the text the key
// types and stays empty for keys such as backspace.
KeyEvent down(LogicalKey key, std::string character = {}, bool control = false) {
  return {.type = KeyEventType::down, .key = key, .character = std::move(character),
          .control = control};
}

TEST(Shortcuts, OneKeyDoesWhatTheActionsNearestTheFocusSay) {
  WidgetTester t;
  std::vector<std::string> done;
  auto logTo = [&](std::string what) {
    // `what` is copied into the action because logTo's parameter is gone by the time a key
    // arrives; `done` is shared by reference.
    return onIntent<DeleteIntent>([&done, what](const DeleteIntent&) { done.push_back(what); });
  };
  auto rows = FocusNode::create({.debugLabel = "rows"});
  auto notes = FocusNode::create({.debugLabel = "notes"});
  auto locked = FocusNode::create({.debugLabel = "locked"});
  bool lockedMayDelete = false;
  // The shortcut sits above the three rows and below the page's actions. The intent must therefore
  // be looked up from the focused node, not from the shortcut, or "rows" and "locked" would never
  // be found.
  t.pumpWidget(InApp(Actions(
      {.actions = {logTo("page")},
       .child = Shortcuts(
           {.shortcuts = {shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::del})},
            .child = Column({.children = {
                                 Actions({.actions = {logTo("rows")},
                                          .child = Focus({.focusNode = rows, .child = Text("r")})}),
                                 // Knows another intent only: the delete goes further up.
                                 Actions({.actions = {onIntent<SaveIntent>([](auto&) {})},
                                          .child = Focus({.focusNode = notes, .child = Text("n")})}),
                                 Actions({.actions = {onIntent<DeleteIntent>(
                                              [&](const DeleteIntent&) { done.push_back("locked"); },
                                              [&](const DeleteIntent&) { return lockedMayDelete; })},
                                          .child = Focus({.focusNode = locked, .child = Text("l")})}),
                             }})})})));

  struct Case {
    FocusNode* focus;
    bool lockedMayDelete;
    const char* expected;
  };
  const Case cases[] = {
      {rows.get(), false, "rows"},
      {notes.get(), false, "page"},
      {locked.get(), false, "page"},  // a disabled action passes the intent on
      {locked.get(), true, "locked"},
  };
  // The locked action reads the flag when the key arrives, so changing it needs no rebuild. The
  // pump lets the focus request take effect before the key is sent.
  for (const auto& c : cases) {
    done.clear();
    lockedMayDelete = c.lockedMayDelete;
    c.focus->requestFocus();
    t.pump();
    EXPECT_EQ(t.sendKey(LogicalKey::del), KeyEventResult::handled);
    EXPECT_EQ(done, std::vector<std::string>{c.expected}) << c.focus->debugLabel;
  }
}

TEST(Shortcuts, WhenTheFocusedRowGoesThePagesActionsStillTakeItsKeys) {
  WidgetTester t;
  int deleted = 0;
  auto shown = std::make_shared<ValueNotifier<bool>>(true);
  auto row = FocusNode::create({.debugLabel = "row"});
  t.pumpWidget(InApp(Actions(
      {.actions = {onIntent<DeleteIntent>([&](const DeleteIntent&) { ++deleted; })},
       .child = Shortcuts(
           {.shortcuts = {shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::del})},
            .child = ValueListenableBuilder<bool>(
                {.valueListenable = shown,
                 .builder = [&](BuildContext&, const bool& on, const Widget&) -> Widget {
                   // Swapping Focus for a plain Text takes the node out of the tree while it holds
                   // the focus.
                   return on ? Focus({.focusNode = row, .child = Text("row")}) : Text("none");
                 }})})})));
  row->requestFocus();
  t.pump();
  shown->setValue(false);
  t.pump();
  // Nothing below the shortcut has asked for the focus since the row went, yet the key has to pass
  // through the shortcut and reach the page's action.
  EXPECT_EQ(t.sendKey(LogicalKey::del), KeyEventResult::handled);
  EXPECT_EQ(deleted, 1);
}

TEST(Shortcuts, AKeyNoActionTakesGoesOnToTheHandlersAbove) {
  WidgetTester t;
  int outer = 0;
  // The shortcut matches the key, but no action here answers its intent. It then has to leave the
  // key unhandled, or the outer binding for the same key would never run.
  t.pumpWidget(InApp(CallbackShortcuts(
      {.bindings = {{SingleActivator{.key = LogicalKey::del}, [&] { ++outer; }}},
       .child = Shortcuts(
           {.shortcuts = {shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::del})},
            .child = Focus({.autofocus = true, .child = Text("body")})})})));
  t.pump();
  EXPECT_EQ(t.sendKey(LogicalKey::del), KeyEventResult::handled);
  EXPECT_EQ(outer, 1);
}

TEST(Shortcuts, KeysAFocusedTextFieldUsesStayWithIt) {
  WidgetTester t;
  std::vector<std::string> done;
  auto field = FocusNode::create();
  auto button = FocusNode::create();
  auto record = [&](std::string what) {
    // The generic parameter lets one helper serve both intents.
    return [&done, what](const auto&) { done.push_back(what); };
  };
  t.pumpWidget(InApp(Actions(
      {.actions = {onIntent<DeleteIntent>(record("delete")), onIntent<SaveIntent>(record("save"))},
       .child = Shortcuts(
           {.shortcuts =
                {shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::backspace}),
                 shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::keyD}),
                 shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::keyX, .control = true}),
                 shortcut<DeleteIntent>(SingleActivator{.key = LogicalKey::arrowLeft}),
                 shortcut<SaveIntent>(SingleActivator{.key = LogicalKey::keyS, .control = true}),
                 shortcut<SaveIntent>(SingleActivator{.key = LogicalKey::escape})},
            .child = Column({.children = {TextField({.focusNode = field}),
                                          Focus({.focusNode = button, .child = Text("b")})}})})})));
  struct Case {
    KeyEvent key;
    const char* inField;  // what the key does while the field has focus (nullptr: nothing)
    const char* elsewhere;
  };
  // Backspace, a typed letter, cut and an arrow are things a field does itself, so it keeps them
  // from the shortcuts above. Ctrl+S and Escape mean nothing to it and go on. Nothing has been
  // typed when the first backspace arrives: the field keeps the key even with no text to remove.
  const Case cases[] = {
      {down(LogicalKey::backspace), nullptr, "delete"},
      {down(LogicalKey::keyD, "d"), nullptr, "delete"},
      {down(LogicalKey::keyX, {}, true), nullptr, "delete"},
      {down(LogicalKey::arrowLeft), nullptr, "delete"},
      {down(LogicalKey::keyS, {}, true), "save", "save"},
      {down(LogicalKey::escape), "save", "save"},
  };
  for (const auto& c : cases) {
    for (bool inField : {true, false}) {
      (inField ? field : button)->requestFocus();
      t.pump();
      // Cleared after the focus has moved, so that this key's effect alone is compared.
      done.clear();
      t.sendKeyEvent(c.key);
      const char* expected = inField ? c.inField : c.elsewhere;
      EXPECT_EQ(done, expected ? std::vector<std::string>{expected} : std::vector<std::string>{})
          << "key " << std::uint32_t(c.key.key) << (inField ? " in the field" : " elsewhere");
    }
  }
}

TEST(Semantics, NameAControlThatShowsNoTextAndAreFoundByThatName) {
  WidgetTester t;
  int deletes = 0;
  t.pumpWidget(InApp(Row({.children = {
                              Semantics({.semantics = {.label = "Delete step", .button = true},
                                         .child = IconButton({.onPressed = [&] { ++deletes; },
                                                              .child = Icon(Icons::delete_)})}),
                              Text("Inspect"),
                          }})));
  // The finder goes through the label to the icon inside, so the tap lands on the button that the
  // label names.
  t.tap(find::descendant(find::bySemanticsLabel("Delete step"), find::byKind("Icon")));
  EXPECT_EQ(deletes, 1);
  // A name has to be given by Semantics; text that a widget merely shows does not count as one.
  EXPECT_TRUE(findAll(t.root(), find::bySemanticsLabel("Inspect")).empty());
  auto icons = findAll(t.root(), find::byKind("Icon"));
  ASSERT_EQ(icons.size(), 1u);
  // The icon has no label of its own and takes that of the Semantics around it. The text beside it
  // has none around it and gives the empty string.
  EXPECT_EQ(semanticsLabelOf(*icons[0]), "Delete step");
  EXPECT_EQ(semanticsLabelOf(*findAll(t.root(), find::text("Inspect"))[0]), "");
}

}  // namespace
}  // namespace ui
