// The permission groups screen headless over groups held in memory: the cards, a load that fails
// and is retried, the "New group" dialog, the industry templates, the editor with its templates,
// switches and levels, and what a user who may not change groups sees.
#include "app/admin/permission_groups_screen.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/identity/permission_group_templates.h"
#include "app/services/identity/role_access_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using A = AppArea;
using L = AreaAccessLevel;
using Levels = PermissionGroupsActions::Levels;

// The arguments of one create call, in the order the callback receives them.
struct Created {
  std::optional<Levels> levels;
  std::optional<PermissionCapabilities> capabilities;
  std::optional<std::string> description;
  std::string name;
};

// Replaces all five actions with versions that work on the fixture's own fields. A test sets a
// field to choose what the next call does, then reads the recorded calls. Sign-in and groups still
// go through the real singletons, because canChangeGroups reads them there.
class PermissionGroupsScreenTest : public ::testing::Test {
 protected:
  // An owner may change groups, so the write actions are present unless a test signs in as someone
  // else.
  void SetUp() override { signInAs("owner"); }
  // Both services outlive a single test, so the organization and groups set here would otherwise
  // still be there for the next one.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
  }

  static void signInAs(std::string role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }

  // The lambdas capture the fixture, so a later change to one of its fields reaches a screen that
  // is already open.
  PermissionGroupsActions actions() {
    return {
        .list = [this]() -> base::Future<std::vector<PermissionGroup>> {
          // Counted before anything can fail, so loads_ is the number of attempts and not of
          // successes.
          ++loads_;
          // An open completer takes precedence over both the error and groups_.
          if (pending_) return pending_->future();
          // This lambda is not a coroutine, so the exception leaves the call itself and not a
          // future. _load makes the call inside its try block and shows the error all the same.
          if (listError_) throw std::runtime_error(*listError_);
          return base::Future<std::vector<PermissionGroup>>::ready(groups_);
        },
        .create = [this](std::optional<Levels> levels,
                         std::optional<PermissionCapabilities> capabilities,
                         std::optional<std::string> description,
                         std::string name) -> base::Future<std::optional<PermissionGroup>> {
          // Recorded before the error is thrown, so a refused call is in created_ as well.
          created_.push_back({levels, capabilities, description, name});
          if (createError_) throw std::runtime_error(*createError_);
          co_return PermissionGroup{.id = "new", .name = name};
        },
        .update = [this](PermissionGroup g) -> base::Future<void> {
          // Here the throw comes first, so updated_ holds successful writes only. The failed save
          // test relies on that.
          if (updateError_) throw std::runtime_error(*updateError_);
          updated_.push_back(g);
          co_return;
        },
        .addIndustryTemplates = [this](std::string org) -> base::Future<int> {
          EXPECT_EQ(org, "org-1");
          if (createError_) throw std::runtime_error(*createError_);
          // Hands out the missing number once: the first call returns 5, the second 0.
          int added = industryMissing_;
          industryMissing_ = 0;
          co_return added;
        },
        .reloadCurrentUser = [this]() -> base::Future<void> {
          // The user's rights are read again only after the row was written.
          reloadsAfterUpdate_.push_back(updated_.size());
          co_return;
        },
    };
  }

  // Settling lets the first load finish, so the tests begin with cards, the empty text or the
  // error on the page.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<PermissionGroupsScreen>(actions())}));
    t.pumpAndSettle();
  }
  // Taps the tile inside the card, because the tile and not the card has the tap handler. The list
  // must be showing.
  void openEditor(WidgetTester& t, const std::string& id) {
    t.tap(find::descendant(find::byKey(ValueKey("group-" + id)), find::byKind("ListTile")));
    t.pumpAndSettle();
  }

  // Joins the texts of all bars on the page and returns "" when there is none, so one comparison
  // covers both the message and its absence.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // The editor keys each capability row by its title, so the words on the page are enough to find
  // the switch.
  static bool switchOn(WidgetTester& t, const char* title) {
    return *t.props<ToggleProps>(
                 find::descendant(find::byKey(ValueKey(title)), find::byKind("Toggle")))
                .value;
  }
  // The one chosen segment of the area's selector.
  static std::string level(WidgetTester& t, A area) {
    // Joining every selected segment exposes a broken selector: two chosen at once would give
    // "view+edit" and none at all "", and neither equals a level's name.
    std::string chosen;
    for (const char* value : {"none", "view", "edit"}) {
      const bool on =
          t.props<ChipPrimitiveProps>(
               find::descendant(find::byKey(ValueKey(areaKey(area))), find::byKey(ValueKey(value))))
              .selected;
      if (on) chosen += (chosen.empty() ? "" : "+") + std::string(value);
    }
    return chosen;
  }
  static std::string areaKey(A area) { return "level-" + std::string(appAreaName(area)); }
  static void choose(WidgetTester& t, A area, const char* value) {
    // Looks inside the area's row first, since a segment's key such as "edit" occurs once in every
    // area.
    Finder segment = find::descendant(find::byKey(ValueKey(areaKey(area))), find::byKey(ValueKey(value)));
    t.ensureVisible(segment);  // the editor scrolls
    t.tap(segment);
  }
  static std::string fieldText(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }

  // Three different cards: g1 has a description, three levels and the assign switch, g2 has an
  // empty description and no levels, g3 is a system template with one level.
  std::vector<PermissionGroup> groups_ = {
      {.id = "g1",
       .organizationId = "org-1",
       .name = "Dispatch desk",
       .description = "Runs the board",
       .baseRole = "member",
       .levels = {{A::dispatch, L::edit}, {A::navJobs, L::view}, {A::navClients, L::edit}},
       .capabilities = {.assignPermissionGroups = true}},
      {.id = "g2", .organizationId = "org-1", .name = "Nobody", .description = ""},
      {.id = "g3",
       .organizationId = "org-1",
       .name = "Mobile Mechanic",
       .description = "Works out of the van",
       .levels = {{A::navToday, L::edit}},
       .isSystem = true,
       .templateKey = "mobile_mechanic"},
  };
  // Unset means the call succeeds. createError_ serves both create and addIndustryTemplates.
  std::optional<std::string> listError_, createError_, updateError_;
  // While set, each load gets this completer's future, which lets a test hold the page in its
  // loading state.
  std::optional<base::Completer<std::vector<PermissionGroup>>> pending_;
  int loads_ = 0;
  int industryMissing_ = 5;
  std::vector<Created> created_;
  std::vector<PermissionGroup> updated_;
  // The size of updated_ at each rights reload. A reload made too early would show up as a 0.
  std::vector<std::size_t> reloadsAfterUpdate_;
};

