// The job page's materials card headless over the material store of one device whose backend
// cannot be reached: a card without a job, rows and total, removal offline that stays removed, a
// removal the database refuses, and the read-only card.
#include "app/widgets/job_materials_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/materials/job_materials_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Gives each test its own copy of the base database and a real material store over it, which the
// card reaches through the process-wide override.
class JobMaterialsListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLogger::resetInstanceForTesting();
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    // Clears whatever lines the copied database brings, so counts and totals come only from what a
    // test inserts.
    db_->rawDelete("DELETE FROM local_job_parts").get();
    // Nothing listens there: every backend call fails at once.
    client_ = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
    // The store asks this function for its context, and the count shows whether it was asked at
    // all. Preferences are made new each time, so nothing carries over through them.
    service_ = std::make_unique<JobMaterialsService>([this] {
      ++contexts_;
      SyncContext c;
      c.db = db_;
      c.client = client_;
      c.prefs = std::make_shared<prefs::InMemoryPreferences>();
      c.organizationId = "org-1";
      return base::Future<SyncContext>::ready(c);
    });
    JobMaterialsListServices::overrides().materials = service_.get();
  }
  void TearDown() override {
    // The override is a plain pointer to service_, which goes with the fixture; left in place it
    // would dangle into the next test.
    JobMaterialsListServices::overrides() = {};
    client_->dispose();
  }

  // Stores an unsent line of job J-1 with the part number "PN-" and the id. A higher createdAt
  // puts the line nearer the top.
  void line(const std::string& id, const std::string& description, double quantity, double price,
            int createdAt) {
    db_->rawInsert(
           "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id, part_number, "
           "description, quantity, price_at_time, created_at, synced) "
           "VALUES (?, 'J-1', 501, ?, ?, ?, ?, ?, 0)",
           {id, "PN-" + id, description, quantity, price, createdAt})
        .get();
  }

  void show(WidgetTester& t, std::string jobId, bool readOnly = false) {
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold({.body = SingleChildScrollView(
                                   {.child = JobMaterialsList({.key = ValueKey("materials"),
                                                               .jobId = std::move(jobId),
                                                               .readOnly = readOnly,
                                                               .handle = handle_})})})}));
    settleLoad(t);
  }
  // Until the card's first load (through the unreachable backend) has landed.
  void settleLoad(WidgetTester& t) {
    // Serves a first load only: a reload with lines on screen has no spinner, so tests that
    // refresh wait for a row instead.
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("job-materials-loading"))); },
                "the materials load");
  }
  static std::string title(WidgetTester& t) {
    return t.props<RawTextProps>(find::byKey(ValueKey("job-materials-title"))).text;
  }
  // The total exists only while at least one row is visible.
  static std::string total(WidgetTester& t) {
    return t.props<RawTextProps>(find::byKey(ValueKey("job-materials-total"))).text;
  }

  // Members are destroyed in reverse order, so the store goes before the client and database it
  // uses, and the directory goes last.
  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::unique_ptr<JobMaterialsService> service_;
  std::shared_ptr<JobMaterialsListState> handle_ = std::make_shared<JobMaterialsListState>();
  int contexts_ = 0;
};

