// Drafts of one offline device: labour by each billing mode from sessions, estimates and
// checklist steps, materials by each presentation, and the draft's texts.
#include "app/services/invoicing_draft/job_invoice_builder_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/tasks/job_task_service.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;
using Labor = JobLaborBillingMode;
using Mats = JobMaterialsInvoiceMode;

// The dash keeps an absent id apart from an id of 0 in the rendered line.
std::string text(const std::optional<std::int64_t>& v) {
  return v ? std::to_string(*v) : "-";
}

// A line as "description | quantity | unit price | unit | part id".
std::string render(const DocumentLineInput& l) {
  std::ostringstream out;
  // Amounts print without trailing zeros, so a price of 3.10 is expected as 3.1.
  out << l.description << " | " << l.quantity << " | " << l.unitPrice << " | "
      << l.unit.value_or("-") << " | " << text(l.partId);
  return out.str();
}

// Raw column values, so that a case can store null, a number or blank text in the same column and
// reach each branch of the session readers.
struct Session {
  sqlite::Value duration, start, end, notes;
};
// Notes may be absent or blank; both must leave the bare title in the step's line.
struct Step {
  std::string title;
  std::optional<std::string> notes;
};
// A partId of 0 stands for a material without a part, since the builder keeps only ids from 1 up.
struct Material {
  sqlite::Value description, partNumber;
  double quantity, price;
  std::int64_t partId;
};
// The duration and the times agree: 9,000,000 ms and 9,000 seconds are both 2.5 hours. At the rate
// of 85 that makes 212.5.
const Session kTwoAndAHalfHours{9'000'000, "1700000000", "1700009000", nullptr};

// Runs the builder, the materials store and the task service against a migrated SQLite file of its
// own. The context and the rate are the only sources supplied by the fixture; the rest goes
// through the same queries as in the app.
class OfflineDraftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = dir_.file("client_list.db");
    // Works on a copy, so that the inserts, deletes and the dropped table of these tests never
    // touch the base asset.
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    // Removes whatever rows the copied database brings along, as the cases expect exact lists of
    // lines.
    for (const char* table :
         {"local_jobs", "local_job_sessions", "local_job_parts", "local_job_tasks"})
      db_->rawDelete(std::string("DELETE FROM ") + table).get();
    // No server is started for this client, so pulls and pushes have nothing to bring in and the
    // drafts rest on the rows typed below.
    client_ = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
    // The store and the builder get the same context, so both read the database opened above.
    materials_ = std::make_unique<JobMaterialsService>(
        [this] { return base::Future<SyncContext>::ready(ctx()); });
    // The rate callback is a coroutine that reaches the fixture through the lambda object. The
    // copy of Sources held by buildDraft keeps that object alive until the rate has arrived.
    builder_ = std::make_unique<JobInvoiceBuilderService>(JobInvoiceBuilderService::Sources{
        .context = [this] { return base::Future<SyncContext>::ready(ctx()); },
        .hourlyRate = [this]() -> base::Future<Money> {
          // Surfaces where buildDraft awaits the rate, as a failed settings read would.
          if (!rate_) throw std::runtime_error("rate unavailable");
          co_return *rate_;
        },
        .materials = materials_.get(),
    });
  }
  // Runs before the members are destroyed, so the client is closed while the database and the
  // services still exist.
  void TearDown() override { client_->dispose(); }

  // Made anew for each call but sharing the same pointers. SetUp must have set db_ and client_
  // before a service asks for it.
  SyncContext ctx() const {
    SyncContext c;
    c.db = db_;
    c.client = client_;
    c.prefs = prefs_;
    c.organizationId = "org-1";
    return c;
  }
  // All helpers write to the job "J-1", the one draft() asks for. Arguments left out are stored as
  // null, which the builder treats as absent rather than empty.
  void typeJob(sqlite::Value title, sqlite::Value estimatedHours = nullptr,
               sqlite::Value notes = nullptr, sqlite::Value description = nullptr) {
    db_->insert("local_jobs", {{"job_Id", "J-1"},
                               {"title", title},
                               {"estimated_hours", estimatedHours},
                               {"notes", notes},
                               {"description", description},
                               {"synced", 1}})
        .get();
  }
  // Rows go in one at a time in the given order; the stage case relies on that order for its
  // first-seen labels.
  void typeSessions(const std::vector<Session>& sessions) {
    for (const auto& s : sessions)
      db_->insert("local_job_sessions", {{"job_id", "J-1"},
                                         {"duration", s.duration},
                                         {"start_time", s.start},
                                         {"end_time", s.end},
                                         {"notes", s.notes},
                                         {"synced", 1}})
          .get();
  }
  void typeSteps(const std::vector<Step>& steps) {
    // Goes through the service instead of a plain insert, so the steps are stored the way the app
    // stores them. Waiting for each one before the next keeps them in the listed order.
    for (const auto& s : steps) JobTaskService::addTask(ctx(), "J-1", s.title, s.notes).get();
  }
  void typeMaterials(const std::vector<Material>& materials) {
    // Read back newest first, so the first listed is the newest.
    std::int64_t created = 1000;
    for (const auto& m : materials) {
      // Marked as synced, so these rows are not among the unsynced lines that the builder pushes
      // before reading.
      db_->insert("local_job_parts", {{"job_part_id", "JP-" + std::to_string(created)},
                                      {"local_job_id", "J-1"},
                                      {"part_id", m.partId},
                                      {"part_number", m.partNumber},
                                      {"description", m.description},
                                      {"quantity", m.quantity},
                                      {"price_at_time", m.price},
                                      {"created_at", created},
                                      {"updated_at", created},
                                      {"synced", 1}})
          .get();
      // Two materials get the times 1000 and 999. The same number also makes each job_part_id
      // unique.
      --created;
    }
  }
  JobInvoiceDraft draft(Labor labor, Mats mats = Mats::itemized) {
    // Passes no backend id, so an empty local list stays empty and the backend's rows are never
    // asked for. A failed draft throws here, which the failure test relies on.
    return wait(builder_->buildDraft(labor, "J-1", mats, std::nullopt));
  }
  // Compared as text, so a failed expectation shows whole lines instead of objects.
  static std::vector<std::string> lines(const JobInvoiceDraft& d) {
    std::vector<std::string> out;
    for (const auto& l : d.lines) out.push_back(render(l));
    return out;
  }

  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::unique_ptr<JobMaterialsService> materials_;
  // Declared after materials_ and therefore destroyed before it, as the builder holds a plain
  // pointer to that store.
  std::unique_ptr<JobInvoiceBuilderService> builder_;
  // Emptying it makes the next rate read throw. Otherwise each draft uses 85.
  std::optional<Money> rate_ = Money::fromInt(85);
};

