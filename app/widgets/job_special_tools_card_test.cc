// The job page's special tools card over a scratch local database: what it opens with, what each
// change writes into the job row (the JSON column, the notes block, the assigned resources) and
// what it hands to the backend, with the company tools and the backend calls stood in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/resources/assigned_resource.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_special_tools_card.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Shortens the lookups below, where a widget is found by the string in its key.
Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// Runs the card against a real local table while the four outside services are replaced by
// recorders. The tests read the row for what was stored and the recorders for what was handed on.
class JobSpecialToolsCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(prefs_);
    SupaLoom::reinitialize("anon", "http://127.0.0.1:9");  // nothing listens there
    auto& s = JobSpecialToolsCardServices::overrides();
    // Reads companyTools_ when the card asks for the list, so a test has to fill it before it
    // calls show().
    s.loadCompanyTools = [this] {
      return base::Future<std::vector<CompanyToolChoice>>::ready(companyTools_);
    };
    // Records the full list it is given, not just the added resource, so a test can check that
    // earlier resources are still in it.
    s.syncResources = [this](std::string jobId,
                             std::vector<AssignedResource> list) -> base::Future<void> {
      synced_.push_back(list);
      EXPECT_EQ(jobId, "JOB7");
      co_return;
    };
    // The attempt is recorded before the throw, so waitForPush() also returns for a push that
    // fails.
    s.pushJob = [this](std::string jobId) -> base::Future<void> {
      pushes_.push_back(jobId);
      if (offline_) throw std::runtime_error("offline");
      co_return;
    };
    // The save should ask for a forced, push-only pass; other flags fail the test here, at the
    // call.
    s.requestSync = [this](bool force, bool pushOnly) {
      EXPECT_TRUE(force && pushOnly);
      ++syncRequests_;
    };
  }

  // The overrides are process-wide and their lambdas hold this fixture, so they must be emptied
  // before it is destroyed.
  void TearDown() override {
    JobSpecialToolsCardServices::overrides() = {};
    SupaLoom::dispose();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  // The row starts with synced = 1, so a later 0 can only come from the save. A
  // default-constructed value stands for NULL, which is what {} means in the calls below.
  void job(const sqlite::Value& specialTools, const sqlite::Value& notes,
           const sqlite::Value& resources = {}) {
    db_.db()
        .insert("local_jobs", {{"job_id", "JOB7"},
                               {"title", "Boiler"},
                               {"special_tools", specialTools},
                               {"dispatcher_notes", notes},
                               {"assigned_resources", resources},
                               {"synced", 1}})
        .get();
  }

  // Reads afresh on each call, so a row kept in a variable does not follow later saves. at(0)
  // throws if the job was not inserted.
  sqlite::Row row() {
    return db_.db()
        .rawQuery(
            "SELECT special_tools, dispatcher_notes, assigned_resources, synced FROM local_jobs "
            "WHERE job_id = 'JOB7'")
        .get()
        .at(0);
  }

  // Waits for the picker's key, which appears only after the row has been read; before that the
  // card shows a spinner and there is nothing to tap.
  void show(WidgetTester& t, bool readOnly = false) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .home = Scaffold({.body = SingleChildScrollView(
                              {.child = JobSpecialToolsCard(
                                   {.jobId = "JOB7",
                                    .readOnly = readOnly,
                                    .onResourcesChanged = [this] { ++resourcesChanged_; }})})}),
    }));
    t.pumpUntil([&] { return t.exists(byKey("special-tools-picker")); }, "the card loads");
  }

  // The save runs on its own; it is done once the job was pushed.
  void waitForPush(WidgetTester& t, std::size_t count) {
    // The count is the total since the start of the test, not since the last call: the second save
    // waits for 2. The extra pump gives what follows the push, such as the sync request, a turn to
    // run.
    t.pumpUntil([&] { return pushes_.size() >= count; }, "the job is pushed");
    t.pump();
  }

  // Checks the button's own state, which tells whether the picker would accept the current entry
  // without adding it.
  bool addEnabled(WidgetTester& t) {
    return t.props<ButtonProps>(byKey("special-tool-add")).enabled;
  }

  testing::ManagedDatabase db_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::vector<CompanyToolChoice> companyTools_;
  // The resource lists passed to syncResources, one entry per call; not related to the row's
  // synced column.
  std::vector<std::vector<AssignedResource>> synced_;
  std::vector<std::string> pushes_;
  bool offline_ = false;
  int syncRequests_ = 0;
  // Counts the card's callback to its parent, which is expected only when a save added a resource.
  int resourcesChanged_ = 0;
};

