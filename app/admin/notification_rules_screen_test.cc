// The notification rules screen headless over rules held in memory: the cards as a manager and as
// a member sees them, the editor's starting values and what it saves, its refusals and failures,
// the test, switch and delete actions, a failed read of the groups, and pictures of the list and
// the editor in both themes.
#include "app/admin/notification_rules_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using List = std::vector<std::string>;

// Only the id, name and event key are set; the other fields keep the defaults of NotificationRule.
// The card test leans on one of them: rule 1 is never given an enabled value, yet its switch is
// expected to be on.
NotificationRule rule(std::string id, std::string name, std::string key) {
  NotificationRule r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.eventKey = std::move(key);
  return r;
}

// The screen talks to coroutines that read and write the members below, so a test can change an
// answer while the screen is open. The lambdas capture the fixture by pointer, which holds because
// each tester is a local of a test body and is gone before the fixture.
class NotificationRulesScreenTest : public ::testing::Test {
 protected:
  NotificationRulesActions actions() {
    return {
        .listRules = [this]() -> base::Future<std::vector<NotificationRule>> {
          // Counts reads of the rules, which lets a test tell an action that reloads the list from
          // one that does not.
          ++loads_;
          co_return rules_;
        },
        .listGroups = [this]() -> base::Future<std::vector<PermissionGroup>> {
          // The error is looked up at each call, so a test that clears it makes the next read
          // succeed. Thrown inside a coroutine, it reaches the screen through the future and not
          // at the call itself.
          if (groupsError_) throw std::runtime_error(*groupsError_);
          co_return groups_;
        },
        .saveRule = [this](NotificationRuleInput in) -> base::Future<std::optional<std::string>> {
          // Recorded before the error is thrown, so a failed save still leaves its input to check.
          // A test that expects a refusal by the editor itself must therefore find saved_ empty.
          saved_.push_back(in);
          if (saveError_) throw std::runtime_error(*saveError_);
          co_return in.id.value_or("new");
        },
        .deleteRule = [this](std::string id) -> base::Future<void> {
          deleted_.push_back(id);
          // The rule really leaves the list in memory, so a later read cannot bring its card back.
          std::erase_if(rules_, [&](const NotificationRule& r) { return r.id == id; });
          co_return;
        },
        .setEnabled = [this](std::string id, bool on) -> base::Future<void> {
          // Notes the request as id and direction, such as "2:on", and leaves rules_ alone, so a
          // reload after the switch still returns the old enabled value.
          switched_.push_back(id + (on ? ":on" : ":off"));
          co_return;
        },
        .testRule = [this](std::string) -> base::Future<int> {
          // The error wins over the count: with a count of 1 and "not allowed" set, the call
          // throws and the 1 is never returned.
          if (testError_) throw std::runtime_error(*testError_);
          co_return testCount_;
        },
        .canManage = [this] { return manager_; },
    };
  }

  // Both themes are supplied and only the mode differs, as in an app that can switch. Settling
  // lets the reads finish, so callers see either the cards or the error, not the loading state.
  void open(WidgetTester& t, Brightness brightness = Brightness::light) {
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = make<NotificationRulesScreen>(actions())}));
    t.pumpAndSettle();
  }
  // Scrolls the target into view first, because a control further down the editor may lie outside
  // the window and could not be hit there. Settling afterwards lets sheets, dialogs and the
  // futures behind the tap complete.
  static void tap(WidgetTester& t, const std::string& key) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.tap(f);
    t.pumpAndSettle();
  }
  // The given text replaces what the field held: typing "  " and then "Sales desk" leaves just
  // "Sales desk".
  static void type(WidgetTester& t, const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.enterText(f, text);
    t.pumpAndSettle();
  }
  static std::string fieldText(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }
  static bool shown(WidgetTester& t, const std::string& key) {
    return t.exists(find::byKey(ValueKey(key)));
  }
  // Looks only below the card of that rule. "Email" stands on the cards of both rule 1 and rule 2,
  // so a search of the whole screen could pass because of the wrong card.
  static bool inCard(WidgetTester& t, const std::string& id, const std::string& text) {
    return t.exists(find::descendant(find::byKey(ValueKey("rule-" + id)), find::text(text)));
  }
  // Moves the clock on until the message has gone, so the next snackBarText() reads the new
  // message and not one still showing.
  static void waitOutSnackBar(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }
  // Three rules for three cases: one with groups, a role and an address, one disabled with an
  // unknown event and no target, and one aimed only at a user.
  void fillRules() {
    auto paid = rule("1", "Paid orders", "show.order_paid");
    // "g-gone" has no entry in groups_, like a group that no longer exists. The edit test checks
    // that saving does not drop it.
    paid.targetPermissionGroupIds = {"g-ship", "g-gone"};
    paid.targetRoles = {"admin"};
    paid.targetEmails = {"yard@example.com"};
    paid.channels = {"in_app", "email"};
    auto odd = rule("2", "Legacy", "legacy.event");
    odd.channels = {"email"};
    odd.enabled = false;
    auto users = rule("3", "Named people", "job.arrived");
    users.targetUserIds = {"u-1"};
    rules_ = {paid, odd, users};
    groups_ = {PermissionGroup{.id = "g-ship", .name = "Shipping"},
               PermissionGroup{.id = "g-eng", .name = "Engineering"}};
  }

  std::vector<NotificationRule> rules_;
  std::vector<PermissionGroup> groups_;
  // An unset value lets the matching call succeed; a set one becomes the text of the exception it
  // throws.
  std::optional<std::string> groupsError_, saveError_, testError_;
  bool manager_ = true;
  int testCount_ = 0, loads_ = 0;
  std::vector<NotificationRuleInput> saved_;
  List deleted_, switched_;
};

