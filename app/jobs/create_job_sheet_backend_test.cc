// The create/edit job sheet headless, signed in to the local backend as an organization's owner:
// a new job's row, steps, backend row and numbering; edits that keep or replace what was stored;
// refused ids, refused loads and failed writes that keep the typing; a push that waits for later.
#include "app/jobs/create_job_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/custom_code/actions/testing/proxied_app_backend_test.h"
#include "app/jobs/job_sheet_save.h"
#include "app/jobs/job_sheet_services.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/jobs/job_sheet_values.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/settings/trade_config.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Runs the sheet as a coroutine and records how it ended. The outer optional stays empty until
// show() finishes, and the inner one is show()'s own answer, so a dismissal, which answers
// nothing, still fills the outer one and counts as closed.
base::Future<void> openSheet(BuildContext& context, std::optional<std::string> jobId,
                             std::shared_ptr<std::optional<std::optional<bool>>> result) {
  *result = co_await CreateJobSheet::show(context, std::move(jobId));
}

// Each test runs with a local database in db_, a signed-in backend session from the base class,
// and the app's job sheet services with the client picker replaced. GoogleTest builds a new
// fixture object for each test, so the result, picker count and picked client start at their
// defaults. A test that opens the sheet more than once has to reset result_ itself.
class CreateJobSheetTest : public testing::ProxiedAppBackendTest {
 protected:
  CreateJobSheetTest() : ProxiedAppBackendTest({.tag = "jobsheet", .organization = "Sheet Co"}) {}

  void SetUp() override {
    ProxiedAppBackendTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, not from this
    // one. Without this check the seeding below would run on a fixture that was never fully set
    // up.
    if (IsSkipped() || HasFatalFailure()) return;

    // The bundled database's sample rows would take ids and numbers.
    for (const char* table : {"local_jobs", "local_job_tasks", "local_job_parts", "local_clients"})
      db().rawDelete(std::string("DELETE FROM ") + table).get();
    // C-1 exists on the device only, with synced at 0 and no unit, state or zip. Tests that need
    // the client on the backend insert a row with the same client_id there themselves.
    db().insert("local_clients", {{"client_id", "C-1"},
                                  {"first_name", "Ann"},
                                  {"last_name", "Lee"},
                                  {"street", "1 Main St"},
                                  {"city", "Springfield"},
                                  {"synced", 0}})
        .get();

    // Starting from the app's own services keeps the loads, the save and the push real; only the
    // picker screen is replaced. The lambda reads pickedClient_ when the picker is opened, so a
    // test may change it between two openings, and an id with no local row answers like a
    // cancelled pick.
    auto services = JobSheetServices::app();
    services.pickClient = [this](BuildContext&) -> base::Future<std::optional<GetClientsRow>> {
      ++pickerOpened_;
      for (auto& row : co_await SQLiteManager::instance().getClients(""))
        if (row.clientId() == pickedClient_) co_return row;
      co_return std::nullopt;
    };
    // The override holds a lambda that points at this fixture, so it must not outlive the test;
    // TearDown takes it away.
    JobSheetServices::setForTesting(services);
  }

  // GoogleTest calls TearDown even when SetUp returned early, so clearing the override has to work
  // when none was set. It goes first, before the base class takes down what the services use.
  void TearDown() override {
    JobSheetServices::setForTesting(std::nullopt);
    ProxiedAppBackendTest::TearDown();
  }

  sqlite::Database& db() { return db_.db(); }