// The card answers an empty job id with an empty list of its own, so even the refresh through the
// handle leaves the context count at 0.
TEST_F(JobMaterialsListTest, ACardWithoutAJobShowsItIsEmptyAndAsksNothing) {
  WidgetTester t;
  show(t, "");
  EXPECT_EQ(title(t), "Materials");
  EXPECT_TRUE(t.exists(find::text("No materials added yet.")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-materials-loading"))));
  handle_->refresh();
  t.pumpAndSettle();
  EXPECT_EQ(contexts_, 0) << "the store was asked for a job that is not there";
}

TEST_F(JobMaterialsListTest,
       RowsShowAmountsAndTheTotalOfTwoTimesTwelveFiftyAndOneAndAHalfTimesTen) {
  // 2 × 12.50 is 25.00 and 1.5 × 10.00 is 15.00, which makes the total 40.00.
  line("a", "Gutter hanger", 2, 12.5, 1);
  line("b", "Sealant", 1.5, 10, 2);
  WidgetTester t;
  show(t, "J-1");
  EXPECT_EQ(title(t), "Materials (2)");
  EXPECT_EQ(total(t), "Materials total: $40.00");
  // Newest first; the part number leads the subtitle when it differs from the description.
  const std::vector<std::string> want = {"Sealant",       "PN-b · 1.5 × $10.00", "$15.00",
                                         "Gutter hanger", "PN-a · 2.0 × $12.50", "$25.00"};
  std::vector<std::string> shown;
  // Each row yields three texts in tree order: title, subtitle and amount.
  for (const char* key : {"job-material-b", "job-material-a"})
    for (Element* e : t.findAll(find::descendant(find::byKey(ValueKey(key)), find::byKind("Text"))))
      shown.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
  EXPECT_EQ(shown, want);
  EXPECT_EQ(t.props<ButtonProps>(find::byKey(ValueKey("job-material-remove-a"))).tooltip, "Remove");
}

TEST_F(JobMaterialsListTest, ALineRemovedOfflineGoesAtOnceAndStaysGone) {
  line("a", "Gutter hanger", 2, 12.5, 1);
  line("b", "Sealant", 1.5, 10, 2);
  WidgetTester t;
  show(t, "J-1");
  t.tap(find::byKey(ValueKey("job-material-remove-a")));
  // Checked straight after the tap, with no wait for the store, because the card hides the row
  // before it asks for the removal.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-material-a")))) << "the line waited";
  EXPECT_EQ(title(t), "Materials (1)");
  // Only the sealant is left, 1.5 × 10.00.
  EXPECT_EQ(total(t), "Materials total: $15.00");

  // The host's refresh pulls and reads again: the tombstone keeps the line out.
  line("c", "Downspout", 1, 30, 3);
  handle_->refresh();
  // Waits for the new row, as it can only come from the reload. The total is then 15.00 + 30.00 =
  // 45.00.
  t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("job-material-c"))); }, "the reload");
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-material-a"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-material-b"))));
  EXPECT_EQ(total(t), "Materials total: $45.00");
  EXPECT_EQ(t.snackBarText(), "");
  // The card's hidden key alone would keep the row off the screen, so the store is checked as
  // well: the row is gone and its id waits to be deleted on the backend.
  EXPECT_TRUE(db_->rawQuery("SELECT * FROM local_job_parts WHERE job_part_id = 'a'").get().empty());
  EXPECT_TRUE(service_->pendingCloudDeletes().count("a"));
}

// The trigger aborts the insert, the removal throws, and the card shows the line again from the
// lines it already holds.
TEST_F(JobMaterialsListTest, ARemovalTheDatabaseRefusesBringsTheLineBackWithAMessage) {
  // The removal's tombstone cannot be written, so the line stays stored.
  db_->execute(
         "CREATE TRIGGER no_tombstones BEFORE INSERT ON deleted_job_parts "
         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
      .get();
  line("a", "Gutter hanger", 2, 12.5, 1);
  line("b", "Sealant", 1.5, 10, 2);
  // The message, title and total label follow the language, while the amount reads $40.00 in both.
  const struct {
    Locale locale;
    const char* message;
    const char* total;
  } cases[] = {{{"en", "US"}, "Could not remove that material", "Materials total: $40.00"},
               {{"es", ""}, "No se pudo quitar ese material", "Total de materiales: $40.00"}};
  // Each round shows a new card over the same store. The second finds both lines again because the
  // first removal changed nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WidgetTester t({.locale = c.locale});
    show(t, "J-1");
    t.tap(find::byKey(ValueKey("job-material-remove-b")));
    // The tap hides the row at first, so its return marks the point where the refusal has reached
    // the card.
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("job-material-b"))); },
                "the line's return");
    t.pumpAndSettle();
    EXPECT_EQ(t.snackBarText(), c.message);
    EXPECT_EQ(title(t), c.locale.languageCode == "es" ? "Materiales (2)" : "Materials (2)");
    EXPECT_EQ(total(t), c.total);
  }
  // Both rows are still stored after two refused removals.
  EXPECT_EQ(db_->rawQuery("SELECT * FROM local_job_parts").get().size(), 2u);
}

TEST_F(JobMaterialsListTest, AReadOnlyCardShowsAmountsAndTotalButNoRemoveButtons) {
  line("a", "Gutter hanger", 2, 12.5, 1);
  WidgetTester t;
  show(t, "J-1", /*readOnly=*/true);
  EXPECT_TRUE(t.exists(find::text("$25.00")));
  EXPECT_EQ(total(t), "Materials total: $25.00");
  // The remove buttons are the only buttons this page can have, so finding none in the whole tree
  // is enough.
  EXPECT_FALSE(t.exists(find::byKind("Button")));
}

}  // namespace
}  // namespace app