TEST_F(NotificationRulesScreenTest, CardsNameTheEventRecipientsAndChannels) {
  fillRules();
  // Each role gets its own tester and so a freshly mounted screen, with manager_ set before it
  // opens.
  for (bool manager : {true, false}) {
    SCOPED_TRACE(manager ? "manager" : "member");
    manager_ = manager;
    WidgetTester t({.size = {900, 1000}});
    open(t);
    EXPECT_TRUE(t.exists(find::text("Notification rules")));
    EXPECT_TRUE(t.exists(find::text(
        "Pick something that happens in Baltrune, then choose who hears about it and how.")));
    EXPECT_TRUE(inCard(t, "1", "When: Online order paid · Show"));
    // "Shipping" proves that the id g-ship was looked up in the loaded groups, since the rule
    // itself holds only the id.
    for (const char* chip : {"Shipping", "Group", "admin", "yard@example.com", "In-app", "Email"})
      EXPECT_TRUE(inCard(t, "1", chip)) << chip;
    EXPECT_FALSE(inCard(t, "1", "No recipients"));
    // A key the catalog lacks shows as it is; a rule with no target at all is flagged.
    EXPECT_TRUE(inCard(t, "2", "When: legacy.event"));
    EXPECT_TRUE(inCard(t, "2", "No recipients"));
    EXPECT_FALSE(inCard(t, "2", "In-app"));
    // Target users get no chip and are no warning.
    EXPECT_FALSE(inCard(t, "3", "No recipients"));
    EXPECT_FALSE(inCard(t, "3", "u-1"));

    // The expected value is the role itself, so one loop checks that the controls are there for a
    // manager and absent for a member.
    for (const char* key : {"rule-enabled-1", "rule-test-1", "rule-edit-1", "rule-delete-1",
                            "notification-rules-new"})
      EXPECT_EQ(shown(t, key), manager) << key;
    // A member has no switch or test button, so reading their properties makes sense only in the
    // manager pass.
    if (manager) {
      // The fallback is the wrong answer in both checks, false where on is expected and true where
      // off is expected, so a switch without a value fails either way.
      EXPECT_TRUE(
          t.props<ToggleProps>(find::byKey(ValueKey("rule-enabled-1"))).value.value_or(false));
      EXPECT_FALSE(
          t.props<ToggleProps>(find::byKey(ValueKey("rule-enabled-2"))).value.value_or(true));
      EXPECT_EQ(t.props<ButtonProps>(find::byKey(ValueKey("rule-test-1"))).tooltip, "Send a test");
    }
  }
}

// rules_ stays empty here. Both roles read the same explanation, and only the button depends on
// the role.
TEST_F(NotificationRulesScreenTest, TheEmptyListOffersTheFirstRuleToManagersOnly) {
  for (bool manager : {true, false}) {
    SCOPED_TRACE(manager ? "manager" : "member");
    manager_ = manager;
    WidgetTester t({.size = {900, 1000}});
    open(t);
    EXPECT_TRUE(t.exists(find::text("No rules yet")));
    EXPECT_TRUE(t.exists(find::text("Nothing in Baltrune is being routed to a group right now.")));
    EXPECT_EQ(t.exists(find::text("Create the first rule")), manager);
  }
}