TEST_F(PermissionGroupsScreenTest, CardsShowNameAreaCountAssignAndSystemMarks) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Permission groups")));
  // The three levels of "Dispatch desk" are edit, view and edit, and each counts as one area
  // whatever its strength.
  struct Case {
    const char* title;
    const char* subtitle;
  } cases[] = {
      {"Dispatch desk", "Runs the board · 3 areas · can assign users"},
      // An empty description is left out; no area granted counts 0.
      {"Nobody", "0 areas · view only"},
      {"Mobile Mechanic", "Works out of the van · 1 areas · view only · System template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(t.exists(find::descendant(find::byKind("ListTile"), find::text(c.title))));
    EXPECT_TRUE(t.exists(find::text(c.subtitle)));
  }
  EXPECT_FALSE(t.exists(find::text("No groups yet.")));
}

TEST_F(PermissionGroupsScreenTest, EmptyPendingAndFailedLoads) {
  {
    // Each block builds its own tester, so the screen starts anew and runs its first load with the
    // fields as set just before.
    groups_.clear();
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text("No groups yet.")));
  }
  {
    // Must be set before the widget is pumped, because initState starts the first load straight
    // away.
    pending_.emplace();
    WidgetTester t;
    t.pumpWidget(App({.home = make<PermissionGroupsScreen>(actions())}));
    // A single pump, because the load is still open and the spinner is what the next line looks
    // for.
    t.pump();
    EXPECT_TRUE(t.exists(find::byKind("Progress")));
    pending_->complete({});
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(find::byKind("Progress")));
    EXPECT_TRUE(t.exists(find::text("No groups yet.")));
    // Without the reset the loads below would go on using this completer and never reach
    // listError_ or groups_.
    pending_.reset();
  }
  // A failed load stops the spinner and offers Retry, which loads again.
  groups_ = {{.id = "g1", .name = "Office"}};
  listError_ = "connection refused";
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::text("Could not load permission groups")));
  EXPECT_TRUE(t.exists(find::text("connection refused")));
  // Cleared before the tap, so that Retry calls the same list function and this time gets the
  // groups.
  listError_.reset();
  t.tap(find::byKey(ValueKey("retry")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Could not load permission groups")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("group-g1"))));
}

TEST_F(PermissionGroupsScreenTest, NewGroupDialogCreatesOnlyWithANameAndFillsFromTheTemplate) {
  WidgetTester t;
  open(t);
  const auto* fieldTech = PermissionGroupTemplates::byKey("field_technician");
  const auto* salon = PermissionGroupTemplates::byKey("hair_salon_stylist");
  // The cases below read descriptions through these pointers, so a missing template has to end the
  // test here.
  ASSERT_TRUE(fieldTech && salon);

  // Each case is one visit to the dialog: what is typed, how it is closed, and what create should
  // receive, if it is called at all.
  struct Case {
    const char* what;
    const char* name;
    const char* description;
    const char* templateName;  // null: keep the preselected one
    const char* close;         // "create", "cancel" or "barrier"
    bool creates;
    std::string wantName, wantDescription;
    const PermissionGroupTemplate* wantTemplate;
  } cases[] = {
      {"only spaces", "   ", "", nullptr, "create", false, "", "", nullptr},
      {"cancel", "Crew", "", nullptr, "cancel", false, "", "", nullptr},
      {"dismissed", "Crew", "", nullptr, "barrier", false, "", "", nullptr},
      {"template description", "  Crew  ", "  ", nullptr, "create", true, "Crew",
       fieldTech->description, fieldTech},
      {"typed description", "Crew", " Days only ", nullptr, "create", true, "Crew", "Days only",
       fieldTech},
      {"other template", "Salon", "", "Hair Salon Stylist", "create", true, "Salon",
       salon->description, salon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one open screen, so the record is emptied and the load count taken again for
    // each.
    created_.clear();
    const int loadsBefore = loads_;
    t.tap(find::byKey(ValueKey("new-group")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("New permission group")));
    // Checked at every opening, since the choice made in one dialog must not carry over into the
    // next.
    EXPECT_EQ(t.props<DropdownProps>(find::byKind("Dropdown")).value, "field_technician");
    t.enterText(find::byKey(ValueKey("new-group-name")), c.name);
    t.enterText(find::byKey(ValueKey("new-group-description")), c.description);
    if (c.templateName) {
      t.tap(find::byKey(ValueKey("new-group-template")));
      t.pumpAndSettle();
      t.tap(find::text(c.templateName).last());
      t.pumpAndSettle();
    }
    if (std::string(c.close) == "barrier")
      t.tapBarrier();
    else
      t.tap(find::byKey(ValueKey(std::string("new-group-") + c.close)));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(find::text("New permission group")));
    // No bar appears in any case. A blank name closes the dialog as quietly as Cancel does.
    EXPECT_EQ(snackText(t), "");
    if (!c.creates) {
      EXPECT_TRUE(created_.empty());
      // When nothing was created the list is not read again.
      EXPECT_EQ(loads_, loadsBefore);
      continue;
    }
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_EQ(created_[0].name, c.wantName);
    // In the "template description" case the typed two spaces trim to nothing, so the template's
    // own text is expected.
    EXPECT_EQ(created_[0].description, c.wantDescription);
    // Compared with the full result of buildLevels, which shows that the screen passes the
    // template's levels on unchanged.
    EXPECT_EQ(created_[0].levels, c.wantTemplate->buildLevels());
    EXPECT_EQ(created_[0].capabilities, c.wantTemplate->capabilities);
    EXPECT_EQ(loads_, loadsBefore + 1);
  }
}

TEST_F(PermissionGroupsScreenTest, IndustryTemplatesReportWhatWasAdded) {
  WidgetTester t;
  open(t);
  // The order matters: the fixture has 5 templates to give, so the first tap reports 5 and the
  // second finds none left.
  for (const char* want :
       {"Added 5 industry template(s).", "All industry templates are already present."}) {
    const int loadsBefore = loads_;
    t.tap(find::byKey(ValueKey("add-industry-templates")));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), want);
    // The list is read again after both taps, even the one that added nothing.
    EXPECT_EQ(loads_, loadsBefore + 1);
    t.pump(std::chrono::seconds(10));  // the bar goes
    t.pumpAndSettle();
  }
}

