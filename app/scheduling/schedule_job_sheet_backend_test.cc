// The schedule sheet headless against the local backend: it starts from the entry, saves the
// date, the status rule and the technician and closes with true, keeps a failed save open with its
// error, finds the backend id of an entry that has none, and asks before booking someone on leave.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/scheduling/schedule_job_sheet.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;
using supabase::testing::wait;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Fixture with one owner's device, a scheduling service running on it, and the technicians Ann and
// Bob. open() pumps a small app whose button shows the sheet, show() stores the answer in result_,
// and the tests then compare the device's local_jobs with the backend's tables. Tests that wait
// for the sheet to close wait for result_ to hold a value.
class ScheduleJobSheetTest : public testing::DeviceBackendTest {
 protected:
  ScheduleJobSheetTest() : DeviceBackendTest({.tag = "sheet", .organization = "Sheet Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skipped or failed base setup leaves no backend to insert technicians into. Returning here
    // also leaves service_ null, which TearDown checks for.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs"});
    // The first hook hands the service this device's context. The second only counts its calls, so
    // a test can see that a push was asked for without one being run by the hook.
    service_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
        [this](bool, bool) { ++syncRequests_; },
        {}});
    ann_ = technician("Ann");
    bob_ = technician("Bob");
  }
  // The sheet's backend writes go on after it closes; they use this device.
  void TearDown() override {
    // Waiting here, before the members are destroyed, keeps device_ alive for writes still
    // running. service_ is null when SetUp returned early.
    if (service_) wait(service_->backgroundWritesDone());
  }

  // The backend's ids arrive as JSON strings and are parsed here. There must be at least one row,
  // so the statement has to return the id it inserted.
  static std::int64_t idOf(const Json& rows) {
    return std::stoll(rows[0]["id"].get<std::string>());
  }
  // Inserts an active technician and builds the row by hand from the new id, so it holds just
  // these three fields. An empty `org` means the fixture's own organization.
  TechniciansRow technician(const std::string& name, const std::string& org = "") {
    const std::int64_t id =
        idOf(sql("insert into public.technicians (organization_id, full_name, is_active) "
                 "values ($1, $2, true) returning id",
                 {org.empty() ? org_ : org, name}));
    return TechniciansRow(Json{{"id", id}, {"full_name", name}, {"is_active", true}});
  }
  // A job here and, unless local only, on the backend with Ann assigned.
  std::optional<std::int64_t> job(const std::string& jobId, const std::string& status,
                                  bool onBackend = true) {
    // Stays empty for a job that is only on this device, and that is also what the caller gets
    // back.
    std::optional<std::int64_t> id;
    if (onBackend) {
      id =
          idOf(sql("insert into public.jobs (organization_id, job_id, title, status) "
                   "values ($1, $2, 'Boiler', $3) returning id",
                   {org_, jobId, status}));
      // Tests therefore start with Ann as the job's first assignment, matching the technician that
      // entryFor() puts in the entry.
      sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
          "values ($1, $2, $3)",
          {org_, std::to_string(*id), std::to_string(ann_.id())});
    }
    // The local row starts out marked as synced. Its "id" column is filled in below just for a job
    // that the backend knows, which is how a local-only job differs.
    sqlite::ColumnValues row{{"job_Id", jobId},
                             {"title", "Boiler"},
                             {"status", status},
                             {"organization_id", org_},
                             {"synced", 1}};
    if (id) row.push_back({"id", *id});
    device_->db().insert("local_jobs", row).get();
    return id;
  }
  // Each entry starts on 5 March 2026 at 9:30 with Ann, whatever the job. The dates, leave periods
  // and labels expected in the tests are worked out from that. An empty backendId makes the sheet
  // find the id itself.
  DispatchBoardEntry entryFor(const std::string& jobId, const std::string& status,
                              std::optional<std::int64_t> backendId) {
    return {.jobId = jobId,
            .supabaseJobId = backendId,
            .title = "Boiler service",
            .clientName = "Client",
            .scheduledAt = DateTime::local(2026, 3, 5, 9, 30),
            .planningStatus = "",
            .status = status,
            .technicianId = ann_.id()};
  }
  void open(WidgetTester& t, DispatchBoardEntry entry, TechnicianLeaveIndex leave = {},
            std::vector<TechniciansRow> technicians = {},
            Brightness brightness = Brightness::light) {
    // An empty list stands for the usual two; a test that needs others has to pass the whole list.
    if (technicians.empty()) technicians = {ann_, bob_};
    // Several tests open more than one sheet. Without the reset, the previous sheet's answer would
    // end the next wait at once.
    result_.reset();
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold(
                 {.body = Builder({.builder = [&, entry, leave, technicians](BuildContext& c) {
                    // The context is taken below App and Scaffold, so the sheet opens under the
                    // theme and localizations configured here.
                    BuildContext* ctx = &c;
                    return TextButton({.key = ValueKey("open"),
                                       .onPressed =
                                           [this, ctx, entry, leave, technicians] {
                                             // A press handler cannot wait for the sheet, so the
                                             // future is let go and the answer comes back through
                                             // result_.
                                             base::unawaited(show(*ctx, entry, technicians, leave));
                                           },
                                       .child = Text("Open")});
                  }})})}));
    t.tap(key("open"));
    t.pumpAndSettle();
  }
  // The parameters are taken by value because the coroutine stays suspended while the sheet is
  // open, long after the press handler has returned. result_ is assigned only once the sheet's
  // future completes, so an empty result_ means there is no answer yet.
  base::Future<void> show(BuildContext& c, DispatchBoardEntry entry,
                          std::vector<TechniciansRow> technicians, TechnicianLeaveIndex leave) {
    result_ = co_await showScheduleJobSheet(c, std::move(entry), std::move(technicians),
                                            std::move(leave), service_.get());
  }
  // `technician` is the whole label in the list, including a leave badge: "Bob (Off · Sick)" when
  // Bob is on leave that day, plain "Bob" otherwise.
  void choose(WidgetTester& t, const std::string& technician) {
    t.tap(key("schedule-technician"));
    t.pumpAndSettle();
    t.tap(find::text(technician));
    t.pumpAndSettle();
  }
  // Pumps a single frame rather than settling, so the caller can look at the saving state or
  // choose what to wait for: a closed sheet, an error or a question.
  void save(WidgetTester& t) {
    t.tap(key("schedule-save"));
    t.pump();
  }
  // Gives an empty row when the device has no such job.
  sqlite::Row local(const std::string& jobId) {
    auto rows = device_->db().rawQuery("SELECT * FROM local_jobs WHERE job_Id = ?", {jobId}).get();
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // `statement` must be an insert without a returning clause of its own, as one is appended here.
  std::int64_t rowId(const std::string& statement, const std::vector<std::string>& params) {
    return idOf(sql(statement + " returning id", params));
  }
  // Picks an entry in the open list, then waits until the requirements editor no longer shows its
  // loading mark.
  void tapChoice(WidgetTester& t, const std::string& label) {
    t.tap(find::text(label));
    t.pumpUntil([&] { return !t.exists(key("requirements-loading")); }, "the editor's load");
  }
  // Ordered by the assignment's own id, so the list follows the order of insertion and a newly
  // added technician comes last. The tests compare that order too.
  std::vector<std::string> assigned(std::int64_t job) {
    std::vector<std::string> ids;
    for (const auto& r : sql("select technician_id::text as t from public.job_technicians "
                             "where job_id = $1 order by id",
                             {std::to_string(job)}))
      ids.push_back(r["t"].get<std::string>());
    return ids;
  }

  // Declared before service_ and so destroyed after it; the service's first hook uses the device.
  std::unique_ptr<testing::Device> device_;
  std::unique_ptr<SchedulingService> service_;
  TechniciansRow ann_{Json::object()}, bob_{Json::object()};
  // Empty until the sheet closes, then true for a saved schedule or false for a dismissed sheet.
  std::optional<bool> result_;
  int syncRequests_ = 0;
};