  // Opens the sheet from a page and waits until its loads have ended.
  void open(WidgetTester& t, std::optional<std::string> jobId = std::nullopt,
            Brightness brightness = Brightness::light) {
    // Both themes are handed over and themeMode alone chooses between them, so the picture test
    // can switch brightness without building another app.
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Builder({.builder =
                             [this, jobId](BuildContext& c) {
                               // The button's handler runs after this builder has returned, so it
                               // keeps the address of the page's context. The page stays mounted
                               // under the sheet, which keeps that address valid. The returned
                               // future is dropped; the outcome reaches the test through result_.
                               BuildContext* ctx = &c;
                               return Scaffold({.body = ElevatedButton({.key = ValueKey("open"),
                                                                        .onPressed =
                                                                            [this, ctx, jobId] {
                                                                              (void)openSheet(
                                                                                  *ctx, jobId,
                                                                                  result_);
                                                                            },
                                                                        .child = Text("Open")})});
                             }}),
    }));
    t.tap(find::byKey(ValueKey("open")));
    // The save button serves as the sign that the loads are over. It also appears after a load
    // that found no job, which the JOB-GONE test depends on to get past this wait.
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("sheet-save"))); }, "the sheet's loads");
    t.pump(std::chrono::milliseconds(500));
  }

  // Also reads the client and schedule fields, which the tests tap instead of typing into.
  static std::string fieldText(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }
  static std::string allTexts(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::byKind("Text")))
      text += "|" + static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // The columns whose values differ, for a readable failure.
  static std::string differences(const sqlite::Row& a, const sqlite::Row& b) {
    // Walks the columns of the first row and looks each up by name in the second. If title and
    // updated_at differ the result is "title updated_at ", and an empty string means that every
    // column of the first row matches.
    std::string out;
    for (const auto& name : a.columns())
      if (!(a[name] == b[name])) out += name + " ";
    return out;
  }
  // Joins the texts inside the snack bars on screen, and gives an empty string when there is none,
  // so a test can wait for it to become non-empty. An exact comparison also shows that no other
  // text stands beside the message.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Scrolls first, since the form may be longer than the test window. The text replaces what the
  // field held; the refused ids typed one after another into the same field rely on that.
  void type(WidgetTester& t, const char* key, const std::string& text) {
    t.ensureVisible(find::byKey(ValueKey(key)));
    t.enterText(find::byKey(ValueKey(key)), text);
  }
  void save(WidgetTester& t) { t.tap(find::byKey(ValueKey("sheet-save"))); }
  // Looks at the outer optional only, so it is true for a save, the close button and a dismissal
  // alike. Tests that care which one it was compare *result_ as well.
  bool closed() const { return result_->has_value(); }
  void waitForClose(WidgetTester& t) {
    t.pumpUntil([&] { return closed(); }, "the sheet to close");
  }
  bool saveEnabled(WidgetTester& t) {
    return t.props<ButtonProps>(find::byKey(ValueKey("sheet-save"))).enabled;
  }

  // Returns every row with that id rather than the first, so a size of 1 also proves that the save
  // made no duplicate.
  sqlite::Rows localJobs(const std::string& jobId) {
    return db()
        .rawQuery("SELECT * FROM local_jobs WHERE job_id = ? OR job_Id = ?", {jobId, jobId})
        .get();
  }
  // Sorted by sort_order, so index i is the i-th step on the job, and comparing two results checks
  // ids, titles, done flags and order together.
  sqlite::Rows localSteps(const std::string& jobId) {
    return db()
        .rawQuery(
            "SELECT task_id, title, sort_order, is_done FROM local_job_tasks WHERE "
            "local_job_id = ? ORDER BY sort_order",
            {jobId})
        .get();
  }
  // A stored job as another screen left it: general notes, resources and two steps.
  void storeJob(const std::string& jobId) {
    // The values differ from what a new job gets, such as accepted instead of pending, so an edit
    // that fell back to defaults would show. Notes and resources are there to prove that an edit
    // keeps them. scheduled_date is in microseconds, the unit the new-job test compares with.
    db().insert("local_jobs",
                {{"job_id", jobId},
                 {"client_id", "C-1"},
                 {"title", "Boiler"},
                 {"description", "Annual check"},
                 {"status", "accepted"},
                 {"job_type", "Repair"},
                 {"scheduled_date", 1'767'600'000'000'000LL},
                 {"estimated_hours", 1.5},
                 {"notes", "Left by the job page"},
                 {"access_notes", "Gate 4411"},
                 {"homeowner_verification", 1},
                 {"organization_id", org_},
                 {"assigned_resources", R"([{"id":7,"name":"Lift 2","type":"workstation"}])"},
                 {"service_location_temporary", 0},
                 {"created_at", 1'767'000'000'000LL},
                 {"updated_at", 1'767'000'000'000LL},
                 {"synced", 1}})
        .get();
    // For JOB-E this makes JOB-E-T0, done, and JOB-E-T1, still open. The mixed flags reveal a save
    // that resets is_done, and the test for kept step ids spells these ids out.
    for (int i = 0; i < 2; ++i)
      db().insert("local_job_tasks", {{"task_id", jobId + "-T" + std::to_string(i)},
                                      {"local_job_id", jobId},
                                      {"title", i == 0 ? "Inspect" : "Repair"},
                                      {"sort_order", i},
                                      {"is_done", i == 0 ? 1 : 0},
                                      {"organization_id", org_},
                                      {"synced", 1}})
          .get();
  }

  testing::ManagedDatabase db_;
  int pickerOpened_ = 0;
  std::string pickedClient_ = "C-1";
  // Shared with the coroutine in openSheet, which keeps its own pointer, so a sheet that ends late
  // still writes to live memory.
  std::shared_ptr<std::optional<std::optional<bool>>> result_ =
      std::make_shared<std::optional<std::optional<bool>>>();
};

