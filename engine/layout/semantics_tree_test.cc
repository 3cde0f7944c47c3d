// The tree a screen reader is given, derived headless from real widget trees: which nodes come
// out, their roles, names and states, what merges into one node, and the actions they take.
#include "engine/layout/semantics_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/default_tab_controller.h"
#include "engine/core/focus.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/semantics.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/data_table.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace ui {
namespace {

// One line a node: its role, name, value and the states that are on, indented by depth.
void dump(const SemanticsNode& n, int depth, std::vector<std::string>& out) {
  // Two spaces a level, so the indentation in an expected line also checks whose child the node
  // is. The parts follow a fixed order, and expected strings have to keep it: name, value,
  // description, checked, expanded, then the plain states, with "press" last.
  std::string line(std::size_t(depth) * 2, ' ');
  line += semanticsRoleName(n.role);
  if (!n.name.empty()) line += " \"" + n.name + "\"";
  if (!n.value.empty()) line += " =" + n.value;
  if (!n.description.empty()) line += " (" + n.description + ")";
  // An unset state prints nothing, while a set one prints either way. "unchecked" therefore means
  // a checkable node that is off, not a node without the state.
  if (n.checked) line += *n.checked ? " checked" : " unchecked";
  if (n.expanded) line += *n.expanded ? " expanded" : " collapsed";
  if (n.focused) line += " focused";
  if (n.selected) line += " selected";
  if (!n.enabled) line += " disabled";
  if (n.editable) line += " editable";
  if (n.pressable) line += " press";
  out.push_back(line);
  // Parents come before their children and siblings keep their order, which is what expectInOrder
  // relies on.
  for (const auto& c : n.children) dump(c, depth + 1, out);
}

// Leaves out the root group, so its children start at the margin. The tree is built anew on each
// call and shows the state after the last pump.
std::vector<std::string> linesOf(WidgetTester& t) {
  std::vector<std::string> out;
  SemanticsNode root = semanticsTreeOf(t.binding());
  for (const auto& c : root.children) dump(c, 0, out);
  return out;
}

// Puts the whole tree into a failure message, so a mismatch can be read without running the test
// again.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// The expected lines appear in this order (others may come between them).
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // Only ever moves forward, which is what enforces the order.
  std::size_t at = 0;
  for (const auto& w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    // Lines are compared whole, indentation included. A failed assertion leaves this helper only;
    // the calling test carries on.
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << w << "\nin:\n" << joined(lines);
    // Steps past the match, so a line wanted twice has to appear twice.
    ++at;
  }
}

// An exact match on the whole line. A check that something is absent has to spell out depth and
// states just as dump would print them.
bool has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// One control of each common kind in a column, so the expected lines follow the order of the
// children.
TEST(SemanticsTree, ControlsComeOutWithTheirRolesNamesAndStates) {
  WidgetTester t;
  auto email = TextEditingController::create("ann@example.com");
  auto password = TextEditingController::create("secret");
  t.pumpWidget(InApp(Column({.children = {
      Semantics({.semantics = {.header = true}, .child = Text("Sign in to Baltrune")}),
      TextField({.controller = email, .decoration = {.labelText = "Email"}}),
      TextField({.controller = password,
                 .decoration = {.labelText = "Password", .helperText = "At least 6 characters"},
                 .obscureText = true}),
      Checkbox({.value = true, .onChanged = [](std::optional<bool>) {}}),
      Switch({.value = false, .onChanged = [](bool) {}}),
      Radio({.value = 1, .selected = true, .onSelected = [] {}}),
      FilledButton({.onPressed = [] {}, .child = Text("Sign in")}),
      IconButton({.onPressed = [] {}, .tooltip = "Delete", .child = Icon(Icons::delete_)}),
      // A menu button that is an icon alone is named by its tip, else as the engine's "More".
      PopupMenuButton({.itemBuilder = [](BuildContext&) { return std::vector<PopupMenuItem>{}; },
                       .tooltip = "Phase actions"}),
      PopupMenuButton({.itemBuilder = [](BuildContext&) { return std::vector<PopupMenuItem>{}; },
                       .icon = Icon(Icons::more_vert)}),
      TextButton({.child = Text("Forgot password?")}),
      RichText({.children = {{.text = "Read the "}, {.text = "terms", .onTap = [] {}}}}),
  }})));
  // The password shows six bullets for "secret" and has its helper text as description. "Forgot
  // password?" has no onPressed, so it is disabled and offers no press. In the last text only the
  // second span has a tap, so one link hangs below a label that holds the whole sentence. The
  // checkbox, switch and radio have no label near them and come out unnamed.
  expectInOrder(linesOf(t), {
      "heading \"Sign in to Baltrune\"",
      "textField \"Email\" =ann@example.com editable",
      "passwordField \"Password\" =\u2022\u2022\u2022\u2022\u2022\u2022 (At least 6 characters) "
      "editable",
      "checkBox checked press",
      "toggle unchecked press",
      "radio checked press",
      "button \"Sign in\" press",
      "button \"Delete\" press",
      "button \"Phase actions\" press",
      "button \"More\" press",
      "button \"Forgot password?\" disabled",
      "label \"Read the terms\"",
      "  link \"terms\" press",
  });
  // Every node has the place the layout gave it.
  SemanticsNode root = semanticsTreeOf(t.binding());
  // Points into `root`, which has to stay alive for the checks below.
  const SemanticsNode* button = root.find(SemanticsRole::button, "Sign in");
  ASSERT_NE(button, nullptr);
  EXPECT_GT(button->rect.width, 0);
  EXPECT_GT(button->rect.height, 0);
  // Checks the centre of the button against the 1280 by 720 test window, which shows that the
  // rectangle is in window coordinates and not relative to the column.
  EXPECT_TRUE((Rect{0, 0, 1280, 720}).contains(
      {button->rect.left + button->rect.width / 2, button->rect.top + button->rect.height / 2}));
  // Building the tree must leave no errors behind in the framework either.
  EXPECT_TRUE(t.takeErrors().empty());
}