// The status rule case by case: Pending, Quoted and accepted become Scheduled, while a job already
// In Progress keeps its status and still gets the new date and technician.
TEST_F(ScheduleJobSheetTest, StartsFromTheEntryAndSavesDateStatusAndTechnician) {
  const struct {
    const char* status;
    const char* saved;
  } cases[] = {{"Pending", "Scheduled"},
               {"Quoted", "Scheduled"},
               {"accepted", "Scheduled"},
               {"In Progress", "In Progress"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The cases share one device and one backend, so each gets its own job, JOB-1 to JOB-4.
    const std::string jobId = "JOB-" + std::to_string(++n);
    const auto id = job(jobId, c.status);
    WidgetTester t;
    open(t, entryFor(jobId, c.status, id));
    EXPECT_TRUE(t.exists(find::text("Schedule job")));
    EXPECT_TRUE(t.exists(find::text("Boiler service")));
    EXPECT_TRUE(t.exists(find::text("Mar 5, 2026")));
    EXPECT_TRUE(t.exists(find::text("9:30 AM")));
    // Searching inside the field proves that Ann is the current choice, not just a name somewhere
    // on the sheet.
    EXPECT_TRUE(t.exists(find::descendant(key("schedule-technician"), find::text("Ann"))));

    // Another day from the picker, and Bob.
    t.tap(key("schedule-date"));
    t.pumpAndSettle();
    t.tap(find::text("12"));
    t.tap(find::text("OK"));
    // The picker's answer reaches the sheet asynchronously, so the test waits for the new text
    // before going on.
    t.pumpUntil([&] { return t.exists(find::text("Mar 12, 2026")); }, "the new date");
    choose(t, "Bob");
    save(t);
    // A quick backend may already have answered within the first pump.
    if (t.exists(find::text("Schedule job"))) EXPECT_TRUE(t.exists(find::text("Saving…")));
    t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
    EXPECT_EQ(result_, true);
    EXPECT_FALSE(t.exists(find::text("Schedule job")));
    const sqlite::Row row = local(jobId);
    // Only the day was changed, so the entry's 9:30 must survive: 5 March 9:30 becomes 12 March
    // 9:30 local time, stored as microseconds since the epoch.
    EXPECT_EQ(row["scheduled_date"],
              sqlite::Value(DateTime::local(2026, 3, 12, 9, 30).microsecondsSinceEpoch()));
    EXPECT_EQ(row["status"], sqlite::Value(c.saved));
    // Bob takes Ann's place instead of being added beside her.
    EXPECT_EQ(assigned(*id), std::vector<std::string>{std::to_string(bob_.id())});
  }
}

TEST_F(ScheduleJobSheetTest, AFailedSaveStaysOpenWithTheErrorText) {
  const auto id = job("JOB-E", "Pending");
  // A technician of another organization cannot be put on this job.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  const TechniciansRow stranger = technician("Zed", other);
  std::string expected;
  try {
    // Makes the assignment fail once outside the sheet to learn its error text, so the test does
    // not depend on the backend's wording.
    wait(service_->replaceTechnicianAssignment(*id, stranger.id()));
  } catch (...) {
    expected = base::describeError(std::current_exception());
  }
  // An empty text would mean that the assignment went through, and then there would be no error
  // for the sheet to show.
  ASSERT_FALSE(expected.empty());
  // Puts Ann back, so the sheet's own save starts with an assignment it can remove.
  sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
      "values ($1, $2, $3)",
      {org_, std::to_string(*id), std::to_string(ann_.id())});

  WidgetTester t;
  // The stranger has to be offered explicitly; the default list holds just Ann and Bob.
  open(t, entryFor("JOB-E", "Pending", id), {}, {ann_, bob_, stranger});
  choose(t, "Zed");
  save(t);
  t.pumpUntil([&] { return t.exists(find::text(expected)); }, "the error");
  EXPECT_TRUE(t.exists(find::text("Schedule job")));
  // The button reads "Save schedule" again instead of "Saving…", so the user can retry.
  EXPECT_TRUE(t.exists(find::text("Save schedule")));
  EXPECT_FALSE(result_.has_value());
  // What came before the error stays: the date here, and the old assignment went.
  EXPECT_EQ(local("JOB-E")["status"], sqlite::Value("Scheduled"));
  EXPECT_TRUE(assigned(*id).empty());
}