TEST_F(NotificationRulesScreenTest, ANewRuleStartsOnTheFirstEventAndSavesWhatWasPicked) {
  // With a group but no rules, the screen shows the empty state whose button is tapped below, and
  // the editor has one group chip to offer.
  groups_ = {PermissionGroup{.id = "g-eng", .name = "Engineering"}};
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "notification-rules-create-first");
  EXPECT_TRUE(t.exists(
      find::descendant(find::byKey(ValueKey("rule-editor-title")), find::text("New rule"))));
  EXPECT_TRUE(t.exists(find::text("Show · Configuration submitted")));
  EXPECT_TRUE(t.exists(find::text(
      "A visitor finished configuring a product on your storefront and asked for a quote.")));
  // The tokens belong to the event that is selected at the start, show.configuration_submitted,
  // which the saved eventKey confirms further down.
  EXPECT_TRUE(t.exists(
      find::text("Available tokens: {{reference_code}}, {{machine_name}}, {{customer_name}}, "
                 "{{customer_email}}, {{company_name}}, {{quantity}}, {{total}}")));
  EXPECT_EQ(fieldText(t, "rule-editor-name"), "");

  // Refusals before anything is saved.
  tap(t, "rule-editor-save");
  EXPECT_EQ(t.snackBarText(), "Give the rule a name.");
  waitOutSnackBar(t);
  type(t, "rule-editor-name", "  ");
  // A new rule starts with the in-app channel on, so this tap switches it off and leaves no
  // channel at all.
  tap(t, "rule-editor-in-app");
  // A name is needed here to get past the first refusal and reach the check of the channels.
  type(t, "rule-editor-name", "Sales desk");
  tap(t, "rule-editor-save");
  EXPECT_EQ(t.snackBarText(), "Pick at least one channel.");
  waitOutSnackBar(t);
  EXPECT_TRUE(saved_.empty());

  tap(t, "rule-editor-email");
  tap(t, "rule-editor-group-g-eng");
  tap(t, "rule-editor-role-admin");
  // Tapped twice, the member role is selected and cleared again, which is why only admin is saved.
  tap(t, "rule-editor-role-member");
  tap(t, "rule-editor-role-member");
  // An address without a domain ending is refused under the field and nothing is saved.
  type(t, "rule-editor-emails", " Ops@Example.com, b@x");
  tap(t, "rule-editor-save");
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(shown(t, "rule-editor-title"));
  EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey("rule-editor-emails")),
                                        find::text("Please enter a valid email address."))));
  // The middle entry is a single space. Unlike "b@x" before it, it does not stop the save.
  type(t, "rule-editor-emails", " Ops@Example.com, ,b@x.org");
  // The name typed stays; the suggested texts replace the message.
  type(t, "rule-editor-subject", "mine");
  // The suggestion fills both subject and body, so "mine" is overwritten; the saved body is
  // compared below.
  tap(t, "rule-editor-suggested");
  EXPECT_EQ(fieldText(t, "rule-editor-name"), "Sales desk");
  EXPECT_EQ(fieldText(t, "rule-editor-subject"), "New Show configuration: {{machine_name}}");
  tap(t, "rule-editor-save");

  // An assertion and not an expectation, because the next line indexes saved_ and needs the entry
  // to exist.
  ASSERT_EQ(saved_.size(), 1u);
  const auto& in = saved_[0];
  // No id marks a new rule; an edit sends the id of the rule it started from.
  EXPECT_FALSE(in.id);
  EXPECT_EQ(in.name, "Sales desk");
  EXPECT_EQ(in.eventKey, "show.configuration_submitted");
  EXPECT_EQ(in.channels, List{"email"});
  EXPECT_EQ(in.permissionGroupIds, List{"g-eng"});
  EXPECT_EQ(in.roles, List{"admin"});
  EXPECT_EQ(in.emails, (List{" Ops@Example.com", " ", "b@x.org"}));
  EXPECT_EQ(in.body,
            "{{customer_name}} ({{company_name}}) configured {{machine_name}} "
            "×{{quantity}} for {{total}}.\nReference {{reference_code}}.");
  EXPECT_FALSE(shown(t, "rule-editor-title"));
  EXPECT_EQ(loads_, 2);  // reloaded after the save
}