TEST_F(CreateJobSheetTest, NewJobWritesItsRowStepsBackendRowAndNumber) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("New Job")));
  const std::string jobId = fieldText(t, "job-id-field");
  // The id follows from the emptied job table and an organization that has not numbered a job yet.
  // Sample rows left in the database could push the suggestion past JOB001.
  EXPECT_EQ(jobId, "JOB001");

  t.tap(find::byKey(ValueKey("client-field")));
  t.pump();
  EXPECT_EQ(pickerOpened_, 1);
  // The pick is read from the trade configuration instead of being written out, so the test
  // follows changes to the list. It needs at least one pick for the general trade.
  const std::string pick = TradeConfig::picksFor("general").front();
  t.tap(find::byKey(ValueKey("quick-pick-" + pick)));
  t.pumpUntil([&] { return t.exists(find::textContaining("Steps for " + pick)); }, "the pick");
  // The spaces are deliberate: the name must be stored as "Boiler service", the hours must parse
  // to 2.5, and the access notes, which hold nothing but spaces, must end up as null.
  type(t, "job-name-field", "  Boiler service  ");
  type(t, "description-field", "Replace the pump");
  type(t, "hours-field", " 2.5 ");
  type(t, "access-notes-field", "  ");
  type(t, "dispatcher-notes-field", "Call first");
  t.ensureVisible(find::byKey(ValueKey("homeowner-switch")));
  t.tap(find::byKey(ValueKey("homeowner-switch")));

  save(t);
  waitForClose(t);
  EXPECT_EQ(*result_, std::optional<bool>(true));

  auto rows = localJobs(jobId);
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows.front();
  EXPECT_EQ(row["client_id"], sqlite::Value("C-1"));
  EXPECT_EQ(row["title"], sqlite::Value("Boiler service"));
  EXPECT_EQ(row["description"], sqlite::Value("Replace the pump"));
  EXPECT_EQ(row["status"], sqlite::Value("pending"));
  EXPECT_EQ(row["job_type"], sqlite::Value("General"));
  // The start is the tester's clock, not the real one: 1'767'225'600'000'000 plus 86'400'000'000
  // microseconds gives 1'767'312'000'000'000. The match is exact, so the time pumped while the
  // form is filled in must not move the default.
  EXPECT_EQ(row["scheduled_date"],
            sqlite::Value(base::DateTime::fromMicrosecondsSinceEpoch(1'767'225'600'000'000LL)
                              .add(std::chrono::hours(24))
                              .microsecondsSinceEpoch()))
      << "now + 24 hours on the tester's clock";
  EXPECT_EQ(row["estimated_hours"], sqlite::Value(2.5));
  EXPECT_TRUE(row["notes"].isNull());
  EXPECT_TRUE(row["access_notes"].isNull()) << "blank access notes are stored as absent";
  EXPECT_EQ(row["dispatcher_notes"], sqlite::Value("Call first"));
  EXPECT_TRUE(row["special_tools"].isNull());
  EXPECT_EQ(row["organization_id"], sqlite::Value(org_));
  EXPECT_EQ(row["homeowner_verification"], sqlite::Value(1));
  EXPECT_TRUE(row["client_vehicle_id"].isNull());
  EXPECT_TRUE(row["organization_location_id"].isNull());
  // The client's own address is the default place.
  EXPECT_EQ(row["service_location_name"], sqlite::Value("Customer address"));
  EXPECT_EQ(row["service_street"], sqlite::Value("1 Main St"));
  EXPECT_EQ(row["service_city"], sqlite::Value("Springfield"));
  // C-1 has no unit, state or zip, and no saved place was chosen, so these columns have to be null
  // and not empty strings or zeros.
  for (const char* empty :
       {"client_location_id", "service_unit", "service_state", "service_zip",
        "service_location_note", "service_latitude", "service_longitude", "assigned_resources"})
    EXPECT_TRUE(row[empty].isNull()) << empty;
  EXPECT_EQ(row["service_location_temporary"], sqlite::Value(0));
  EXPECT_TRUE(row["created_at"].isInteger());
  EXPECT_EQ(row["created_at"], row["updated_at"]);
  EXPECT_EQ(row["synced"], sqlite::Value(1)) << "the push landed";

  const auto steps = localSteps(jobId);
  // The same lookup the pick should have used gives the expected titles. The sizes are asserted
  // before the loop because the loop indexes both lists.
  const auto expected = TradeConfig::tasksForJobPick(pick, "general");
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i]["title"], sqlite::Value(expected[i]));
    EXPECT_EQ(steps[i]["sort_order"], sqlite::Value(static_cast<std::int64_t>(i)));
  }

  // Job numbers are kept per organization, so another organization may hold the same job_id; the
  // query needs both values to find this job.
  auto cloud =
      sql("select title, status, job_type from public.jobs where organization_id = $1 and "
          "job_id = $2",
          {org_, jobId});
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud[0]["title"], "Boiler service");
  auto number = sql("select job_id_next_number from public.organizations where id = $1", {org_});
  // The backend's number arrives as a JSON string, so dump() includes the quotes. Saving JOB001
  // used number 1, which leaves 2 as the next.
  EXPECT_EQ(number[0]["job_id_next_number"].dump(), "\"2\"");
}