TEST_F(ScheduleJobSheetTest, AnEntryWithoutBackendIdIsLookedUp) {
  const auto id = job("JOB-L", "Pending");
  job("JOB-HERE", "Pending", false);
  {
    WidgetTester t;
    open(t, entryFor("JOB-L", "Pending", std::nullopt));
    // The requirements section needs the backend id, so its appearance shows that the lookup has
    // found the job.
    t.pumpUntil([&] { return t.exists(key("schedule-requirements")); }, "the lookup");
    choose(t, "Bob");
    save(t);
    t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
    EXPECT_EQ(result_, true);
    EXPECT_EQ(assigned(*id), std::vector<std::string>{std::to_string(bob_.id())});
  }
  {
    // Only on this device: the date is saved, no technician.
    WidgetTester t;
    open(t, entryFor("JOB-HERE", "Pending", std::nullopt));
    choose(t, "Bob");
    save(t);
    t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
    EXPECT_EQ(result_, true);
    // Without a backend job there is nothing to attach requirements to, so the section stays away
    // even after the save.
    EXPECT_FALSE(t.exists(key("schedule-requirements")));
    EXPECT_EQ(local("JOB-HERE")["status"], sqlite::Value("Scheduled"));
    // The push may be requested after the sheet has closed, hence a wait and not a direct check.
    t.pumpUntil([&] { return syncRequests_ > 0; }, "the push request");
  }
  {
    // "Unassigned" leaves the job's assignments as they are.
    WidgetTester t;
    // Bob is still assigned from the first block although the entry names Ann, so finding Bob
    // afterwards shows that neither the entry nor the empty choice was written.
    open(t, entryFor("JOB-L", "Scheduled", id));
    choose(t, "Unassigned");
    save(t);
    t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
    EXPECT_EQ(result_, true);
    EXPECT_EQ(assigned(*id), std::vector<std::string>{std::to_string(bob_.id())});
  }
}