TEST_F(PermissionGroupsScreenTest, RefusedWritesShowInABarAndTheListStays) {
  // One refusal for both write actions. Only the words in front of the error tell the two messages
  // apart.
  createError_ = "Only admins can change permission groups.";
  WidgetTester t;
  open(t);
  // Taken after the first load, so any further load caused by a refused write would show as a
  // difference.
  const int loadsBefore = loads_;
  t.tap(find::byKey(ValueKey("new-group")));
  t.pumpAndSettle();
  t.enterText(find::byKey(ValueKey("new-group-name")), "Crew");
  t.tap(find::byKey(ValueKey("new-group-create")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Could not create the group: Only admins can change permission groups.");
  // Lets the first bar expire. snackText joins all bars, so one left over would spoil the next
  // comparison.
  t.pump(std::chrono::seconds(10));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("add-industry-templates")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t),
            "Could not add industry templates: Only admins can change permission groups.");
  EXPECT_EQ(loads_, loadsBefore);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("group-g1"))));
}

// Opens g1 and compares the page with the fixture's data, then checks the order of the area rows.
TEST_F(PermissionGroupsScreenTest, EditorStartsFromTheGroupAndListsAreasByLabel) {
  WidgetTester t;
  open(t);
  openEditor(t, "g1");
  EXPECT_EQ(fieldText(t, "editor-name"), "Dispatch desk");
  EXPECT_EQ(fieldText(t, "editor-description"), "Runs the board");
  EXPECT_TRUE(switchOn(t, "Assign users to groups"));
  EXPECT_FALSE(switchOn(t, "Manage permission groups"));
  EXPECT_EQ(level(t, A::dispatch), "edit");
  EXPECT_EQ(level(t, A::navJobs), "view");
  EXPECT_EQ(level(t, A::financeQbo), "none");  // absent from the group
  EXPECT_TRUE(
      t.exists(find::text("None = hidden · View = read-only · Edit = full access. View on "
                          "Clients, Jobs, or Parts lets people open records but not "
                          "change them.")));

  // Rows come by label in character-code order.
  std::vector<std::string> labels;
  // Keeps only the texts that equal an area's label, in the order they are found, which leaves out
  // headings, segments and the rest of the page.
  for (Element* e : t.findAll(find::byKind("Text"))) {
    const std::string& text = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    for (AppArea area : allAppAreas())
      if (text == appAreaLabel(area)) labels.push_back(text);
  }
  // Position of the label's first occurrence, or the size of the list when it is not there.
  auto at = [&](const char* label) {
    return std::find(labels.begin(), labels.end(), label) - labels.begin();
  };
  // 'S' is 83 and 'a' is 97, so "CSV import" precedes "Call job contacts". A comparison that
  // ignored case would turn this pair round.
  EXPECT_LT(at("CSV import"), at("Call job contacts"));
  EXPECT_LT(at("SMS settings"), at("Settings"));
  EXPECT_LT(at("Branding & parts markup"), at("CSV import"));
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
}