// Follows a typed rental through an offline save: refused without a source, then stored in both
// columns, with the failed push turned into one sync request.
TEST_F(JobSpecialToolsCardTest, ARentalIsAddedByEnterOnceItsSourceIsTyped) {
  job({}, "Gate code 12");
  // Makes the push throw, which is the only way to reach the requestSync branch of the save.
  offline_ = true;
  WidgetTester t;
  show(t);

  // No company tool to match: a typed name is no company tool.
  t.enterText(byKey("special-tool-search"), "lift");
  EXPECT_FALSE(addEnabled(t));
  t.sendKey(LogicalKey::enter);
  t.pump();
  EXPECT_FALSE(t.exists(byKey("special-tool-chip-0")));

  // The text typed before stays in the search field, so "lift" becomes the rental's name once a
  // source is given.
  t.tap(byKey("special-tool-rented"));
  EXPECT_FALSE(addEnabled(t)) << "a rental needs its source";
  t.enterText(byKey("special-tool-rented-from"), "sunbelt rentals");
  EXPECT_TRUE(addEnabled(t));
  t.sendKey(LogicalKey::enter);
  waitForPush(t, 1);

  EXPECT_TRUE(t.exists(find::text("Lift \u00b7 rented from Sunbelt Rentals")));
  EXPECT_FALSE(t.exists(byKey("special-tool-rented-from"))) << "rental mode ends with the add";
  EXPECT_EQ(t.props<EditableTextProps>(byKey("special-tool-search")).text, "");
  const auto r = row();
  EXPECT_EQ(r["special_tools"],
            sqlite::Value(R"([{"name":"Lift","rented_from":"Sunbelt Rentals"}])"));
  EXPECT_EQ(r["dispatcher_notes"],
            sqlite::Value("Gate code 12\n\nSpecial tools:\n\u2022 Lift \u00b7 rented from Sunbelt "
                          "Rentals"));
  EXPECT_EQ(r["synced"], sqlite::Value(0));
  EXPECT_TRUE(r["assigned_resources"].isNull()) << "a rental links no resource";
  EXPECT_TRUE(synced_.empty());
  EXPECT_EQ(resourcesChanged_, 0);
  EXPECT_EQ(syncRequests_, 1) << "the failed push is left to the automatic sync";
}