TEST_F(ScheduleJobSheetTest, LeaveOnTheChosenDayIsShownAndAskedAbout) {
  const auto id = job("JOB-V", "Pending");
  // Leave from 4 to 6 March, so the entry's 5 March falls inside it and 7 March is the first free
  // day.
  auto leave = [](const TechniciansRow& tech, const char* kind) {
    return TechnicianLeave{.technicianId = tech.id(),
                           .technicianName = tech.fullName(),
                           .leaveType = kind,
                           .startsOn = DateTime::local(2026, 3, 4),
                           .endsOn = DateTime::local(2026, 3, 6)};
  };
  const TechnicianLeaveIndex index({leave(ann_, "vacation"), leave(bob_, "sick")});
  // `label` is the text in the technician field, `note` the line on the sheet, `title` and `text`
  // the question asked on saving. Sick leave has its own title and wording; vacation uses the
  // general "off" form.
  const struct {
    const char* pick;  // none: the entry's Ann
    const char* label;
    const char* note;
    const char* title;
    const char* text;
  } cases[] = {
      {nullptr, "Ann (Off · Vacation)", "Ann is off · vacation that day.", "Ann is off",
       "This technician is off (Vacation). Assign anyway?"},
      {"Bob (Off · Sick)", "Bob (Off · Sick)", "Bob is off · sick that day.", "Bob is sick",
       "This technician is out sick. Assign anyway, or pick someone else?"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WidgetTester t;
    open(t, entryFor("JOB-V", "Pending", id), index);
    if (c.pick) choose(t, c.pick);
    EXPECT_TRUE(t.exists(find::descendant(key("schedule-technician"), find::text(c.label))));
    EXPECT_TRUE(t.exists(find::text(c.note)));
    save(t);
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text(c.title)));
    EXPECT_TRUE(t.exists(find::text(c.text)));
    t.tap(find::text("Cancel"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Schedule job")));
    EXPECT_FALSE(result_.has_value());
    // The question comes before any write, so Cancel leaves even the local status alone. That also
    // lets both cases use the same job.
    EXPECT_EQ(local("JOB-V")["status"], sqlite::Value("Pending"));
  }

  // A day after the leave: no badge, no note, nothing asked.
  WidgetTester t;
  open(t, entryFor("JOB-V", "Pending", id), index);
  t.tap(key("schedule-date"));
  t.pumpAndSettle();
  t.tap(find::text("7"));
  t.tap(find::text("OK"));
  t.pumpUntil([&] { return t.exists(find::text("Mar 7, 2026")); }, "the new date");
  EXPECT_TRUE(t.exists(find::descendant(key("schedule-technician"), find::text("Ann"))));
  EXPECT_FALSE(t.exists(key("schedule-leave-note")));
  save(t);
  t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
  EXPECT_EQ(result_, true);
  EXPECT_EQ(assigned(*id), std::vector<std::string>{std::to_string(ann_.id())});
}

// The entry names one technician, but a job may have several. Saving may replace only the entry's
// technician and must leave the others assigned.
TEST_F(ScheduleJobSheetTest, SavingAgainOrChoosingAnotherTechnicianKeepsTheRestOfTheCrew) {
  const auto id = job("JOB-CREW", "Scheduled");
  const TechniciansRow cy = technician("Cy"), dan = technician("Dan");
  // job() has already assigned Ann, so the crew is now Ann, Bob, Cy in that order.
  for (const auto& tech : {bob_, cy})
    sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
        "values ($1, $2, $3)",
        {org_, std::to_string(*id), std::to_string(tech.id())});
  const auto crew = [&](std::vector<TechniciansRow> techs) {
    std::vector<std::string> ids;
    for (const auto& t : techs) ids.push_back(std::to_string(t.id()));
    return ids;
  };
  // The second round builds on the first. Saving with Ann unchanged leaves Ann, Bob, Cy; choosing
  // Dan then removes Ann alone and adds Dan as the newest row, giving Bob, Cy, Dan.
  for (const auto& [pick, after] : std::vector<std::pair<const char*, std::vector<std::string>>>{
           {nullptr, crew({ann_, bob_, cy})}, {"Dan", crew({bob_, cy, dan})}}) {
    WidgetTester t;
    open(t, entryFor("JOB-CREW", "Scheduled", id), {}, {ann_, bob_, cy, dan});
    if (pick) choose(t, pick);
    save(t);
    t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
    EXPECT_EQ(assigned(*id), after) << (pick ? pick : "the same technician");
  }
}