TEST_F(CreateJobSheetTest, AnEditKeepsWhatItDidNotChangeAndReplacesTheSteps) {
  storeJob("JOB-E");
  const auto before = localJobs("JOB-E").front();
  const auto stepsBefore = localSteps("JOB-E");
  {
    WidgetTester t;
    // The spaces around the id are part of the test: the sheet has to trim them before it looks
    // the job up, and the id field then shows plain JOB-E.
    open(t, " JOB-E ");
    EXPECT_TRUE(t.exists(find::text("Edit job")));
    EXPECT_EQ(fieldText(t, "job-id-field"), "JOB-E");
    EXPECT_TRUE(t.props<EditableTextProps>(find::byKey(ValueKey("job-id-field"))).readOnly)
        << "an existing job keeps its id";
    EXPECT_EQ(fieldText(t, "job-name-field"), "Boiler");
    EXPECT_EQ(fieldText(t, "hours-field"), "1.5");
    save(t);
    waitForClose(t);
  }
  // The whole row is compared, including updated_at and synced, so even a save that only touched
  // the timestamp or marked the job for another push would fail here.
  EXPECT_EQ(differences(localJobs("JOB-E").front(), before), "")
      << "an untouched edit writes nothing";
  EXPECT_EQ(localSteps("JOB-E"), stepsBefore);

  // Without this reset closed() would still be true from the first save, waitForClose would return
  // at once, and the row could be read before the second save had written it.
  result_->reset();
  {
    WidgetTester t;
    open(t, "JOB-E");
    type(t, "job-name-field", "Boiler and pump");
    save(t);
    waitForClose(t);
  }
  const auto after = localJobs("JOB-E").front();
  EXPECT_EQ(after["title"], sqlite::Value("Boiler and pump"));
  EXPECT_EQ(after["notes"], sqlite::Value("Left by the job page"));
  EXPECT_EQ(after["assigned_resources"], before["assigned_resources"]);
  EXPECT_EQ(after["status"], sqlite::Value("accepted"));
  EXPECT_EQ(after["homeowner_verification"], sqlite::Value(1));
  EXPECT_EQ(after["created_at"], before["created_at"]);
  // A change to the title alone goes through the full row save, and the steps have to come out
  // with the same ids, order and done flags.
  EXPECT_EQ(localSteps("JOB-E"), stepsBefore) << "the steps are neither doubled nor renumbered";
}

// The open job lists, board and map hear of a save that wrote the row through one jobs notice;
// an untouched edit writes nothing and raises none.
TEST_F(CreateJobSheetTest, ASaveThatWritesTheRowRaisesTheJobsNoticeOnce) {
  storeJob("JOB-E");
  // Created before either save and never reset, so its count runs over both: 0 after the untouched
  // edit, then 1 after the new job.
  testing::NoticeCounter jobs("jobs");
  {
    WidgetTester t;
    open(t, " JOB-E ");
    save(t);
    waitForClose(t);
  }
  EXPECT_EQ(jobs.count, 0);
  // The second half calls saveJobSheet directly, without a widget, which shows that the notice
  // comes from the save itself and not from the sheet.
  JobSheetRecord record{.jobId = "JOB-N", .clientId = "C-1", .title = "Valves"};
  record.scheduledDate = base::DateTime::now();
  EXPECT_TRUE(
      wait(saveJobSheet({.record = record, .services = JobSheetServices::current()})).rowWritten);
  EXPECT_EQ(jobs.count, 1);
  EXPECT_FALSE(jobs.offThread);
}

TEST_F(CreateJobSheetTest, RefusedSavesWriteNothingAndKeepTheTyping) {
  storeJob("JOB-T");
  // Counting all rows catches a refused save that wrote a job under some other id, which a lookup
  // by id would miss.
  const auto countJobs = [&] {
    return db().rawQuery("SELECT COUNT(*) AS n FROM local_jobs").get().front()["n"].asInteger();
  };
  const auto jobsBefore = countJobs();
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("client-field")));
  t.pump();

  struct Case {
    std::string jobId;
    std::string shown;
  };
  // A client is already picked, so the id is what gets refused in each case: a space inside it,
  // nothing left after trimming, 41 characters, and an id that storeJob has already taken.
  for (const auto& c : std::vector<Case>{{"JOB 7", "Letters, numbers, _ or - only"},
                                         {"   ", "Required"},
                                         {std::string(41, 'J'), "Too long"},
                                         {"JOB-T", jobIdInUseText("JOB-T")}}) {
    type(t, "job-id-field", c.jobId);
    save(t);
    t.pumpUntil([&] { return t.exists(find::text(c.shown)); }, c.shown.c_str());
    // The message can appear while the save is still finishing, with the button disabled. Going on
    // at once could make the next round's tap do nothing, and its message would never come.
    t.pumpUntil([&] { return saveEnabled(t); }, "the save to end");
    EXPECT_FALSE(closed()) << c.jobId;
  }
  EXPECT_EQ(countJobs(), jobsBefore);

  // A local write that fails after the checks: the banner, and the sheet keeps the typing.
  db().execute(
          "CREATE TRIGGER refuse_jobs BEFORE INSERT ON local_jobs BEGIN "
          "SELECT RAISE(ABORT, 'disk is full'); END")
      .get();
  // JOB-NEW is well formed and free, so the checks pass and the save reaches the insert, where the
  // trigger aborts it. This separates a failed write from a refused id.
  type(t, "job-id-field", "JOB-NEW");
  type(t, "job-name-field", "Pump swap");
  save(t);
  t.pumpUntil([&] { return t.exists(find::textContaining("Failed to save job: disk is full")); },
              "the banner");
  // Only the beginning is compared, because the banner may carry more text after the database's
  // message.
  EXPECT_TRUE(snackText(t).starts_with("Failed to save job: disk is full"));
  EXPECT_FALSE(closed());
  EXPECT_EQ(fieldText(t, "job-id-field"), "JOB-NEW");
  EXPECT_EQ(fieldText(t, "job-name-field"), "Pump swap");
  EXPECT_EQ(countJobs(), jobsBefore);
}