// Covers a company tool with a linked resource, and then one without, so both outcomes of the size
// check in the save are seen in one job.
TEST_F(JobSpecialToolsCardTest, TheExactNameInAnotherCaseAddsTheCompanyToolAndItsResource) {
  // The first tool carries tool id 1 and resource id 9, the numbers expected in the JSON below;
  // the stand has a tool id but no resource.
  companyTools_ = {{"Threader", 1, 9, "Ridge", std::nullopt, "T-1"},
                   {"Threader Stand", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  job({}, {}, R"([{"id":1,"name":"Bay 1","type":"workstation"}])");
  WidgetTester t;
  show(t);

  // Two tools match and neither is named so: only a tap can choose.
  t.enterText(byKey("special-tool-search"), "thr");
  EXPECT_EQ(t.count(find::textContaining("Threader")), 2u);
  EXPECT_FALSE(addEnabled(t));

  // This still matches the start of "Threader Stand" too, but it equals one name when case is
  // ignored, and that is enough to choose it.
  t.enterText(byKey("special-tool-search"), "THREADER");
  EXPECT_TRUE(addEnabled(t));
  t.sendKey(LogicalKey::enter);
  waitForPush(t, 1);

  EXPECT_TRUE(t.exists(find::text("Threader")));
  auto r = row();
  EXPECT_EQ(r["special_tools"],
            sqlite::Value(R"([{"name":"Threader","tool_asset_id":1,"resource_id":9}])"));
  EXPECT_EQ(r["dispatcher_notes"], sqlite::Value("Special tools:\n\u2022 Threader"));
  // The job's own resource keeps its place and the tool's is appended, so the list grows from one
  // to two and the upload runs.
  const std::vector<AssignedResource> withTool{{1, "Bay 1", "workstation"},
                                               {9, "Threader", "specialty_tool"}};
  EXPECT_EQ(r["assigned_resources"],
            sqlite::Value(R"([{"id":1,"name":"Bay 1","type":"workstation"},)"
                          R"({"id":9,"name":"Threader","type":"specialty_tool"}])"));
  EXPECT_EQ(synced_, std::vector<std::vector<AssignedResource>>{withTool});
  EXPECT_EQ(resourcesChanged_, 1);
  EXPECT_EQ(syncRequests_, 0);

  // The stand has no resource; tapped as a rental it still needs its source.
  t.tap(byKey("special-tool-rented"));
  t.enterText(byKey("special-tool-search"), "stand");
  t.tap(byKey("special-tool-suggestion-2"));
  // The first tap is refused because the source is empty; the same tap works once "Depot" is
  // typed.
  EXPECT_FALSE(t.exists(byKey("special-tool-chip-1")));
  t.enterText(byKey("special-tool-rented-from"), "Depot");
  t.tap(byKey("special-tool-suggestion-2"));
  waitForPush(t, 2);
  EXPECT_TRUE(t.exists(find::text("Threader Stand \u00b7 rented from Depot")));
  EXPECT_EQ(row()["special_tools"],
            sqlite::Value(R"([{"name":"Threader","tool_asset_id":1,"resource_id":9},)"
                          R"({"name":"Threader Stand","tool_asset_id":2,"rented_from":"Depot"}])"));
  EXPECT_EQ(resourcesChanged_, 1) << "no resource was added the second time";
}

// Removes two tools one after the other and checks that an empty list ends as NULL in both
// columns.
TEST_F(JobSpecialToolsCardTest, RemovingTheLastNeedClearsTheColumnAndTheBlock) {
  // Only the notes know the tools: the card reads them from there, and the first save writes
  // what is left into the column.
  job({}, "Special tools:\n\u2022 Threader\n\u2022 Lift \u00b7 rented from Sunbelt",
      R"([{"id":9,"name":"Threader","type":"specialty_tool"}])");
  WidgetTester t;
  show(t);
  ASSERT_TRUE(t.exists(find::text("Threader")));
  ASSERT_TRUE(t.exists(find::text("Lift \u00b7 rented from Sunbelt")));

  // The later chip goes first, so the remaining one keeps index 0 for the second removal.
  t.tap(find::descendant(byKey("special-tool-chip-1"), find::icon(Icons::close.codePoint)));
  waitForPush(t, 1);
  // A tool read back from the notes has only its name. No tool or resource id can be written, and
  // the resource list stays as it was.
  EXPECT_EQ(row()["special_tools"], sqlite::Value(R"([{"name":"Threader"}])"));
  EXPECT_EQ(row()["dispatcher_notes"], sqlite::Value("Special tools:\n\u2022 Threader"));

  t.tap(find::descendant(byKey("special-tool-chip-0"), find::icon(Icons::close.codePoint)));
  waitForPush(t, 2);

  EXPECT_FALSE(t.exists(byKey("special-tool-chip-0")));
  const auto r = row();
  EXPECT_TRUE(r["special_tools"].isNull());
  EXPECT_TRUE(r["dispatcher_notes"].isNull());
  EXPECT_EQ(r["assigned_resources"],
            sqlite::Value(R"([{"id":9,"name":"Threader","type":"specialty_tool"}])"))
      << "the tool's resource stays until it is removed from the resources";
  EXPECT_EQ(r["synced"], sqlite::Value(0));
}

// The stored tool is still listed, but neither a remove icon nor a field for adding is built.
TEST_F(JobSpecialToolsCardTest, AReadOnlyCardShowsTheChipsOnly) {
  job(R"([{"name":"Lift","rented_from":"Sunbelt"}])", {});
  WidgetTester t;
  show(t, /*readOnly=*/true);
  EXPECT_TRUE(t.exists(find::text("Lift \u00b7 rented from Sunbelt")));
  EXPECT_FALSE(
      t.exists(find::descendant(byKey("special-tool-chip-0"), find::icon(Icons::close.codePoint))));
  EXPECT_FALSE(t.exists(byKey("special-tool-search")));
  EXPECT_FALSE(t.exists(byKey("special-tool-rented")));
}

}  // namespace
}  // namespace app