TEST_F(ScheduleJobSheetTest, RequirementsAreEditedAndMissingSkillsAskedAbout) {
  const auto id = job("JOB-SK", "Pending");
  {
    // No requirements and no skills in the organization yet.
    WidgetTester t;
    open(t, entryFor("JOB-SK", "Pending", id));
    t.pumpUntil([&] { return t.exists(find::text("Requirements")); }, "the editor");
    EXPECT_TRUE(t.exists(find::text("Optional: required skills or tools for this job.")));
    t.tap(key("requirements-add-skill"));
    t.pump();
    EXPECT_TRUE(t.exists(find::text("Add org skills under Capacity \u2192 Skills & resources.")));
  }
  const std::string org = org_;
  const std::int64_t brazing =
      rowId("insert into public.org_skills (organization_id, name) values ($1, 'Brazing')", {org});
  rowId("insert into public.org_skills (organization_id, name) values ($1, 'Welding')", {org});
  const std::int64_t bay = rowId(
      "insert into public.org_resources (organization_id, name, resource_type) values ($1, "
      "'Bay', 'workstation')",
      {org});
  // Ann has Brazing and Bob has no skill, so changing from Ann to Bob is what brings up the skills
  // warning.
  sql("insert into public.technician_skills (technician_id, skill_id) values ($1, $2)",
      {std::to_string(ann_.id()), std::to_string(brazing)});
  // A column name cannot be passed as a parameter, so it is joined into the statement; it comes
  // from this fixed list.
  for (const auto& [column, value] : std::vector<std::pair<std::string, std::string>>{
           {"skill_id", std::to_string(brazing)}, {"resource_id", std::to_string(bay)}})
    sql("insert into public.job_requirements (organization_id, job_id, " + column +
            ") values ($1, $2, $3)",
        {org, std::to_string(*id), value});
  // A requirement with neither skill nor resource, which the editor shows as plain "Requirement".
  const std::int64_t bare =
      rowId("insert into public.job_requirements (organization_id, job_id) values ($1, $2)",
            {org, std::to_string(*id)});
  // A leave of one day, the entry's own, so that choosing Bob raises the leave warning as well as
  // the skills warning.
  const auto leaveIndex =
      TechnicianLeaveIndex({TechnicianLeave{.technicianId = bob_.id(),
                                            .technicianName = "Bob",
                                            .leaveType = "vacation",
                                            .startsOn = DateTime::local(2026, 3, 5),
                                            .endsOn = DateTime::local(2026, 3, 5)}});

  // The sheet takes at most 92 % of the window's height, here 1196 of 1300, so a tall window
  // leaves room for the notes and the requirements.
  WidgetTester t({.size = {820, 1300}});
  open(t, entryFor("JOB-SK", "Pending", id), leaveIndex);
  t.pumpUntil([&] { return t.exists(find::text("Skill \u00b7 Brazing")); }, "the requirements");
  EXPECT_TRUE(t.exists(find::text("Workstation \u00b7 Bay")));
  EXPECT_TRUE(t.exists(find::text("Requirement")));
  EXPECT_FALSE(t.exists(key("schedule-skills-note")));

  // Bob lacks Brazing.
  choose(t, "Bob (Off \u00b7 Vacation)");
  // The skills are checked asynchronously after the choice, unlike the leave, which comes from the
  // index passed in.
  t.pumpUntil([&] { return t.exists(key("schedule-skills-note")); }, "the skill check");
  EXPECT_TRUE(t.exists(find::text("Missing skills: Brazing")));

  // The other skill is offered, then none is left.
  t.tap(key("requirements-add-skill"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Required skill")));
  // Skills that are already required are left out of the list. The chip reads "Skill · Brazing",
  // so it does not count as this text.
  EXPECT_FALSE(t.exists(find::text("Brazing")));
  tapChoice(t, "Welding");
  t.pumpUntil([&] { return t.exists(find::text("Skill \u00b7 Welding")); }, "the new chip");
  t.tap(key("requirements-add-skill"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("All skills already required.")));
  // Gives the message time to disappear before the next tap.
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();

  // One chip removed: exactly that row goes.
  t.tap(find::descendant(key("requirement-" + std::to_string(bare)),
                         find::icon(Icons::close.codePoint)));
  t.pumpUntil([&] { return !t.exists(find::text("Requirement")); }, "the removal");
  // Four rows existed: Brazing, Bay, the bare one and the added Welding. Removing the bare one
  // leaves three.
  EXPECT_EQ(sql("select count(*)::text as n from public.job_requirements where job_id = $1",
                {std::to_string(*id)})[0]["n"],
            "3");

  // Both warnings, the leave first, then the skills; Cancel writes nothing.
  auto answer = [&](const char* title, const char* button) {
    // A failed assertion leaves just this lambda, so a missing question does not stop the test
    // itself.
    ASSERT_TRUE(t.exists(find::text(title))) << title;
    t.tap(find::text(button));
    t.pumpAndSettle();
  };
  save(t);
  t.pumpAndSettle();
  answer("Bob is off", "Assign anyway");
  EXPECT_TRUE(t.exists(find::text("This technician is missing: Brazing.\n\nAssign anyway?")));
  answer("Missing skills", "Cancel");
  EXPECT_TRUE(t.exists(find::text("Schedule job")));
  EXPECT_FALSE(result_.has_value());
  EXPECT_EQ(local("JOB-SK")["status"], sqlite::Value("Pending"));
  // Agreeing to the first question alone must not write anything; Ann stays assigned until both
  // are answered.
  EXPECT_EQ(assigned(*id), std::vector<std::string>{std::to_string(ann_.id())});

  // Saving again asks both questions anew; the earlier "Assign anyway" for the leave is not
  // remembered.
  save(t);
  t.pumpAndSettle();
  answer("Bob is off", "Assign anyway");
  answer("Missing skills", "Assign anyway");
  t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
  EXPECT_EQ(assigned(*id), std::vector<std::string>{std::to_string(bob_.id())});
}

// Pictures of the sheet with both warnings and its requirements, in both themes, for a developer
// to look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(ScheduleJobSheetTest, PicturesOfTheSheetWithWarningsAndRequirements) {
  const auto id = job("JOB-PIC", "Pending");
  const std::int64_t skill =
      rowId("insert into public.org_skills (organization_id, name) values ($1, 'Brazing')", {org_});
  sql("insert into public.job_requirements (organization_id, job_id, skill_id) values ($1, "
      "$2, $3)",
      {org_, std::to_string(*id), std::to_string(skill)});
  const auto leaveIndex =
      TechnicianLeaveIndex({TechnicianLeave{.technicianId = bob_.id(),
                                            .technicianName = "Bob",
                                            .leaveType = "sick",
                                            .startsOn = DateTime::local(2026, 3, 5),
                                            .endsOn = DateTime::local(2026, 3, 5)}});
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An unset variable and an empty one both fall back to the temporary folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // Nothing is saved here, so both themes can show the same job.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t({.size = {820, 1200}});
    open(t, entryFor("JOB-PIC", "Pending", id), leaveIndex, {}, b);
    choose(t, "Bob (Off \u00b7 Sick)");
    // The skill check and the requirements load separately, so the picture has to wait for both.
    t.pumpUntil(
        [&] {
          return t.exists(key("schedule-skills-note")) &&
                 t.exists(find::text("Skill \u00b7 Brazing"));
        },
        "the warnings");
    EXPECT_TRUE(t.exists(key("schedule-leave-note")));
    const std::string path =
        folder + "/schedule-sheet-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    // Draws the tree as it is currently laid out, one file per theme, such as
    // schedule-sheet-dark.png. The path is printed when writing fails.
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