// Covers the ways nodes are joined: a Semantics that is itself the button, one that only names the
// button below it, one that hides its content, and a tile that gathers its texts.
TEST(SemanticsTree, MergedAndExcludedSemantics) {
  WidgetTester t;
  t.pumpWidget(InApp(Column({.children = {
      // A label on a bare gesture area makes it a named button; its icon adds nothing.
      Semantics({.semantics = {.label = "Delete step", .button = true},
                 .child = GestureDetector({.onTap = [] {}, .child = Icon(Icons::delete_)})}),
      // A label around a button names that button, no box of its own.
      Semantics({.semantics = {.label = "Close", .hint = "Closes the sheet"},
                 .child = IconButton({.onPressed = [] {}, .child = Icon(Icons::close)})}),
      // A card read as one thing: nothing below it is seen.
      Semantics({.semantics = {.label = "Job 12, Ann, due today", .excludeSemantics = true},
                 .child = Column({.children = {Text("Job 12"), Text("Ann"),
                                               TextButton({.onPressed = [] {},
                                                           .child = Text("Open")})}})}),
      // A tile's texts are its name; a control in it stays a control.
      ListTile({.title = Text("Notifications"),
                .subtitle = Text("Daily"),
                .trailing = Switch({.value = true, .onChanged = [](bool) {}}),
                .onTap = [] {}}),
      ExpansionTile({.title = Text("Advanced"), .children = {Text("Hidden while closed")}}),
  }})));
  auto lines = linesOf(t);
  // "Delete step" is a button through its Semantics and finds its tap on the gesture area below.
  // "Close" is the icon button's own node with name and hint copied onto it. "Notifications Daily"
  // is the title and subtitle joined by a space, with the switch left as a child because it makes
  // a node rather than a text.
  expectInOrder(lines, {
      "button \"Delete step\" press",
      "button \"Close\" (Closes the sheet) press",
      "group \"Job 12, Ann, due today\"",
      "listItem \"Notifications Daily\" press",
      "  toggle checked press",
      "listItem \"Advanced\" collapsed press",
  });
  for (const char* gone :
       {"label \"Job 12\"", "button \"Open\" press", "label \"Hidden while closed\""})
    EXPECT_FALSE(has(lines, gone)) << gone << "\nin:\n" << joined(lines);

  t.tap(find::text("Advanced"));
  // Lets the opening of the tile run to its end before the tree is read again.
  t.pumpAndSettle();
  // The earlier lines are a snapshot and do not follow the tap, so they are read again.
  lines = linesOf(t);
  EXPECT_TRUE(has(lines, "listItem \"Advanced\" expanded press")) << joined(lines);
  EXPECT_TRUE(has(lines, "label \"Hidden while closed\"")) << joined(lines);
}