// Runs each labour mode through its fallbacks, and each materials mode with the same two
// materials. A case sets only what it needs, so the other sources are empty and the expected lines
// show which branch was taken.
TEST_F(OfflineDraftTest, LinesByLaborModeAndMaterialsMode) {
  // Together 2 × 10.25 + 3.10 = 23.60, the single price in the total mode. The spaces around Tape
  // check that descriptions are trimmed.
  const std::vector<Material> valveAndTape = {{"Ball valve", "PN-1", 2, 10.25, 501},
                                              {" Tape ", "PN-2", 1, 3.10, 502}};
  // The cases name their fields, and C++ requires those names in the order of declaration, so a
  // new field has to be placed with that in mind. Materials are omitted by default to keep labour
  // cases to labour lines, and an empty want means that no line at all is expected.
  struct Case {
    const char* name;
    Labor labor;
    Mats mats = Mats::omit;
    sqlite::Value title = "Deck repair";
    sqlite::Value estimatedHours = nullptr;
    std::vector<Session> sessions;
    std::vector<Step> steps;
    std::vector<Material> materials;
    std::vector<std::string> want;
  };
  // Some expected values follow from when rounding happens. Two sessions of 9,000 ms make 18,000
  // ms, or 0.005 hours, billed as 0.01; rounded one by one they would be 0. Two washers at 0.005
  // total 0.01, not 0.02. In the mixed time formats, 30 and 15 minutes make 0.75 hours, and the
  // other two sessions add nothing. In the stage case, Rough-in collects twice 1,800,000 ms, one
  // hour, and the step is ignored because stages exist.
  const Case cases[] = {
      {.name = "shop rate over finished sessions, then the materials",
       .labor = Labor::combinedShopRate,
       .mats = Mats::itemized,
       .sessions = {kTwoAndAHalfHours},
       .materials = valveAndTape,
       .want = {"Labor - Deck repair | 2.5 | 85 | hours | -", "Ball valve | 2 | 10.25 | ea | 501",
                "Tape | 1 | 3.1 | ea | 502"}},
      {.name = "flat rate is hours times rate",
       .labor = Labor::combinedFlatRate,
       .sessions = {kTwoAndAHalfHours},
       .want = {"Labor - Deck repair | 1 | 212.5 | labor | -"}},
      {.name = "flat rate without sessions or estimate is the rate",
       .labor = Labor::combinedFlatRate,
       .want = {"Labor - Deck repair | 1 | 85 | labor | -"}},
      {.name = "estimated hours stand in for sessions",
       .labor = Labor::combinedShopRate,
       .estimatedHours = 4.0,
       .want = {"Labor - Deck repair | 4 | 85 | hours | -"}},
      {.name = "sessions without a duration count from start to end in epoch seconds",
       .labor = Labor::combinedShopRate,
       .sessions = {{0, "1700000000", "1700003600", nullptr}},
       .want = {"Labor - Deck repair | 1 | 85 | hours | -"}},
      {.name = "start and end in milliseconds and ISO text too; unreadable or reversed times not",
       .labor = Labor::combinedShopRate,
       .sessions = {{nullptr, "1700000000000", "1700001800000", nullptr},
                    {0, "2026-01-01T08:00:00Z", "2026-01-01T08:15:00Z", nullptr},
                    {0, "yesterday", "1700003600", nullptr},
                    {0, "1700003600", "1700000000", nullptr}},
       .want = {"Labor - Deck repair | 0.75 | 85 | hours | -"}},
      {.name = "a sum of durations is rounded once, half away from zero",
       .labor = Labor::combinedShopRate,
       .sessions = {{9'000, "1", "2", nullptr}, {9'000, "1", "2", nullptr}},
       .want = {"Labor - Deck repair | 0.01 | 85 | hours | -"}},
      {.name = "no hours: no shop-rate line",
       .labor = Labor::combinedShopRate,
       .mats = Mats::itemized,
       .materials = valveAndTape,
       .want = {"Ball valve | 2 | 10.25 | ea | 501", "Tape | 1 | 3.1 | ea | 502"}},
      {.name = "stages by session label in first-seen order; unlabelled, unfinished time unbilled",
       .labor = Labor::splitByStages,
       .sessions = {{1'800'000, "1", "2", "Rough-in"},
                    {1'800'000, "1", "2", " Trim "},
                    {3'600'000, "1", "2", nullptr},
                    {1'800'000, "1", "2", "Rough-in"},
                    {3'600'000, "1", nullptr, "Trim"},
                    {3'600'000, "1", "  ", "Trim"},
                    {0, "1", "2", "Cleanup"}},
       .steps = {{"Hang door", std::nullopt}},
       .want = {"Rough-in | 1 | 85 | hours | -", "Trim | 0.5 | 85 | hours | -"}},
      {.name = "a stage under 18 seconds still gets its line, at 0",
       .labor = Labor::splitByStages,
       .sessions = {{17'999, "1", "2", "Prep"}, {18'000, "1", "2", "Sweep"}},
       .want = {"Prep | 0 | 85 | hours | -", "Sweep | 0.01 | 85 | hours | -"}},
      {.name = "without stages the hours are split over the steps, the first taking the rest",
       .labor = Labor::splitByStages,
       .sessions = {{3'600'000, "1", "2", nullptr}},
       .steps = {{"Hang door", "left side"}, {"Trim", "  "}, {"Paint", std::nullopt}},
       .want = {"Hang door — left side | 0.34 | 85 | hours | -", "Trim | 0.33 | 85 | hours | -",
                "Paint | 0.33 | 85 | hours | -"}},
      {.name = "without hours each step is one unit of labour",
       .labor = Labor::splitByStages,
       .steps = {{"Hang door", std::nullopt}, {"Trim", std::nullopt}, {"Paint", std::nullopt}},
       .want = {"Hang door | 1 | 85 | labor | -", "Trim | 1 | 85 | labor | -",
                "Paint | 1 | 85 | labor | -"}},
      {.name = "without stages or steps: the shop-rate line",
       .labor = Labor::splitByStages,
       .sessions = {kTwoAndAHalfHours},
       .want = {"Labor - Deck repair | 2.5 | 85 | hours | -"}},
      {.name = "without stages, steps or hours: no labour line", .labor = Labor::splitByStages},
      {.name = "materials as one total",
       .labor = Labor::combinedShopRate,
       .mats = Mats::totalOnly,
       .materials = valveAndTape,
       .want = {"Materials | 1 | 23.6 | ea | -"}},
      {.name = "the total is rounded once, after summing",
       .labor = Labor::combinedShopRate,
       .mats = Mats::totalOnly,
       .materials = {{"Washer", "PN-3", 1, 0.005, 503}, {"Washer", "PN-3", 1, 0.005, 503}},
       .want = {"Materials | 1 | 0.01 | ea | -"}},
      {.name = "listed without cost; blank text falls back to the part number, then Materials",
       .labor = Labor::combinedShopRate,
       .mats = Mats::listNoCost,
       .materials = {{"  ", " PN-7 ", 2, 10.25, 507}, {nullptr, nullptr, 1, 3.10, 0}},
       .want = {"PN-7 | 2 | 0 | ea | 507", "Materials | 1 | 0 | ea | -"}},
      {.name = "quantity 0 stays when it has a description",
       .labor = Labor::combinedShopRate,
       .mats = Mats::itemized,
       .materials = {{"Ball valve", "PN-1", 0, 10.25, 501}},
       .want = {"Ball valve | 0 | 10.25 | ea | 501"}},
      {.name = "materials left out", .labor = Labor::combinedShopRate, .materials = valveAndTape},
      {.name = "an empty title still prefixes the labour line",
       .labor = Labor::combinedFlatRate,
       .title = "",
       .want = {"Labor -  | 1 | 85 | labor | -"}},
      {.name = "no title at all",
       .labor = Labor::combinedFlatRate,
       .title = nullptr,
       .want = {"Labor | 1 | 85 | labor | -"}},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure, since all cases share the expectation below.
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so each case has to clear the rows of the one before it.
    for (const char* table :
         {"local_jobs", "local_job_sessions", "local_job_parts", "local_job_tasks"})
      db_->rawDelete(std::string("DELETE FROM ") + table).get();
    typeJob(c.title, c.estimatedHours);
    typeSessions(c.sessions);
    typeSteps(c.steps);
    typeMaterials(c.materials);
    // Compares the full list, so a wrong order or an extra line fails as well as a wrong amount.
    EXPECT_EQ(lines(draft(c.labor, c.mats)), c.want);
  }
}