// Applies four presets one after the other to the same open editor, so each check also shows what
// the preset before it left behind.
TEST_F(PermissionGroupsScreenTest, TemplatesAndRoleDefaultsChangeWhatTheySay) {
  WidgetTester t;
  open(t);
  openEditor(t, "g1");
  const auto* mechanic = PermissionGroupTemplates::byKey("shop_mechanic");
  t.ensureVisible(find::byKey(ValueKey("template-shop_mechanic")));
  t.tap(find::byKey(ValueKey("template-shop_mechanic")));
  t.pumpAndSettle();
  EXPECT_EQ(fieldText(t, "editor-name"), "Dispatch desk");  // the name stays
  EXPECT_EQ(fieldText(t, "editor-description"), mechanic->description);
  // The lookup with at below needs every area in this map and throws if one is missing.
  const Levels mechanicLevels = mechanic->levels();
  for (AppArea area : allAppAreas())
    EXPECT_EQ(level(t, area), areaAccessLevelValue(mechanicLevels.at(area))) << appAreaName(area);
  EXPECT_EQ(switchOn(t, "Assign users to groups"), mechanic->capabilities.assignPermissionGroups);

  // "Office" changes only the levels.
  t.ensureVisible(find::byKey(ValueKey("general-office")));
  t.tap(find::byKey(ValueKey("general-office")));
  t.pumpAndSettle();
  // A role's defaults may leave areas out. Those are expected as none, just as the editor fills
  // them in.
  const auto member = RoleAccessService::defaultLevelsForRole("member");
  for (AppArea area : allAppAreas()) {
    auto it = member.find(area);
    EXPECT_EQ(level(t, area), areaAccessLevelValue(it == member.end() ? L::none : it->second))
        << appAreaName(area);
  }
  // Still the mechanic's text and switch from the step before, which shows that a role preset
  // leaves both alone.
  EXPECT_EQ(fieldText(t, "editor-description"), mechanic->description);
  EXPECT_EQ(switchOn(t, "Assign users to groups"), mechanic->capabilities.assignPermissionGroups);

  t.ensureVisible(find::byKey(ValueKey("general-field-technician")));
  t.tap(find::byKey(ValueKey("general-field-technician")));
  t.pumpAndSettle();
  EXPECT_EQ(level(t, A::navJobs), "view");
  EXPECT_EQ(level(t, A::navDashboard), "none");

  // HR sits among the general chips but is a template, so unlike the two before it the description
  // changes too.
  const auto* hr = PermissionGroupTemplates::byKey("hr");
  t.ensureVisible(find::byKey(ValueKey("general-hr")));
  t.tap(find::byKey(ValueKey("general-hr")));
  t.pumpAndSettle();
  EXPECT_EQ(fieldText(t, "editor-description"), hr->description);
  EXPECT_EQ(level(t, A::financeInvoices),
            areaAccessLevelValue(hr->levels().at(A::financeInvoices)));
}