TEST_F(CreateJobSheetTest, PleaseSelectAClientGoesOnceAClientIsPicked) {
  WidgetTester t;
  open(t);
  type(t, "job-name-field", "Pump swap");
  save(t);
  t.pumpUntil([&] { return t.exists(find::text("Please select a client")); }, "the message");
  t.pumpUntil([&] { return saveEnabled(t); }, "the save to end");
  t.tap(find::byKey(ValueKey("client-field")));
  // The picker answers through a future that reads the local database, so the field fills some
  // time after the tap. The old message is checked only once the client has arrived, with no
  // second press of save in between.
  t.pumpUntil([&] { return !fieldText(t, "client-field").empty(); }, "the picked client");
  EXPECT_FALSE(t.exists(find::text("Please select a client")));
  EXPECT_FALSE(closed()) << "picking does not save";
}

TEST_F(CreateJobSheetTest, AJobThatCouldNotBeLoadedIsNotSaved) {
  WidgetTester t;
  open(t, "JOB-GONE");
  // No row exists for this id, so saving could only create a job the user never asked for. The
  // sheet must refuse and stay open instead of turning the failed edit into an insert.
  save(t);
  t.pumpUntil([&] { return t.exists(find::text(kJobNotLoaded)); }, "the refusal");
  EXPECT_FALSE(closed());
  EXPECT_TRUE(localJobs("JOB-GONE").empty());
}

TEST_F(CreateJobSheetTest, APushThatFailsLeavesTheJobOnTheDevice) {
  // rfind(prefix, 0) == 0 tests whether the target starts with the prefix, so query strings after
  // the path still match. Reads of jobs go through, which lets the sheet load as usual; writes to
  // jobs and calls to push_job_edit are refused, and all else, the numbering included, is
  // forwarded.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    const bool jobWrite = (r.target.rfind("/rest/v1/jobs", 0) == 0 && r.method != "GET") ||
                          r.target.rfind("/rest/v1/rpc/push_job_edit", 0) == 0;
    return jobWrite ? testing::FaultProxy::Step::kRefuse : testing::FaultProxy::Step::kForward;
  };
  std::string jobId;
  {
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("client-field")));
    t.pump();
    jobId = fieldText(t, "job-id-field");
    // A second press that comes before the button shows as disabled starts nothing; one while
    // the first save runs cannot press it at all. The local save may be done, and the sheet
    // closed, before either could come: then there is nothing left to press.
    auto pressAgain = t.props<ButtonProps>(find::byKey(ValueKey("sheet-save"))).gestures.onTap;
    save(t);
    // The button's own handler was taken while it was still enabled, so calling it here gets past
    // the disabled state and tests the sheet's guard against a second save. The block is skipped
    // when the sheet has already closed.
    if (t.exists(find::byKey(ValueKey("sheet-save")))) {
      EXPECT_FALSE(saveEnabled(t));
      ASSERT_TRUE(pressAgain);
      pressAgain();
    }
    waitForClose(t);
    // True means that the job is stored on the device. A failed push changes the message and
    // leaves synced at 0, but does not turn the save into a failure.
    EXPECT_EQ(*result_, std::optional<bool>(true));
    EXPECT_EQ(snackText(t), kSavedOnDevice);
  }
  auto rows = localJobs(jobId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front()["synced"], sqlite::Value(0));
  // The numbering is raised for the job kept on the device too.
  auto number = sql("select job_id_next_number from public.organizations where id = $1", {org_});
  EXPECT_EQ(number[0]["job_id_next_number"].dump(), "\"2\"");

  // No network at all, from the opening on: the sheet still opens, saves here and closes.
  proxy_->policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  result_->reset();
  std::string offlineId;
  {
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("client-field")));
    t.pump();
    offlineId = fieldText(t, "job-id-field");
    EXPECT_FALSE(offlineId.empty());
    // With every request refused, the suggestion can rest only on what the device holds. The first
    // job is stored there, so its id must not be offered again.
    EXPECT_NE(offlineId, jobId);
    save(t);
    waitForClose(t);
    EXPECT_EQ(*result_, std::optional<bool>(true));
    EXPECT_EQ(snackText(t), kSavedOnDevice);
  }
  rows = localJobs(offlineId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front()["synced"], sqlite::Value(0));
}