// Both pages belong to the tab view, and the tree must hold only the one in sight, before and
// after a switch.
TEST(SemanticsTree, ListsAndTabsShowOnlyTheCurrentPage) {
  WidgetTester t;
  std::vector<Widget> rows;
  // The rows get no onTap, so their expected lines carry no "press"; only "Bo" is built as
  // selected.
  for (const char* name : {"Ann", "Bo"})
    rows.push_back(ListTile({.title = Text(name), .selected = std::string(name) == "Bo"}));
  t.pumpWidget(InApp(DefaultTabController(
      {.length = 2,
       .child = Builder({.builder = [&](BuildContext& c) {
         return Column({.children = {
             TabBar({.controller = DefaultTabController::maybeOf(c),
                     .tabs = {{.text = "Clients"}, {.text = "Jobs"}}}),
             Expanded({.child = TabBarView(
                           {.children = {ListView({.children = rows}), Text("No jobs yet")}})})}});
       }})})));
  auto lines = linesOf(t);
  // Each row is a single listItem line: an item directly inside another item folds into one node,
  // so the tile does not appear below a second entry of the same role.
  expectInOrder(lines, {
      "tabList",
      "  tab \"Clients\" selected press",
      "  tab \"Jobs\" press",
      "list",
      "  listItem \"Ann\"",
      "  listItem \"Bo\" selected",
  });
  // The second page lies beside the view, so the overlap test in visitChildren drops it.
  EXPECT_FALSE(has(lines, "label \"No jobs yet\"")) << joined(lines);

  SemanticsNode root = semanticsTreeOf(t.binding());
  // The key comes from a snapshot, while the press runs on the live tree.
  ASSERT_TRUE(semanticsPress(t.binding(), root.find(SemanticsRole::tab, "Jobs")->key));
  // The pages have to stop moving first: halfway through a slide both overlap the view, and both
  // would be in the tree.
  t.pumpAndSettle();
  lines = linesOf(t);
  EXPECT_TRUE(has(lines, "  tab \"Jobs\" selected press")) << joined(lines);
  EXPECT_TRUE(has(lines, "label \"No jobs yet\"")) << joined(lines);
  EXPECT_FALSE(has(lines, "  listItem \"Ann\"")) << joined(lines);
}

// Three cases where a node's name or value comes from texts drawn inside it: a combo box's choice,
// a table cell's content and a dialog's title.
TEST(SemanticsTree, DialogsComboBoxesAndTableCells) {
  WidgetTester t;
  t.pumpWidget(InApp(Column({.children = {
      DropdownButton({.value = std::string("b"),
                      .items = {{.value = "a", .child = Text("Hourly")},
                                {.value = "b", .child = Text("Fixed price")}},
                      .onChanged = [](std::optional<std::string>) {},
                      .decoration = {.labelText = "Billing"}}),
      SizedBox({.height = 160,
                .child = DataTable({.columns = {{.label = Text("Client")}, {.label = Text("Jobs")}},
                                    .rows = {{.cells = {{.child = Text("Ann")},
                                                        {.child = Text("3")}}}}})}),
      AlertDialog({.title = Text("Delete job?"),
                   .content = Text("This cannot be undone."),
                   .actions = {TextButton({.onPressed = [] {}, .child = Text("Delete")})}}),
  }})));
  auto lines = linesOf(t);
  // The combo box is named by its decoration, and its value is the text of the item whose value is
  // "b". The headings form a row like any other, and the data row is expected two levels deep with
  // its cells at three. The dialog borrows its name from its first label, which is why "Delete
  // job?" is expected twice.
  expectInOrder(lines, {
      "comboBox \"Billing\" =Fixed price press",
      "tableRow",
      "  tableCell \"Client\"",
      "  tableCell \"Jobs\"",
      "    tableRow",
      "      tableCell \"Ann\"",
      "      tableCell \"3\"",
      "dialog \"Delete job?\"",
      "  label \"Delete job?\"",
      "  label \"This cannot be undone.\"",
      "  button \"Delete\" press",
  });
}