// Edits some values, leaves others alone and checks both kinds in the one group that was written.
TEST_F(PermissionGroupsScreenTest, SavingWritesTheWorkingCopyThenReloadsAndCloses) {
  WidgetTester t;
  open(t);
  openEditor(t, "g1");
  // The outer spaces serve two checks: the title shows them as typed, while the saved name is
  // "Dispatch".
  t.enterText(find::byKey(ValueKey("editor-name")), "  Dispatch  ");
  // The title follows the field.
  EXPECT_TRUE(t.exists(find::descendant(find::byKind("AppBar"), find::text("  Dispatch  "))));
  t.enterText(find::byKey(ValueKey("editor-description")), "   ");  // cleared: keep the stored one
  // Taps the row and not the switch. The group starts without this capability, so one tap turns it
  // on.
  t.tap(find::byKey(ValueKey("Manage permission groups")));
  // One level goes up from view to edit and one down from edit to none; navClients is not touched
  // and has to stay at edit.
  choose(t, A::navJobs, "edit");
  choose(t, A::dispatch, "none");
  const int loadsBefore = loads_;
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();

  ASSERT_EQ(updated_.size(), 1u);
  const PermissionGroup& saved = updated_[0];
  // The editor has no field for the id, organization or base role, so these show that the saved
  // group was built from the stored one.
  EXPECT_EQ(saved.id, "g1");
  EXPECT_EQ(saved.organizationId, "org-1");
  EXPECT_EQ(saved.baseRole, "member");
  EXPECT_EQ(saved.name, "Dispatch");
  EXPECT_EQ(saved.description, "Runs the board");
  EXPECT_TRUE(saved.capabilities.managePermissionGroups);
  EXPECT_TRUE(saved.capabilities.assignPermissionGroups);
  EXPECT_EQ(saved.levelFor(A::navJobs), L::edit);
  EXPECT_EQ(saved.levelFor(A::dispatch), L::none);
  EXPECT_EQ(saved.levelFor(A::navClients), L::edit);
  // Exactly one reload, made when one update had been recorded. A reload before the write would
  // give 0 here.
  EXPECT_EQ(reloadsAfterUpdate_, std::vector<std::size_t>{1});
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("editor-name"))));  // closed
  // One more load, started by the editor's onSaved callback.
  EXPECT_EQ(loads_, loadsBefore + 1);
}