TEST_F(CreateJobSheetTest, PlannedMaterialsAreStoredWithoutTakingStock) {
  // SetUp does not empty local_parts, so OR REPLACE covers the case that the bundled database
  // already has rows 501 and 502.
  db().rawInsert(
          "INSERT OR REPLACE INTO local_parts (id, part_id, part_number, description, quantity, "
          "synced) VALUES (501, 'P-1', 'PN-1', 'Ball valve', 10, 1), "
          "(502, 'P-2', 'PN-2', 'Gasket kit', 4, 1)")
      .get();
  JobSheetRecord record{.jobId = "JOB-M", .clientId = "C-1", .title = "Valves"};
  record.scheduledDate = base::DateTime::now();
  record.plannedMaterials = {{.partId = 501,
                              .partNumber = "PN-1",
                              .description = "Ball valve",
                              .quantity = 3,
                              .unitPrice = 12.5},
                             {.partId = 502,
                              .partNumber = "PN-2",
                              .description = "Gasket kit",
                              .quantity = 1.5,
                              .unitPrice = 4.5}};
  auto outcome = wait(saveJobSheet({.record = record, .services = JobSheetServices::current()}));
  EXPECT_FALSE(outcome.message);
  auto lines = db().rawQuery(
                       "SELECT part_id, quantity, price_at_time, notes FROM local_job_parts WHERE "
                       "local_job_id = 'JOB-M' ORDER BY part_id")
                   .get();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["quantity"], sqlite::Value(3.0));
  EXPECT_EQ(lines[1]["quantity"], sqlite::Value(1.5));
  for (const auto& line : lines) EXPECT_EQ(line["notes"], sqlite::Value("planned"));
  auto parts =
      db().rawQuery("SELECT quantity FROM local_parts WHERE id IN (501, 502) ORDER BY id").get();
  ASSERT_EQ(parts.size(), 2u);
  // SQLite may hand back a whole number as an integer or a real, depending on how the column is
  // declared, so both are turned into a double before comparing.
  auto real = [](const sqlite::Value& v) {
    return v.isReal() ? v.asReal() : double(v.asInteger());
  };
  // Three valves and 1.5 gasket kits are planned. Had the plan taken stock, the quantities would
  // read 7 and 2.5 instead of 10 and 4.
  EXPECT_EQ(real(parts[0]["quantity"]), 10.0) << "no stock is taken for a plan";
  EXPECT_EQ(real(parts[1]["quantity"]), 4.0) << "no stock is taken for a plan";
}

TEST_F(CreateJobSheetTest, ServicePlacesOfAClientOnTheBackendAndOfOneThatIsNot) {
  // Not on the backend: nothing is saved on the client, a one-off stop still is on the job.
  auto services = JobSheetServices::current();
  // Stands in for the place editor and answers with a street but no name. It passes defaultJobOnly
  // back, so the button that opened the editor decides whether the place is for this job only.
  services.editPlace =
      [](BuildContext&, bool,
         LocationEditorOptions o) -> base::Future<std::optional<LocationEditorResult>> {
    ServicePlace stop;
    stop.street = "Mile 12, Route 9";
    co_return LocationEditorResult{.place = stop, .jobOnly = o.defaultJobOnly};
  };
  JobSheetServices::setForTesting(services);
  db().insert("local_clients",
              {{"client_id", "C-2"}, {"first_name", "Bo"}, {"street", "2 Elm St"}, {"synced", 0}})
      .get();
  pickedClient_ = "C-2";
  {
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("client-field")));
    t.pumpUntil([&] { return t.exists(find::textContaining("Customer address")); }, "places");
    // C-2 has no backend row to attach a place to, so this button must answer with the hint. The
    // one-off stop needs no such row, because its address is stored on the job.
    t.tap(find::byKey(ValueKey("place-save-on-client")));
    t.pumpUntil([&] { return !snackText(t).empty(); }, "the hint");
    EXPECT_EQ(snackText(t),
              "Sync this client to the cloud before saving a place on them. A roadside stop can "
              "still be added for this job only.");
    t.tap(find::byKey(ValueKey("place-job-only")));
    // The editor gave no name, so "Roadside" is filled in by the app; the stored row must carry
    // the same name.
    t.pumpUntil([&] { return t.exists(find::text("Roadside \u00b7 Mile 12, Route 9")); }, "stop");
    const std::string jobId = fieldText(t, "job-id-field");
    save(t);
    waitForClose(t);
    const auto row = localJobs(jobId).front();
    EXPECT_EQ(row["service_location_name"], sqlite::Value("Roadside"));
    EXPECT_EQ(row["service_location_temporary"], sqlite::Value(1));
  }

  // On the backend with a usual place: that place is the default and is stored with its id.
  pickedClient_ = "C-1";
  // DO UPDATE is used even though nothing needs changing, because PostgreSQL returns no row from
  // RETURNING when a conflict is handled with DO NOTHING, and the id is needed below.
  auto client =
      sql("insert into public.clients (organization_id, client_id, first_name) values ($1, 'C-1', "
          "'Ann') on conflict (organization_id, client_id) do update set first_name = "
          "excluded.first_name returning id",
          {org_});
  const std::string clientPk = client[0]["id"].get<std::string>();
  auto place =
      sql("insert into public.client_locations (organization_id, client_id, name, street, city, "
          "is_primary) values ($1, $2, 'Warehouse', '9 Dock Rd', 'Springfield', true) returning id",
          {org_, clientPk});
  const std::int64_t placeId = std::stoll(place[0]["id"].get<std::string>());
  result_->reset();
  std::string jobId;
  {
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("client-field")));
    t.pumpUntil([&] { return t.exists(find::textContaining("Warehouse")); }, "the saved place");
    jobId = fieldText(t, "job-id-field");
    save(t);
    waitForClose(t);
  }
  auto row = localJobs(jobId).front();
  EXPECT_EQ(row["client_location_id"], sqlite::Value(placeId));
  EXPECT_EQ(row["service_location_name"], sqlite::Value("Warehouse"));
  EXPECT_EQ(row["service_location_temporary"], sqlite::Value(0));

  // The place is then removed from the client: an edit keeps the address as a one-off stop.
  sql("update public.client_locations set deleted_at = now() where id = $1",
      {std::to_string(placeId)});
  // The place is removed by setting deleted_at, so its row remains while the job still points at
  // its id. The result is reset so that the wait below is for the edit's own close.
  result_->reset();
  {
    WidgetTester t;
    open(t, jobId);
    t.pumpUntil([&] { return t.exists(find::textContaining("9 Dock Rd")); }, "the stored place");
    save(t);
    waitForClose(t);
  }
  // Nothing was typed, yet this edit does write: the removed place can no longer be linked, so the
  // id becomes null and the temporary flag goes from 0 to 1, while the address stays so that the
  // job still says where to go.
  row = localJobs(jobId).front();
  EXPECT_EQ(row["service_street"], sqlite::Value("9 Dock Rd"));
  EXPECT_EQ(row["service_location_temporary"], sqlite::Value(1));
  EXPECT_TRUE(row["client_location_id"].isNull());
}