// Drives each action through keys and checks the effect on the widgets' own state, not just the
// returned flag.
TEST(SemanticsTree, ActionsReachTheWidgets) {
  WidgetTester t;
  // The callbacks below capture these by reference, so they are declared ahead of the widgets that
  // use them.
  int pressed = 0, terms = 0;
  std::optional<bool> checked = false;
  auto code = TextEditingController::create();
  auto other = TextEditingController::create();
  // Lets the test move the focus to the button later on without pressing it.
  auto sendFocus = FocusNode::create();
  auto build = [&] {
    return InApp(Column({.children = {
        TextField({.controller = code,
                   .decoration = {.labelText = "Code"},
                   .inputFormatters = {formatters::digitsOnly()}}),
        TextField({.controller = other, .decoration = {.labelText = "Note"}, .readOnly = true}),
        Checkbox({.value = checked, .onChanged = [&](std::optional<bool> v) { checked = v; }}),
        FilledButton(
            {.onPressed = [&] { ++pressed; }, .focusNode = sendFocus, .child = Text("Send")}),
        FilledButton({.child = Text("Disabled")}),
        RichText({.children = {{.text = "terms", .onTap = [&] { ++terms; }}}}),
        DropdownButton({.items = {{.value = "l", .child = Text("Large")}},
                        .onChanged = [](std::optional<std::string>) {},
                        .decoration = {.labelText = "Size"}}),
    }}));
  };
  t.pumpWidget(build());
  // A snapshot: keys taken from it keep working across the pumps below as long as their elements
  // live.
  SemanticsNode root = semanticsTreeOf(t.binding());
  // Captures `root` by reference, so after a reassignment it searches the new tree.
  auto key = [&](SemanticsRole role, const std::string& name) {
    const SemanticsNode* n = root.find(role, name);
    EXPECT_NE(n, nullptr) << name;
    // The default key stands in for a missing node, so the test goes on after the failed
    // expectation instead of reading through a null pointer.
    return n ? n->key : SemanticsKey{};
  };

  EXPECT_TRUE(semanticsPress(t.binding(), key(SemanticsRole::button, "Send")));
  EXPECT_EQ(pressed, 1);
  // Built without onPressed, so the button is disabled and the press is refused before any tap is
  // looked for.
  EXPECT_FALSE(semanticsPress(t.binding(), key(SemanticsRole::button, "Disabled")));
  // The only span of its text, so its key has part 0 and the press runs that span's tap.
  EXPECT_TRUE(semanticsPress(t.binding(), key(SemanticsRole::link, "terms")));
  // The drop-down's menu opens from the gesture area around it.
  EXPECT_TRUE(semanticsPress(t.binding(), key(SemanticsRole::comboBox, "Size")));
  t.pumpAndSettle();
  // The item's text exists only if the menu really opened, so this proves the press beyond its
  // return value.
  EXPECT_TRUE(t.exists(find::text("Large")));
  EXPECT_EQ(terms, 1);
  // The checkbox has no label, so the empty name finds it.
  const SemanticsNode* box = root.find(SemanticsRole::checkBox, "");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(semanticsPress(t.binding(), box->key));
  EXPECT_EQ(checked, true);

  // An edit goes through the field's filters, as typing does.
  const SemanticsKey field = key(SemanticsRole::textField, "Code");
  // Five characters with the caret at the end. The digits-only filter takes out "ab", and "123" is
  // left.
  EXPECT_TRUE(semanticsEdit(t.binding(), field, {"12ab3", TextSelection::collapsed(5)}));
  t.pump();
  EXPECT_EQ(code->text(), "123");
  // An assertion rather than an expectation, because the next line reads through the optional.
  ASSERT_TRUE(semanticsTextOf(t.binding(), field));
  EXPECT_EQ(semanticsTextOf(t.binding(), field)->text, "123");
  // A read-only field has a node and a key but takes no edit, and its controller keeps the empty
  // text.
  EXPECT_FALSE(semanticsEdit(t.binding(), key(SemanticsRole::textField, "Note"), {"x", {}}));
  EXPECT_EQ(other->text(), "");

  // Focus moves to the field, and the tree says so.
  EXPECT_TRUE(semanticsFocus(t.binding(), field));
  // The tree takes a field's focus from its built properties, so a frame has to run before it can
  // show.
  t.pump();
  root = semanticsTreeOf(t.binding());
  ASSERT_NE(root.find(SemanticsRole::textField, "Code"), nullptr);
  EXPECT_TRUE(root.find(SemanticsRole::textField, "Code")->focused);
  EXPECT_FALSE(root.find(SemanticsRole::button, "Send")->focused);
  // A button takes it from the focus tree.
  sendFocus->requestFocus();
  // This time no field reports the focus, so the mark comes from the focus node's element and
  // lands on the button's node around it or below it.
  t.pump();
  root = semanticsTreeOf(t.binding());
  EXPECT_TRUE(root.find(SemanticsRole::button, "Send")->focused);
  EXPECT_FALSE(root.find(SemanticsRole::textField, "Code")->focused);
  // The page's scope holding it (its node went) names no control.
  FocusScope::of(*sendFocus->context())->requestFocus();
  t.pump();
  root = semanticsTreeOf(t.binding());
  // The focus manager still has a primary focus here, but it is a scope, so nothing is marked;
  // without that test the search could settle on the first control inside the page.
  EXPECT_FALSE(root.find(SemanticsRole::button, "Send")->focused);
  EXPECT_FALSE(root.find(SemanticsRole::textField, "Code")->focused);

  // A node whose widget is gone takes no action.
  t.pumpWidget(InApp(Text("empty")));
  EXPECT_FALSE(semanticsPress(t.binding(), field));
  EXPECT_FALSE(semanticsEdit(t.binding(), field, {"1", {}}));
  EXPECT_TRUE(t.takeErrors().empty());
}