// Two ways a save can stop, one before the write and one during it. The page must stay open in
// both.
TEST_F(PermissionGroupsScreenTest, AnEmptyNameOrAFailedSaveKeepsTheEditorOpen) {
  WidgetTester t;
  open(t);
  openEditor(t, "g1");
  t.enterText(find::byKey(ValueKey("editor-name")), "   ");
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();
  // The name is checked before update is called, so the spaces never reach the action.
  EXPECT_TRUE(updated_.empty());
  EXPECT_EQ(snackText(t), "Group name is required.");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("editor-save"))));

  t.pump(std::chrono::seconds(10));
  t.pumpAndSettle();
  updateError_ = "Only admins can change permission groups.";
  t.enterText(find::byKey(ValueKey("editor-name")), "Dispatch");
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Could not save the group: Only admins can change permission groups.");
  // The write threw, so the rights reload after it was not reached.
  EXPECT_TRUE(reloadsAfterUpdate_.empty());
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("editor-save"))));  // open, and Save is back
  EXPECT_EQ(fieldText(t, "editor-name"), "Dispatch");
}

// Signs in as different people and compares which buttons exist. The list and the editor open for
// all of them.
TEST_F(PermissionGroupsScreenTest, OnlyThoseWhoMayChangeGroupsGetTheWriteActions) {
  // The owner and admin roles are enough by themselves, even in a group without the switch. A
  // member needs managePermissionGroups; being allowed to assign users is not enough.
  struct Case {
    const char* who;
    const char* role;
    std::optional<PermissionCapabilities> group;  // none: no group, the role decides
    bool writes;
  } cases[] = {
      {"owner", "owner", std::nullopt, true},
      {"admin", "admin", std::nullopt, true},
      {"admin in a group without the switch", "admin", PermissionCapabilities{}, true},
      {"member", "member", std::nullopt, false},
      {"viewer in a group", "member", PermissionCapabilities{.assignPermissionGroups = true},
       false},
      {"member whose group manages groups", "member",
       PermissionCapabilities{.managePermissionGroups = true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    signInAs(c.role);
    // The group must be in place before the screen opens, because the build reads canChangeGroups.
    if (c.group) {
      PermissionGroup g{
          .id = "mine", .levels = {{A::permissionGroups, L::view}}, .capabilities = *c.group};
      PermissionGroupService::instance().setGroups({g}, g);
    } else {
      // The service keeps its groups from one case to the next, so a case without a group has to
      // remove the previous one.
      PermissionGroupService::instance().clear();
    }
    WidgetTester t;
    open(t);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("new-group"))), c.writes);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("add-industry-templates"))), c.writes);
    // Opening the editor needs no right to change groups; only the Save button depends on it.
    openEditor(t, "g1");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("editor-name"))));
    EXPECT_EQ(t.exists(find::byKey(ValueKey("editor-save"))), c.writes);
  }
}

}  // namespace
}  // namespace app