// Calls the presentation directly, without a database. The local reader always fills in a
// description, so a blank source can only be tested by building it here.
TEST(PresentJobMaterialsTest, BlankSourcesOfQuantityZeroAreDroppedBeforeAnyMode) {
  // Dropped for its blank text and zero quantity together; neither the price of 5 nor the part id
  // saves it.
  const InvoiceMaterialSource blank{" ", Money(), Money::fromInt(5), 9};
  // Its description must come out trimmed, and 2 × 1.25 gives the total of 2.5.
  const InvoiceMaterialSource counted{" Elbow ", Money::fromInt(2), *Money::parse("1.25"), 7};
  // Also blank, but its quantity of 1 keeps it, under the name Materials and at price 0.
  const InvoiceMaterialSource unpriced{"", Money::fromInt(1), Money(), std::nullopt};
  struct Case {
    Mats mode;
    std::vector<InvoiceMaterialSource> sources;
    std::vector<std::string> want;
  };
  // When nothing is left after dropping, the total mode gives no line rather than a total of 0. An
  // empty list of sources behaves the same way.
  const Case cases[] = {
      {Mats::itemized,
       {blank, counted, unpriced},
       {"Elbow | 2 | 1.25 | ea | 7", "Materials | 1 | 0 | ea | -"}},
      {Mats::totalOnly, {blank, counted}, {"Materials | 1 | 2.5 | ea | -"}},
      {Mats::itemized, {blank}, {}},
      {Mats::totalOnly, {blank}, {}},
      {Mats::listNoCost, {blank}, {}},
      {Mats::totalOnly, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& l : presentJobMaterials(c.sources, c.mode)) got.push_back(render(l));
    // These cases have no names, so the message identifies them by mode and number of sources.
    EXPECT_EQ(got, c.want) << toString(c.mode) << " of " << c.sources.size();
  }
}