TEST_F(CreateJobSheetTest, AnEditSaveReplacesTheStepsKeepingTheirIds) {
  storeJob("JOB-S");
  const auto stored = localJobs("JOB-S").front();
  JobSheetRecord record{.jobId = "JOB-S", .clientId = "C-1", .title = "Boiler"};
  record.scheduledDate = base::DateTime::now();
  // The first step retitled, the second removed, a new one added.
  record.taskDrafts = {{.title = "Inspect burner", .isDone = true, .taskId = "JOB-S-T0"},
                       {.title = "Test run"}};
  // The steps as they were before the edit; the save compares them with the drafts by id. JOB-S-T0
  // is in both and is updated, JOB-S-T1 is only here and is removed, and "Test run" has no id and
  // is added.
  const std::vector<JobTaskDraft> loaded = {
      {.title = "Inspect", .isDone = true, .taskId = "JOB-S-T0"},
      {.title = "Repair", .taskId = "JOB-S-T1"}};
  wait(saveJobSheet({.record = record,
                     .editing = true,
                     .editedJobId = "JOB-S",
                     .storedRow = stored,
                     .storedSteps = loaded,
                     .services = JobSheetServices::current()}));
  const auto steps = localSteps("JOB-S");
  // Three steps would mean that the removed one survived or that the retitled one was added again.
  // The new step takes sort_order 1 from its position in the drafts.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]["task_id"], sqlite::Value("JOB-S-T0"));
  EXPECT_EQ(steps[0]["title"], sqlite::Value("Inspect burner"));
  EXPECT_EQ(steps[0]["is_done"], sqlite::Value(1));
  EXPECT_EQ(steps[1]["title"], sqlite::Value("Test run"));
  EXPECT_EQ(steps[1]["sort_order"], sqlite::Value(1));
}

TEST_F(CreateJobSheetTest, SuggestingTwiceQuicklyAsksOnce) {
  auto pending = std::make_shared<base::Completer<std::string>>();
  int asked = 0;
  auto services = JobSheetServices::current();
  // The load's suggestion comes at once; the next one waits.
  services.suggestNextJobId = [&asked, pending] {
    // The first call is the sheet's own load and is answered at once, otherwise open() would never
    // see the save button. The second gets a future that stays open until the test completes it.
    return ++asked == 1 ? base::Future<std::string>::ready("JOB001") : pending->future();
  };
  JobSheetServices::setForTesting(services);
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("suggest-job-id")));
  EXPECT_FALSE(t.props<ButtonProps>(find::byKey(ValueKey("suggest-job-id"))).enabled);
  // The button is disabled while a suggestion is pending, so this tap must start nothing: one call
  // from the load and one from the first tap make 2.
  t.tap(find::byKey(ValueKey("suggest-job-id")));
  EXPECT_EQ(asked, 2);
  pending->complete(std::string("JOB042"));
  t.pumpUntil([&] { return fieldText(t, "job-id-field") == "JOB042"; }, "the suggestion");
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("suggest-job-id"))).enabled);
}