TEST_F(NotificationRulesScreenTest, AnEditStartsFromTheRuleAndAFailedSaveKeepsTheSheet) {
  fillRules();
  // Must be set before the screen opens, since the read hands over a copy of rules_ as it is at
  // that moment.
  rules_[0].subjectTemplate = "Paid {{reference_code}}";
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "rule-edit-1");
  EXPECT_TRUE(t.exists(find::text("Edit rule")));
  EXPECT_EQ(fieldText(t, "rule-editor-name"), "Paid orders");
  EXPECT_EQ(fieldText(t, "rule-editor-emails"), "yard@example.com");
  EXPECT_EQ(fieldText(t, "rule-editor-subject"), "Paid {{reference_code}}");
  // The rule has no body of its own, and the editor leaves the field empty without filling in the
  // suggested text.
  EXPECT_EQ(fieldText(t, "rule-editor-body"), "");
  EXPECT_TRUE(
      t.props<ChipPrimitiveProps>(find::byKey(ValueKey("rule-editor-group-g-ship"))).selected);
  EXPECT_FALSE(
      t.props<ChipPrimitiveProps>(find::byKey(ValueKey("rule-editor-group-g-eng"))).selected);
  EXPECT_TRUE(
      t.props<ChipPrimitiveProps>(find::byKey(ValueKey("rule-editor-role-admin"))).selected);

  // Set only after the editor is open, so the failure hits the save alone. The sheet must stay
  // with the new name in it, or the user would have to type it again.
  saveError_ = "boom";
  type(t, "rule-editor-name", "Paid and shipped");
  tap(t, "rule-editor-save");
  EXPECT_EQ(t.snackBarText(), "Could not save: boom");
  EXPECT_TRUE(t.exists(find::text("Edit rule")));
  EXPECT_EQ(fieldText(t, "rule-editor-name"), "Paid and shipped");
  EXPECT_TRUE(t.exists(find::text("Save rule")));
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].id, "1");
  // The group no longer loaded stays selected, both channels stay, and the subject goes as shown.
  EXPECT_EQ(saved_[0].permissionGroupIds, (List{"g-ship", "g-gone"}));
  EXPECT_EQ(saved_[0].channels, (List{"in_app", "email"}));
  EXPECT_EQ(saved_[0].body, "");
  waitOutSnackBar(t);

  saveError_.reset();
  tap(t, "rule-editor-cancel");
  EXPECT_FALSE(t.exists(find::text("Edit rule")));
  // Still the one entry from the failed attempt: with the error cleared a save would have gone
  // through, so this shows that cancelling sends nothing.
  EXPECT_EQ(saved_.size(), 1u);
  EXPECT_EQ(loads_, 1);  // a cancelled sheet does not reload
}

TEST_F(NotificationRulesScreenTest, TestSwitchAndDeleteActions) {
  fillRules();
  WidgetTester t({.size = {900, 1000}});
  open(t);
  // The count decides between the first two messages, zero being reported as a rule without a
  // match. In the last case the error hides the count of 1.
  struct Case {
    int count;
    std::optional<std::string> error;
    const char* message;
  } cases[] = {{0, std::nullopt, "No one matched this rule. Check its targets."},
               {3, std::nullopt, "Sent 3 test notification(s)."},
               {1, "not allowed", "Test failed: not allowed"}};
  for (const auto& c : cases) {
    testCount_ = c.count;
    testError_ = c.error;
    tap(t, "rule-test-1");
    EXPECT_EQ(t.snackBarText(), c.message);
    waitOutSnackBar(t);
  }

  // Rule 2 starts disabled, so the tap has to ask for on. The two reads expected below are the one
  // at opening and the one after the switch.
  tap(t, "rule-enabled-2");
  EXPECT_EQ(switched_, List{"2:on"});
  EXPECT_EQ(loads_, 2);

  tap(t, "rule-delete-1");
  EXPECT_TRUE(t.exists(find::text("Delete rule?")));
  EXPECT_TRUE(t.exists(find::text("“Paid orders” will stop notifying anyone.")));
  // Cancelling comes first to show that the delete button alone removes nothing; only the confirm
  // button of the dialog calls deleteRule.
  tap(t, "rule-delete-cancel");
  EXPECT_TRUE(deleted_.empty());
  tap(t, "rule-delete-1");
  tap(t, "rule-delete-confirm");
  EXPECT_EQ(deleted_, List{"1"});
  EXPECT_FALSE(shown(t, "rule-1"));
}

TEST_F(NotificationRulesScreenTest, AFailedGroupReadShowsTheErrorAndARetry) {
  fillRules();
  // Only the groups fail while the rules load normally. Even so the error takes the place of the
  // list, and the button for a new rule is gone with it.
  groupsError_ = "permission denied";
  WidgetTester t({.size = {900, 1000}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Could not load permission groups.\npermission denied")));
  EXPECT_FALSE(shown(t, "notification-rules-new"));
  groupsError_.reset();
  tap(t, "notification-rules-retry");
  // The name comes from the groups, so seeing it proves that the retry read them again and not
  // just the rules.
  EXPECT_TRUE(inCard(t, "1", "Shipping"));
}

// Pictures of the list and of the editor for a rule, both themes, painted by the engine's layout
// for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(NotificationRulesScreenTest, PicturesOfTheListAndTheEditor) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset, because the first character is tested as
  // well as the pointer.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  fillRules();
  rules_[0].subjectTemplate = "Paid order {{reference_code}} — ready to pick";
  rules_[0].bodyTemplate = "{{customer_name}} paid {{total}} for {{items}}.";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    WidgetTester t({.size = {900, 760}});
    open(t, b);
    EXPECT_TRUE(EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(folder + "/notification-rules-" + name + ".png"));
    // Tall enough for the whole editor.
    t.setWindowSize({900, 1300});
    // The new window size has to be laid out before the tap, or the editor would open on the old
    // geometry of 760 in height.
    t.pumpAndSettle();
    tap(t, "rule-edit-1");
    EXPECT_TRUE(EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(folder + "/notification-rule-editor-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