// Checks the draft's texts, which come from the job row and the checklist and do not depend on the
// labour mode.
TEST_F(OfflineDraftTest, TitleNotesAndWorkPerformed) {
  struct Case {
    const char* name;
    sqlite::Value notes, description;
    std::vector<Step> steps;
    // Absent and empty are expected as different results, hence the optional texts.
    std::optional<std::string> wantNotes, wantWork;
  };
  // Only null notes give way to the description; an empty text is kept. Steps give a heading and
  // one row each, with notes after a dash, while a job without steps has no work-performed text at
  // all.
  const Case cases[] = {
      {"notes win over the description",
       "Gate sticks",
       "Fix gate",
       {},
       "Gate sticks",
       std::nullopt},
      {"the description stands in for absent notes",
       nullptr,
       "Fix gate",
       {},
       "Fix gate",
       std::nullopt},
      {"empty notes stay empty", "", "Fix gate", {}, "", std::nullopt},
      {"the checklist becomes the work performed",
       nullptr,
       nullptr,
       {{"Hang door", "left side"}, {"Paint", std::nullopt}},
       std::nullopt,
       "Work performed:\n○ Hang door — left side\n○ Paint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the two tables this test fills need clearing between cases.
    for (const char* table : {"local_jobs", "local_job_tasks"})
      db_->rawDelete(std::string("DELETE FROM ") + table).get();
    typeJob("Deck repair", nullptr, c.notes, c.description);
    typeSteps(c.steps);
    // The flat rate needs neither sessions nor an estimate, so the job row and the steps are all
    // that a case has to provide.
    const auto d = draft(Labor::combinedFlatRate);
    EXPECT_EQ(d.jobTitle, "Deck repair");
    EXPECT_EQ(d.jobNotes, c.wantNotes);
    EXPECT_EQ(d.workPerformed, c.wantWork);
  }

  // No job row: no texts, and the labour line without a title.
  db_->rawDelete("DELETE FROM local_jobs").get();
  // A missing row is not a failed read, so the draft still succeeds. The flat-rate line falls back
  // to one unit at 85 with the bare word Labor.
  const auto d = draft(Labor::combinedFlatRate);
  EXPECT_EQ(d.jobTitle, std::nullopt);
  EXPECT_EQ(d.jobNotes, std::nullopt);
  EXPECT_EQ(lines(d), std::vector<std::string>{"Labor | 1 | 85 | labor | -"});
}

// Covers the two reads whose failure must reach the caller instead of shortening the draft.
TEST_F(OfflineDraftTest, TheRateAndTheJobRowMustBeReadable) {
  // With the job row in place, the first failure can come only from the rate.
  typeJob("Deck repair");
  rate_.reset();
  EXPECT_THROW(draft(Labor::combinedShopRate), std::runtime_error);
  // Restored so that the second failure can come only from the dropped table.
  rate_ = Money::fromInt(85);
  // Every other read is guarded, but without the jobs table the job row cannot be read.
  db_->execute("DROP TABLE local_jobs").get();
  // Accepts any exception type, since only the failure itself matters here, not which error the
  // database layer raises.
  EXPECT_ANY_THROW(draft(Labor::combinedShopRate));
}

// Pins the exact texts, type name included, so that renaming a value or changing the format is
// noticed.
TEST(JobInvoiceModesTest, TextForms) {
  EXPECT_EQ(toString(Labor::splitByStages), "JobLaborBillingMode.splitByStages");
  EXPECT_EQ(toString(Labor::combinedFlatRate), "JobLaborBillingMode.combinedFlatRate");
  EXPECT_EQ(toString(Mats::totalOnly), "JobMaterialsInvoiceMode.totalOnly");
  EXPECT_EQ(toString(Mats::listNoCost), "JobMaterialsInvoiceMode.listNoCost");
}

}  // namespace
}  // namespace app