TEST_F(CreateJobSheetTest, AVehicleShopChoosesTheClientsVehicle) {
  // Set before the sheet opens, so that its loads find a vehicle trade. Under the trade used by
  // the new-job test, client_vehicle_id stays null.
  sql("update public.organizations set primary_trade = 'automotive' where id = $1", {org_});
  auto client =
      sql("insert into public.clients (organization_id, client_id, first_name) values ($1, 'C-1', "
          "'Ann') on conflict (organization_id, client_id) do update set first_name = "
          "excluded.first_name returning id",
          {org_});
  const std::string clientPk = client[0]["id"].get<std::string>();
  // The usual vehicle is inserted second, so a sheet that simply took the first one would choose
  // the Ford and fail.
  auto vehicles = sql(
      "insert into public.client_vehicles (organization_id, client_id, year, make, model, "
      "is_primary) values ($1, $2, 2019, 'Ford', 'F-150', false), ($1, $2, 2021, 'Ram', '1500', "
      "true) returning id",
      {org_, clientPk});
  const std::int64_t ford = std::stoll(vehicles[0]["id"].get<std::string>());
  const std::int64_t ram = std::stoll(vehicles[1]["id"].get<std::string>());

  std::string jobId;
  {
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("client-field")));
    // The usual vehicle is the default.
    t.pumpUntil([&] { return t.exists(find::text("2021 Ram 1500")); }, "the vehicles");
    jobId = fieldText(t, "job-id-field");
    save(t);
    waitForClose(t);
  }
  EXPECT_EQ(localJobs(jobId).front()["client_vehicle_id"], sqlite::Value(ram));

  // A stored vehicle wins over the usual one when the job is edited.
  db().update("local_jobs", {{"client_vehicle_id", ford}}, "job_id = ?", {jobId}).get();
  result_->reset();
  {
    WidgetTester t;
    open(t, jobId);
    // Waiting for the stored vehicle before saving makes sure the list has loaded. The Ram is
    // still the usual one, so a save that applied the default again would overwrite the Ford.
    t.pumpUntil([&] { return t.exists(find::text("2019 Ford F-150")); }, "the stored vehicle");
    save(t);
    waitForClose(t);
  }
  EXPECT_EQ(localJobs(jobId).front()["client_vehicle_id"], sqlite::Value(ford));
}

TEST_F(CreateJobSheetTest, PickingTheDateAndThenCancellingTheTimeChangesNothing) {
  WidgetTester t;
  open(t);
  // Now + 24 hours on the tester's clock, in local time.
  const auto start = base::DateTime::fromMicrosecondsSinceEpoch(1'767'225'600'000'000LL)
                         .add(std::chrono::hours(24));
  EXPECT_EQ(fieldText(t, "scheduled-field"), scheduledDateText(start));
  // Choosing a schedule takes two dialogs, first the date and then the time. The new day may be
  // applied only after both are confirmed, so cancelling the second leaves the old date as well.
  t.tap(find::byKey(ValueKey("scheduled-field")));
  t.tap(find::text("5"));
  t.tap(find::text("OK"));
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(fieldText(t, "scheduled-field"), scheduledDateText(start));

  t.tap(find::byKey(ValueKey("scheduled-field")));
  t.tap(find::text("5"));
  t.tap(find::text("OK"));
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  // Only the day changes: month, year, hour and minute come from the old value, because the time
  // dialog was confirmed as it opened.
  EXPECT_EQ(fieldText(t, "scheduled-field"),
            scheduledDateText(base::DateTime::local(start.year(), start.month(), 5, start.hour(),
                                                    start.minute())));
}

// Pictures of the new and the edit sheet in both themes, painted by the engine's layout, for a
// developer to look at (BALTRUNE_SHOTS_DIR, else the build folder).
TEST_F(CreateJobSheetTest, PicturesOfTheNewAndTheEditSheet) {
  storeJob("JOB-P");
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty is treated like one that is not set, so the pictures do not
  // land in the root folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    for (bool editing : {false, true}) {
      result_->reset();
      // Each of the four pictures gets its own tester, so no sheet, theme or scroll position
      // carries over from the one before.
      WidgetTester t({.size = {820, 1200}});
      open(t, editing ? std::optional<std::string>("JOB-P") : std::nullopt, b);
      if (!editing) {
        t.tap(find::byKey(ValueKey("client-field")));
        t.pump(std::chrono::milliseconds(300));
      }
      // Gives names such as job-sheet-new-light.png and job-sheet-edit-dark.png, so the four runs
      // do not overwrite each other.
      const std::string path =
          folder + "/job-sheet-" + (editing ? "edit-" : "new-") + name + ".png";
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    }
  }
}

}  // namespace
}  // namespace app