// Checks the box the bar occupies as well as its content, since that box is what takes presses
// over the page.
TEST(SemanticsTree, ASnackBarIsOneBoxAroundItsMessageAtTheWindowsFoot) {
  WidgetTester t;
  ScaffoldMessengerState* messenger = nullptr;
  t.pumpWidget(InApp(Builder({.builder = [&](BuildContext& c) {
    // Taken during the build, so it is set only once pumpWidget has returned.
    messenger = &ScaffoldMessenger::of(c);
    return Text("Page");
  }})));
  (void)messenger->showSnackBar(SnackBar({.content = Text("Operation added")}));
  // The bar has to reach its resting place before its bottom edge can be compared with the
  // window's.
  t.pumpAndSettle();
  expectInOrder(linesOf(t), {"label \"Page\"", "group", "  label \"Operation added\""});
  SemanticsNode root = semanticsTreeOf(t.binding());
  // The bar lies over the page and comes after it among the root's children, so it is the last
  // one.
  const SemanticsNode& bar = root.children.back();
  ASSERT_EQ(bar.children.size(), 1u);
  // Wider than its text: a press anywhere on it is the bar's.
  EXPECT_GT(bar.rect.width, bar.children.front().rect.width);
  // 720 is the height of the test window: the bar ends exactly at its foot.
  EXPECT_EQ(bar.rect.top + bar.rect.height, 720);
}

// Opens the menu through its button, then tries a disabled item before an enabled one.
TEST(SemanticsTree, AMenuListsItsItemsAndWhichOfThemCanBeChosen) {
  WidgetTester t;
  std::string chosen;
  t.pumpWidget(InApp(PopupMenuButton(
      {.itemBuilder =
           [](BuildContext&) {
             // The trailing false disables "Mark complete". Its row then has no tap, and that is
             // what the tree reports as disabled.
             return std::vector<PopupMenuItem>{{"start", Text("Start phase")},
                                               {"complete", Text("Mark complete"), false}};
           },
       .onSelected = [&](const std::string& v) { chosen = v; }})));
  SemanticsNode root = semanticsTreeOf(t.binding());
  // The button has neither tooltip nor icon here, so it goes by the name "More".
  ASSERT_TRUE(semanticsPress(t.binding(), root.find(SemanticsRole::button, "More")->key));
  t.pumpAndSettle();
  auto lines = linesOf(t);
  expectInOrder(lines, {
      "menu",
      "  menuItem \"Start phase\" press",
      "  menuItem \"Mark complete\" disabled",
  });
  // The menu opened after the first snapshot, so its items are only found in a new one.
  root = semanticsTreeOf(t.binding());
  // The refused press must also leave the menu open, because the next line chooses from the same
  // one.
  EXPECT_FALSE(semanticsPress(t.binding(), root.find(SemanticsRole::menuItem, "Mark complete")->key));
  ASSERT_TRUE(semanticsPress(t.binding(), root.find(SemanticsRole::menuItem, "Start phase")->key));
  t.pumpAndSettle();
  // The callback receives the item's value "start", not its text "Start phase".
  EXPECT_EQ(chosen, "start");
  // A menu has no name, so an empty one finds it while it is open; null shows that choosing an
  // item closed it.
  EXPECT_EQ(semanticsTreeOf(t.binding()).find(SemanticsRole::menu, ""), nullptr);
}

}  // namespace
}  // namespace ui
