// The dispatch list over a day read from a device and the local backend: sections by technician
// id (namesakes apart), the leave banner, its "Cover" and the chips' counts, and drive hints;
// drops asked about leave and skills, and the day's routes ordered.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/dispatch/dispatch_board_list.h"
#include "app/l10n/app_localizations.h"
#include "app/dispatch/dispatch_board_widget.h"
#include "app/dispatch/dispatch_timeline_testing.h"
#include "app/services/identity/auth_service.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/services/maps/job_map_planning_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/run_loop.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/core/keyboard.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/icon_fonts.h"
#include "engine/testing/fake_map_tiles.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/rounds_counter.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;
using supabase::testing::wait;

// Fixed, so the literal dates in the tests can be read against it: leave covering 2027-04-06 falls
// on this day, and Thursday 8 April is week-column-3, counting from Monday as 0.
const DateTime kDay = DateTime::local(2027, 4, 6);  // a Tuesday

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Where the split view's pictures are written. A variable that is set but empty counts as unset,
// so the pictures then go to the test's temp folder instead of the root of the file system.
std::string shotsFolder() {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  return dir && *dir ? dir : ::testing::TempDir();
}

// Seeds one organization in two stores, the backend through sql() and the device's own database,
// then shows either the bare list (props() and show()) or the whole board (board(), host() and
// loaded()). Tests check what is on screen, and read the stores directly through localStart() and
// crewOf() to see what was really written.
class DispatchBoardBackendTest : public testing::DeviceBackendTest {
 protected:
  DispatchBoardBackendTest() : DeviceBackendTest({.tag = "board", .organization = "Board Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked about here before a device is made.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs", "local_clients"});
    // The context hook looks up device_ at each call, so a test that replaces device_ moves this
    // service to the new device without making a new service. Sync requests and pin cache clearing
    // do nothing here, which leaves the seeded rows as the test wrote them.
    service_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        .context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
        .requestSync = [](bool, bool) {},
        .clearPinCaches = [] {}});
  }
  void TearDown() override {
    // Writes the service still has under way use the device, so they end before the fixture lets
    // go of it. service_ is null when SetUp stopped early.
    if (service_) wait(service_->backgroundWritesDone());
  }

  // Takes the result of an insert with "returning id". The id arrives as text and is parsed here;
  // the statement must have returned a row.
  static std::int64_t idOf(const Json& rows) {
    return std::stoll(rows[0]["id"].get<std::string>());
  }
  // Adds an active technician and returns the backend id used in section and column keys. The
  // random user_id matters: leave() finds the person through it, and names may repeat, as with the
  // two Sam Lees.
  std::int64_t technician(const std::string& name) {
    return idOf(
        sql("insert into public.technicians (organization_id, full_name, is_active, user_id) "
            "values ($1, $2, true, gen_random_uuid()) returning id",
            {org_, name}));
  }
  // Adds approved leave. Requests belong to a user and not to a technician, so the insert selects
  // the user_id from the technician's row. The last date counts as a day off: sick leave from
  // 2027-04-05 to 2027-04-06 still shows on kDay.
  void leave(std::int64_t tech, const std::string& kind, const std::string& from,
             const std::string& to) {
    sql("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
        "ends_on, status) select $1, user_id, $3, $4::date, $5::date, 'approved' from "
        "public.technicians where id = $2::bigint",
        {org_, std::to_string(tech), kind, from, to});
  }
  // A job on kDay at a whole hour, so hour 9 is 9:00. Returns the numeric backend id that sql()
  // statements need, while the text jobId is what the board's keys and localStart() use.
  std::int64_t job(const std::string& jobId, int hour, std::optional<std::int64_t> tech = {},
                   const std::string& planning = "") {
    return jobAt(jobId, kDay.add(std::chrono::hours(hour)), tech, planning);
  }
  // Writes one job into both stores under the same id, and each store holds something the other
  // lacks. The backend row has the planning status and the technician; the device row has the
  // start time. A test that reads the day therefore depends on the two being put together.
  std::int64_t jobAt(const std::string& jobId, DateTime at, std::optional<std::int64_t> tech = {},
                     const std::string& planning = "") {
    // With no planning status the column is left out of the statement, so the table's own default
    // applies. The value list and the parameters must change together: three parameters without
    // it, four with "$4".
    const std::int64_t id = idOf(
        sql("insert into public.jobs (organization_id, job_id, title, status" +
                std::string(planning.empty() ? "" : ", planning_status") +
                ") values ($1, $2, $3, 'Scheduled'" + (planning.empty() ? "" : ", $4") +
                ") returning id",
            planning.empty() ? std::vector<std::string>{org_, jobId, "Job " + jobId}
                             : std::vector<std::string>{org_, jobId, "Job " + jobId, planning}));
    // No technician means no assignment row, which is what makes a job unassigned.
    if (tech)
      sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
          "values ($1, $2, $3)",
          {org_, std::to_string(id), std::to_string(*tech)});
    // The start is stored here alone, in microseconds since the epoch, so this row decides on
    // which day the job shows.
    device_->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"id", id},
                               {"title", "Job " + jobId},
                               {"status", "Scheduled"},
                               {"organization_id", org_},
                               {"synced", 1},
                               {"scheduled_date", at.microsecondsSinceEpoch()}})
        .get();
    return id;
  }

  // What the bare list view needs for kDay, read the way the app's services read it instead of
  // being built by hand.
  struct Day {
    std::vector<DispatchBoardEntry> entries;
    std::vector<TechniciansRow> technicians;
    TechnicianLeaveIndex leave;
  };
  // Reads the entries, the roster and the leave one after the other. The technicians have to come
  // before the leave, since the index is built with them; it is asked for a span from one day
  // before kDay to five days after.
  Day load() {
    Day d;
    d.entries = wait(service_->getDispatchBoardForDay(kDay));
    d.technicians = wait(SchedulingService::activeTechniciansOf(device_->ctx()));
    d.leave = wait(PtoService::leaveIndex(device_->ctx(), kDay.add(std::chrono::hours(24 * 5)),
                                          kDay.subtract(std::chrono::hours(24)), d.technicians));
    return d;
  }

  // Shows the whole day with no filter, so entries and dayEntries are the same. A test plays a
  // filter by shortening entries alone. Pressing "Cover" is recorded in covered_ as the
  // technician's id and name, for example "12 Kim", so the order of presses can be compared.
  DispatchListView::Props props(const Day& d) {
    return {.day = kDay,
            .dayEntries = d.entries,
            .entries = d.entries,
            .technicians = d.technicians,
            .leave = d.leave,
            .onCover = [this](const TechnicianLeave& l, const std::string& name) {
              covered_.push_back(std::to_string(l.technicianId) + " " + name);
            }};
  }
  // Pumps the list by itself, without the board's loading, header or modes, so a test can pass in
  // exactly the entries it wants.
  static void show(WidgetTester& t, DispatchListView::Props p) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = make<DispatchListView>(std::move(p))})}));
    t.pumpAndSettle();
  }
  // The section keys from top to bottom.
  static std::vector<std::string> sectionOrder(WidgetTester& t, const std::vector<std::string>& keys) {
    // Keys that are not on screen are left out instead of failing, so comparing the result with
    // the expected list checks absence as well as order. Two sections at the same height would
    // fall back to the order of their keys.
    std::vector<std::pair<double, std::string>> found;
    for (const auto& k : keys)
      if (t.exists(key(k))) found.emplace_back(laidOutRect(t.findOne(key(k)))->top, k);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [_, k] : found) out.push_back(k);
    return out;
  }

  // The board on the device, at `now`, with the shop locations given.
  DispatchBoardProps board(DateTime now, bool embedded = false,
                           std::vector<OrganizationLocationsRow> shops = {}) {
    // The board gets service_ as a plain pointer, so a test that wants another service must set it
    // before calling this, and must not replace it while the board is still mounted. context_ and
    // techPins_ are looked up at each call and may change later; the shops are copied and the
    // clock stands still at `now`.
    return {.key = ValueKey("board"),
            .embedded = embedded,
            .context = [this] { return context_ ? context_() : base::Future<SyncContext>::ready(device_->ctx()); },
            .scheduling = service_.get(),
            .loadTechPins = [this] { return base::Future<std::vector<TechLocationPin>>::ready(techPins_); },
            .loadShopLocations =
                [shops] { return base::Future<std::vector<OrganizationLocationsRow>>::ready(shops); },
            .now = [now] { return now; }};
  }
  // The tab form is placed in a Scaffold, as it would be inside another page, while the page form
  // is the app's home itself. Both themes are given, and the mode picks between them.
  static Widget host(Widget board, bool embedded, Brightness b = Brightness::light) {
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .localizationsDelegates = AppLocalizations::delegates(),
                .home = embedded ? Scaffold({.body = std::move(board)}) : std::move(board)});
  }
  // Waits for the progress indicator to go, which also happens when a load fails. Passing this
  // alone does not prove that the jobs arrived, so tests look for a job or an error next.
  static void loaded(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(key("dispatch-loading")); }, "the board's load");
    t.pumpAndSettle();
  }
  // The key must sit on the text widget itself, not on a parent around it.
  static std::string textOf(WidgetTester& t, const std::string& k) {
    return t.props<RawTextProps>(key(k)).text;
  }

  // The technicians now assigned in the backend, as text and in id order, so a result can be
  // compared with a plain list. Empty when the job is unassigned.
  std::vector<std::string> crewOf(std::int64_t job) {
    std::vector<std::string> ids;
    for (const auto& row : sql("select technician_id::text as t from public.job_technicians "
                               "where job_id = $1 order by technician_id",
                               {std::to_string(job)}))
      ids.push_back(row["t"]);
    return ids;
  }
  // The start stored on the device, whatever the board happens to show. at(0) throws for an
  // unknown job, which fails the test instead of returning a wrong time.
  DateTime localStart(const std::string& jobId) {
    auto rows = device_->db()
                    .rawQuery("SELECT scheduled_date FROM local_jobs WHERE job_Id = ?", {jobId})
                    .get();
    return DateTime::fromMicrosecondsSinceEpoch(rows.at(0)["scheduled_date"].asInteger());
  }
  // Sets the estimate in the device's row alone. A job without one gets a default length when
  // routes are laid out, so tests that count on exact times set it.
  void estimate(const std::string& jobId, double hours) {
    device_->db()
        .rawQuery("UPDATE local_jobs SET estimated_hours = ? WHERE job_Id = ?", {hours, jobId})
        .get();
  }
  // The day's pins the enrichment reads: each job at this latitude, all on one meridian.
  void placeJobs(std::map<std::string, double> latitudes) {
    // Replaces service_, so it has to run before board() hands the pointer out. The same pins are
    // returned whatever day is asked for, and a job missing from the map stays without a place.
    // One hundredth of a degree of latitude is about 1.1 km.
    service_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        .context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
        .requestSync = [](bool, bool) {},
        .clearPinCaches = [] {},
        .pinsForDay = [latitudes](DateTime) {
          std::vector<MapJobPin> pins;
          for (const auto& [job, lat] : latitudes) pins.push_back({.jobId = job, .lat = lat, .lng = 7.0});
          return base::Future<MapPins>::ready(std::make_shared<const std::vector<MapJobPin>>(pins));
        }});
  }
  // Lets a shown snack bar go, so the next one is the one read.
  static void letSnackGo(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }

  // Declared before service_, so it is destroyed after the service that reads through it.
  std::unique_ptr<testing::Device> device_;
  std::unique_ptr<SchedulingService> service_;
  // The "Cover" presses in the order they came, written by the callback in props().
  std::vector<std::string> covered_;
  // When set, replaces the context the board itself loads with, so a load can be made to fail or
  // wait. service_ keeps its own context and still reaches the device.
  std::function<base::Future<SyncContext>()> context_;
  // Where technicians are now, as the board loads them. Empty unless a test fills it.
  std::vector<TechLocationPin> techPins_;
};

// Four technicians cover the cases: Zed is off with no job and keeps a section, the two Sams have
// one job each, and Ann has neither job nor leave and gets no section.
TEST_F(DispatchBoardBackendTest, SectionsKeepNamesakesApartAndAnOffTechniciansEmptySection) {
  const std::int64_t zed = technician("Zed"), sam1 = technician("Sam Lee"),
                     sam2 = technician("Sam Lee"), ann = technician("Ann");
  leave(zed, "vacation", "2027-04-05", "2027-04-07");
  job("J-1", 9, sam1);
  job("J-2", 11, sam2);
  job("J-3", 8);
  const Day d = load();
  ASSERT_EQ(d.entries.size(), 3u);

  WidgetTester t({.size = {900, 1200}});
  show(t, props(d));
  const std::string z = "dispatch-section-tech-" + std::to_string(zed);
  const std::string s1 = "dispatch-section-tech-" + std::to_string(sam1);
  const std::string s2 = "dispatch-section-tech-" + std::to_string(sam2);
  const std::string a = "dispatch-section-tech-" + std::to_string(ann);
  // Z to A as the roster comes, namesakes in roster order, then the unassigned jobs.
  const std::vector<std::string> expected{z, d.technicians[1].getField<std::int64_t>("id") == sam1
                                                 ? s1
                                                 : s2,
                                          d.technicians[1].getField<std::int64_t>("id") == sam1
                                              ? s2
                                              : s1,
                                          "dispatch-section-unassigned"};
  // Ann's key is asked for but is not among the expected ones, so this also checks that she has no
  // section.
  EXPECT_EQ(sectionOrder(t, {z, s1, s2, a, "dispatch-section-unassigned"}), expected);
  // Grouping by name would put J-1 and J-2 together and give 2 here.
  EXPECT_EQ(t.count(find::descendant(key(s1), find::textContaining("Job J-"))), 1u);
  EXPECT_TRUE(t.exists(find::descendant(key(s1), find::text("Job J-1"))));
  EXPECT_TRUE(t.exists(find::descendant(key(s2), find::text("Job J-2"))));
  EXPECT_TRUE(t.exists(find::descendant(key(z + "-pill"), find::text("Off \u00b7 Vacation"))));
  EXPECT_TRUE(t.exists(find::descendant(key(z + "-count"), find::text("0"))));
  EXPECT_FALSE(t.exists(key(z + "-cover"))) << "only sick leave is covered";
  EXPECT_TRUE(t.exists(find::descendant(
      key("dispatch-off-banner-text"),
      find::text("Zed (Off). They show as off and should not take new work."))));
  EXPECT_FALSE(t.exists(key("dispatch-off-banner-cover")));
  // J-3 is the one job without a technician. This chip is there even at zero, while the at-risk
  // chip and banner below are left out when nothing is at risk.
  EXPECT_TRUE(t.exists(find::descendant(key("dispatch-chip-unassigned"), find::text("Unassigned (1)"))));
  EXPECT_FALSE(t.exists(key("dispatch-chip-at-risk")));
  EXPECT_FALSE(t.exists(key("dispatch-at-risk-banner")));
}

// The first half compares a filtered list with the counts of the whole day; the second checks a
// day with no unassigned job.
TEST_F(DispatchBoardBackendTest, OnlyUnassignedJobsOrNoneAndTheAtRiskCounts) {
  technician("Ann");
  job("U-1", 9, std::nullopt, "at_risk");
  job("U-2", 10, std::nullopt, "at_risk");
  Day d = load();
  {
    WidgetTester t({.size = {900, 1000}});
    auto p = props(d);
    // A filter hides one of them; the banner and chips still count the whole day.
    p.entries = {d.entries[0]};
    show(t, p);
    EXPECT_TRUE(t.exists(key("dispatch-section-unassigned")));
    // The section counts what it shows, 1 after the filter, while the banner and the chips below
    // count dayEntries and say 2.
    EXPECT_TRUE(t.exists(find::descendant(key("dispatch-section-unassigned-count"), find::text("1"))));
    EXPECT_TRUE(t.exists(find::text("2 jobs at risk \u2014 parts may not arrive in time")));
    EXPECT_TRUE(t.exists(find::descendant(key("dispatch-chip-at-risk"), find::text("At risk (2)"))));
    EXPECT_TRUE(t.exists(find::descendant(key("dispatch-chip-unassigned"), find::text("Unassigned (2)"))));
    EXPECT_TRUE(t.exists(find::text("At risk")));
  }
  // A job is a row in each store, so both are emptied before the second half is seeded.
  sql("delete from public.jobs where organization_id = $1", {org_});
  device_->db().rawQuery("DELETE FROM local_jobs").get();
  const std::int64_t bo = technician("Bo");
  job("A-1", 9, bo);
  d = load();
  WidgetTester t({.size = {900, 1000}});
  show(t, props(d));
  EXPECT_FALSE(t.exists(key("dispatch-section-unassigned")));
  EXPECT_TRUE(t.exists(find::descendant(key("dispatch-chip-unassigned"), find::text("Unassigned (0)"))));
  EXPECT_TRUE(t.exists(key("dispatch-section-tech-" + std::to_string(bo))));
}

// Two people are sick on the same day. The banner names both and counts their jobs together, but
// its one "Cover" button has to settle on one of them, while each section has its own.
TEST_F(DispatchBoardBackendTest, TwoSickTechniciansCountBothAndCoverTheFirstSickLeave) {
  const std::int64_t kim = technician("Kim"), lou = technician("Lou");
  // The index runs latest start first, so Lou's leave is the day's first.
  leave(kim, "sick", "2027-04-05", "2027-04-06");
  leave(lou, "sick", "2027-04-06", "2027-04-06");
  job("S-1", 8, kim);
  job("S-2", 10, kim);
  job("S-3", 9, lou);
  const Day d = load();
  // Checked before the screen, so a change in the index's order fails here and not as a puzzling
  // banner text.
  ASSERT_EQ(d.leave.sickOn(kDay).front().technicianId, lou);

  WidgetTester t({.size = {900, 1200}});
  show(t, props(d));
  // Kim's two jobs and Lou's one make the 3.
  EXPECT_TRUE(t.exists(find::descendant(
      key("dispatch-off-banner-text"),
      find::text(
          "Lou (Sick), Kim (Sick). 3 jobs still assigned \u2014 cover them or text a delay."))));
  // The banner's button covers Lou, the first sick leave of the day. Kim is reached through the
  // button of her own section, which gives the order expected below.
  t.tap(key("dispatch-off-banner-cover"));
  t.tap(key("dispatch-section-tech-" + std::to_string(kim) + "-cover"));
  EXPECT_EQ(covered_, (std::vector<std::string>{std::to_string(lou) + " Lou",
                                                std::to_string(kim) + " Kim"}));
  EXPECT_TRUE(t.exists(find::descendant(key("dispatch-section-tech-" + std::to_string(kim) + "-pill"),
                                        find::text("Off \u00b7 Sick"))));
}

// A hint needs two placed jobs of the same technician. Bo's job lies between Ann's in time, 9:00
// between 8:00 and 10:00, so pairing by the clock alone would give wrong hints.
TEST_F(DispatchBoardBackendTest, DriveHintsOnlyBetweenAPairOfOneTechniciansJobs) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo");
  job("H-1", 8, ann);
  job("H-2", 10, ann);
  job("H-3", 9, bo);
  Day d = load();
  ASSERT_EQ(d.entries.size(), 3u);
  // About 12 km north of the first job; Bo's job alone gives no hint.
  for (auto& e : d.entries) {
    // 0.107918 degrees of latitude is about 12 km, which the list words as a drive of 22 minutes.
    const double lat = e.jobId == "H-2" ? 45.107918 : 45.0;
    e = e.copyWith("Somewhere", lat, 7.0);
  }
  WidgetTester t({.size = {278, 900}});
  auto p = props(d);
  p.compact = true;
  show(t, p);
  const std::string a = "dispatch-section-tech-" + std::to_string(ann);
  ASSERT_TRUE(t.exists(key(a + "-drive-1")));
  EXPECT_TRUE(t.exists(find::descendant(key(a + "-drive-1"), find::text("\u2248 22 min drive"))));
  // Three jobs, but one pair with the same technician, so one hint in the whole list.
  EXPECT_EQ(t.count(find::textContaining("min drive")), 1u);
  EXPECT_FALSE(t.exists(key("dispatch-off-banner"))) << "the compact list has no banners";
  EXPECT_FALSE(t.exists(key("dispatch-chip-unassigned")));
  // An overflowing row is reported as an error and would be collected here, which is why the pane
  // is as narrow as 278.
  EXPECT_TRUE(t.takeErrors().empty()) << "the narrow pane overflows nothing";
}

// Runs the page form and the tab form through the same steps: open on today, one day on, back
// again, on once more, and then the button for today.
TEST_F(DispatchBoardBackendTest, ThePageAndTabHeadersNameTodayAndDaysStepByCalendarDate) {
  // New York springs forward in the night to Sunday 8 March 2026: 24 hours on from Saturday
  // 23:30 would be Monday 00:30.
  base::testing::ScopedTimeZone zone("America/New_York");
  // Local times are worked out in the zone in force, so this comes after the zone is set.
  const DateTime saturday = DateTime::local(2026, 3, 7, 23, 30);
  // A job on Sunday shows that the step loaded the right day, and did not just change the date in
  // the header.
  jobAt("SUN-1", DateTime::local(2026, 3, 8, 10));
  for (bool embedded : {false, true}) {
    WidgetTester t({.size = {1000, 800}});
    // The board opens at 23:30, the hour at which adding 24 hours would skip Sunday altogether.
    t.pumpWidget(host(make<DispatchBoardWidget>(board(saturday, embedded)), embedded));
    loaded(t);
    const char* title = embedded ? "Dispatch board" : "Dispatch Board";
    EXPECT_TRUE(t.exists(find::text("Dispatch \u00b7 Today"))) << embedded;
    // The roadside button belongs to the page form; the tab goes without it.
    EXPECT_EQ(t.exists(key("dispatch-roadside")), !embedded);
    EXPECT_TRUE(t.exists(key("dispatch-empty-day")));
    EXPECT_EQ(textOf(t, "dispatch-empty-day"), "No jobs scheduled for Mar 7, 2026.");

    t.tap(key("dispatch-next-day"));
    loaded(t);
    EXPECT_EQ(textOf(t, "dispatch-day"), "Mar 8") << "the next date, not Monday";
    EXPECT_TRUE(t.exists(find::text(title))) << embedded;
    EXPECT_TRUE(t.exists(find::text("Job SUN-1")));

    t.tap(key("dispatch-previous-day"));
    loaded(t);
    EXPECT_EQ(textOf(t, "dispatch-day"), "Mar 7");
    // Moves off today first, because from today itself the button would prove nothing.
    t.tap(key("dispatch-next-day"));
    loaded(t);
    t.tap(key("dispatch-today"));
    loaded(t);
    EXPECT_TRUE(t.exists(find::text("Dispatch \u00b7 Today")));
  }
}

// The rounds of requests between opening the board and its day showing, its jobs with their
// technicians and a technician's leave: a request added in series shows here.
TEST_F(DispatchBoardBackendTest, TheDayTakesItsRoundsOfRequests) {
  const std::int64_t kim = technician("Kim"), lou = technician("Lou");
  leave(lou, "sick", "2027-04-06", "2027-04-06");
  job("R-1", 8, kim);
  job("R-2", 10, lou);
  jobAt("R-3", kDay.add(std::chrono::hours(24 + 9)), kim);
  // Made after the seeding, just before the board is opened.
  http::testing::ClientRounds rounds;
  WidgetTester t({.size = {1000, 800}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(7)))), false));
  // Waits for the day to show but does not settle, so the count is taken before anything that
  // loads afterwards can add to it.
  t.pumpUntil([&] { return !t.exists(key("dispatch-loading")); }, "the board's load");
  // One round means that the reads start together. A read that waited for the answer to another
  // would make a second round.
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Job R-1")));
  EXPECT_TRUE(t.exists(find::textContaining("Lou (Sick)")));
}

// Controls each load through the context, which the board asks for once per load: call 1 fails, 2
// is the retry, 3 is the next day and is held back, 4 is the day after that, and the last is the
// F5 reload.
TEST_F(DispatchBoardBackendTest, AFailingLoadShowsItsErrorWithRetryAndOnlyTheLatestLoadApplies) {
  job("T-1", 9);
  jobAt("N-1", kDay.add(std::chrono::hours(24 + 9)));
  jobAt("N-2", kDay.add(std::chrono::hours(48 + 9)));
  int calls = 0;
  base::Completer<SyncContext> held;
  context_ = [&]() -> base::Future<SyncContext> {
    ++calls;
    if (calls == 1) return base::Future<SyncContext>::failed(
        std::make_exception_ptr(std::runtime_error("backend unreachable")));
    if (calls == 3) return held.future();  // the first of two quick day changes, slow
    return base::Future<SyncContext>::ready(device_->ctx());
  };
  WidgetTester t({.size = {1000, 800}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(8)))), false));
  t.pumpUntil([&] { return t.exists(key("dispatch-retry")); }, "the failure");
  EXPECT_FALSE(t.exists(key("dispatch-loading"))) << "no endless progress indicator";
  EXPECT_EQ(textOf(t, "dispatch-error"), "backend unreachable");
  t.tap(key("dispatch-retry"));
  loaded(t);
  EXPECT_TRUE(t.exists(find::text("Job T-1")));

  t.tap(key("dispatch-next-day"));
  // Lets the first day change start its load before the second tap; without this pump the two taps
  // might not make two loads.
  t.pump();
  t.tap(key("dispatch-next-day"));
  loaded(t);
  EXPECT_TRUE(t.exists(find::text("Job N-2")));
  // The load of the day with N-1 now finishes after the newer one. Its result must not replace the
  // day with N-2 that is already showing.
  held.complete(device_->ctx());
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Job N-2"))) << "the older, slower load is dropped";
  EXPECT_FALSE(t.exists(find::text("Job N-1")));
  EXPECT_EQ(textOf(t, "dispatch-day"), intl::formatDate("MMMd", kDay.add(std::chrono::hours(48))));

  // F5 loads again: a job added meanwhile shows up.
  jobAt("N-3", kDay.add(std::chrono::hours(48 + 11)));
  t.sendKey(LogicalKey::f5);
  loaded(t);
  EXPECT_TRUE(t.exists(find::text("Job N-3")));
}

// Sends the device's requests through a proxy that refuses reads of chosen tables. Half a day,
// such as jobs without their technicians, must show as a failed load and not as a board with gaps.
TEST_F(DispatchBoardBackendTest, AnyFailingBackendReadOfTheDayFailsTheLoadAndEveryFailureIsHeard) {
  testing::FaultProxy proxy(env_.url);
  // service_ looks up device_ at each call, so it goes through the proxy from here on as well.
  device_ = ownerDevice({"local_jobs", "local_clients"}, proxy.url());
  const std::int64_t ann = technician("Ann");
  job("F-1", 9, ann);
  job("F-2", 11);
  // The assignments come embedded in the jobs' read: refusing that read refuses them too.
  struct Case {
    std::set<std::string> failing;  // tables whose reads the backend refuses
  } cases[] = {{{"technicians", "jobs"}}, {{"jobs"}}, {{"technicians"}}};
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.failing);
    proxy.policy = [&](const testing::ProxyRequest& r) {
      // The "?" ends the table name, so "jobs" matches reads of /rest/v1/jobs alone and not of
      // another table whose name begins the same way.
      for (const auto& table : c.failing)
        if (r.target.rfind("/rest/v1/" + table + "?", 0) == 0) return testing::FaultProxy::Step::kRefuse;
      return testing::FaultProxy::Step::kForward;
    };
    WidgetTester t({.size = {1000, 800}});
    t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(8)))), false));
    // Also ends when the job shows. A load that wrongly succeeds then fails at the checks below
    // with its label, instead of running out of time here.
    t.pumpUntil([&] { return t.exists(key("dispatch-retry")) || t.exists(find::text("Job F-1")); },
                "the load");
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Could not load the dispatch board."))) << label;
    EXPECT_FALSE(t.exists(find::text("Job F-1"))) << label;
    if (t.exists(key("dispatch-error")))
      EXPECT_NE(textOf(t, "dispatch-error").find("refused by the fault proxy"), std::string::npos)
          << textOf(t, "dispatch-error");
    // Reads still under way when the first failed have finished and been heard of too.
    base::drainPendingTasks();
    t.pumpAndSettle();
    EXPECT_EQ(t.takeErrors(), std::vector<std::string>{}) << label;
  }

  // With no policy the proxy forwards everything, and the same device loads the day. The failures
  // above therefore came from the refusals and not from the seeding.
  proxy.policy = nullptr;
  WidgetTester t({.size = {1000, 800}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(8)))), false));
  loaded(t);
  EXPECT_TRUE(t.exists(find::text("Job F-1")));
  EXPECT_TRUE(t.exists(find::text("Job F-2")));
  device_ = ownerDevice();  // the proxied device goes while its proxy is still there
}

// 990 and 991 are the two sides of the width limit: at 990 the label is "Cap" and there is no
// split view, at 991 it is "Capacity" and "Split" is offered.
TEST_F(DispatchBoardBackendTest, NarrowWindowsOfferCapAndNoSplitAndANarrowedSplitShowsTheList) {
  const std::int64_t ann = technician("Ann");
  job("W-1", 9, ann);
  WidgetTester t({.size = {990, 800}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  EXPECT_TRUE(t.exists(find::text("Cap")));
  EXPECT_FALSE(t.exists(find::text("Split")));
  t.setWindowSize({991, 800});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Capacity")));
  t.tap(find::text("Split"));
  t.pump();
  EXPECT_TRUE(t.exists(key("dispatch-compact-list")));
  // The map's key carries the day, so this also shows that the split view is on kDay.
  EXPECT_TRUE(t.exists(key("split-" + kDay.toIso8601String())));
  EXPECT_FALSE(t.exists(key("dispatch-off-banner")));
  // Narrowing while the split view is open takes away the mode in use, so the board has to fall
  // back to one that still exists.
  t.setWindowSize({990, 800});
  t.pump();
  EXPECT_TRUE(t.exists(key("dispatch-list-view"))) << "the list, not the map";
  EXPECT_FALSE(t.exists(key("split-" + kDay.toIso8601String())));
  EXPECT_TRUE(t.exists(find::text("Cap")));

  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("dispatch-day-chip")));
  EXPECT_TRUE(t.exists(key("timeline-column-tech-" + std::to_string(ann))));
  t.tap(key("dispatch-week-chip"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("week-column-0")));
  // A day's header in the week picks that day and goes back to the day timeline.
  t.tap(key("week-day-2027-04-08"));
  loaded(t);
  EXPECT_EQ(textOf(t, "dispatch-day"), "Apr 8");
  EXPECT_TRUE(t.exists(key("dispatch-empty-day"))) << "Thursday has no jobs and nobody off";
  t.tap(find::text("Cap"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("dispatch-capacity")));
  EXPECT_EQ(textOf(t, "dispatch-caption"),
            "Capacity for techs, workstations, tools & specialty equipment.");
}

// A job belongs to a shop in two ways: through its technician's home shop, as F-1 does, or through
// its own location, as F-4 does without any technician. F-2 belongs to the other shop and F-3 to
// none.
TEST_F(DispatchBoardBackendTest, TheShopFilterKeepsThatShopsCrewAndJobs) {
  const std::string north = std::to_string(idOf(sql(
      "insert into public.organization_locations (organization_id, name) values ($1, 'North') "
      "returning id", {org_})));
  const std::string south = std::to_string(idOf(sql(
      "insert into public.organization_locations (organization_id, name) values ($1, 'South') "
      "returning id", {org_})));
  const std::int64_t ann = technician("Ann"), bo = technician("Bo"), cy = technician("Cy");
  sql("update public.technicians set home_organization_location_id = $1::bigint where id = $2::bigint",
      {north, std::to_string(ann)});
  sql("update public.technicians set home_organization_location_id = $1::bigint where id in "
      "($2::bigint, $3::bigint)", {south, std::to_string(bo), std::to_string(cy)});
  leave(cy, "sick", "2027-04-06", "2027-04-06");  // off, at South
  job("F-1", 9, ann);
  job("F-2", 10, bo);
  job("F-3", 11);  // no shop, no technician
  const std::int64_t shopJob = job("F-4", 12);
  sql("update public.jobs set organization_location_id = $1::bigint where id = $2::bigint",
      {north, std::to_string(shopJob)});
  std::vector<OrganizationLocationsRow> shops;
  for (const auto& row : sql("select id, name from public.organization_locations where "
                             "organization_id = $1 order by name", {org_}))
    shops.emplace_back(Json{{"id", std::stoll(row["id"].get<std::string>())}, {"name", row["name"]}});

  WidgetTester t({.size = {1000, 1000}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay, false, shops)), false));
  loaded(t);
  // loaded() also returns after a failed load; this prints the reason instead of leaving the
  // checks below to fail without one.
  if (t.exists(key("dispatch-error"))) ADD_FAILURE() << textOf(t, "dispatch-error");
  EXPECT_EQ(textOf(t, "dispatch-caption"), "Day board for tech assignment. Job map is under Jobs \u2192 Map.");
  // Cy has no job and shows just for being off, so her section is there before the filter and gone
  // after it.
  EXPECT_TRUE(t.exists(key("dispatch-section-tech-" + std::to_string(cy))));
  t.tap(key("dispatch-location"));
  t.pumpAndSettle();
  t.tap(find::text("North").last());
  t.pumpAndSettle();
  EXPECT_EQ(textOf(t, "dispatch-caption"), "Showing crew & jobs for the selected shop/yard.");
  for (const char* shown : {"Job F-1", "Job F-4"}) EXPECT_TRUE(t.exists(find::text(shown))) << shown;
  for (const char* hidden : {"Job F-2", "Job F-3"}) EXPECT_FALSE(t.exists(find::text(hidden))) << hidden;
  EXPECT_FALSE(t.exists(key("dispatch-section-tech-" + std::to_string(cy))))
      << "the off technician of another shop loses the empty section";
  // F-3 and F-4 have no technician. F-3 is hidden by the filter and still counted.
  EXPECT_TRUE(t.exists(find::descendant(key("dispatch-chip-unassigned"), find::text("Unassigned (2)"))))
      << "the chips count the whole day";
}

// Counts how often the day's pins are read. Coordinates cost a read, so the list asks for them
// when some technician has two jobs, and the timeline asks whatever the day holds.
TEST_F(DispatchBoardBackendTest, TheListEnrichesOnlyWhenADriveHintCanShowAndTheTimelineAlways) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo");
  job("G-1", 8, ann);
  job("G-2", 10, bo);
  job("G-3", 11);
  int reads = 0;
  service_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
      .context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
      .requestSync = [](bool, bool) {},
      .clearPinCaches = [] {},
      .pinsForDay = [&](DateTime) {
        // G-4 has a pin before the job exists, so adding the job later is enough to complete Ann's
        // pair. G-2 and G-3 stay without a place.
        ++reads;
        return base::Future<MapPins>::ready(std::make_shared<const std::vector<MapJobPin>>(
            std::vector<MapJobPin>{{.jobId = "G-1", .lat = 45.0, .lng = 7.0},
                                   {.jobId = "G-4", .lat = 45.107918, .lng = 7.0}}));
      }});
  WidgetTester t({.size = {1000, 900}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  EXPECT_EQ(reads, 0) << "one job each: no hint can show";
  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  EXPECT_EQ(reads, 1);

  // A second job of Ann's 12 km away: back in the list the hint shows after the enrichment.
  job("G-4", 12, ann);
  t.tap(find::text("List"));
  t.tap(key("dispatch-refresh"));
  loaded(t);
  // One read for the timeline and one for the refresh. Going back to the list does not read by
  // itself.
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(t.exists(find::text("\u2248 22 min drive")));
}

// The empty-day message needs a day with no jobs and nobody off. Kim's leave alone keeps the
// sections and the columns, and the next day, with neither, shows the message in both modes.
TEST_F(DispatchBoardBackendTest, ASickTechnicianOnAnEmptyDayKeepsTheListAndTheTimeline) {
  const std::int64_t kim = technician("Kim");
  leave(kim, "sick", "2027-04-06", "2027-04-06");
  WidgetTester t({.size = {1000, 900}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  EXPECT_FALSE(t.exists(key("dispatch-empty-day")));
  EXPECT_TRUE(t.exists(key("dispatch-section-tech-" + std::to_string(kim) + "-pill")));
  EXPECT_TRUE(t.exists(find::text("Kim (Sick). They show as off and should not take new work.")));
  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key("dispatch-empty-day")));
  EXPECT_TRUE(t.exists(key("timeline-column-tech-" + std::to_string(kim))));
  t.tap(find::text("List"));
  t.tap(key("dispatch-next-day"));
  loaded(t);
  // The advice to try the timeline belongs to the list. It would make no sense once the timeline
  // is open, so it must be gone below.
  EXPECT_TRUE(t.exists(find::text("Try Timeline view to see the day by technician.")));
  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("dispatch-empty-day")));
  EXPECT_FALSE(t.exists(find::text("Try Timeline view to see the day by technician.")));
}

// Lets the board load, then makes the scheduling service fail, so the drop is accepted on screen
// but cannot be written.
TEST_F(DispatchBoardBackendTest, AFailingMoveShowsItsTextAndTheJobStays) {
  const std::int64_t ann = technician("Ann");
  job("M-1", 9, ann);
  bool failing = false;
  service_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
      .context = [&]() -> base::Future<SyncContext> {
        if (failing)
          return base::Future<SyncContext>::failed(
              std::make_exception_ptr(std::runtime_error("The device database is locked")));
        return base::Future<SyncContext>::ready(device_->ctx());
      },
      .requestSync = [](bool, bool) {},
      .clearPinCaches = [] {}});
  WidgetTester t({.size = {1000, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  // Switched on after the load and off again before the refresh, so the move is the step that
  // meets the failure and the reload can read the day.
  failing = true;
  const Rect area = testing::jobAreaOf(t, "timeline-column-tech-" + std::to_string(ann));
  testing::carryBlock(t, "timeline-job-M-1", {area.left + 4, area.top + 300});
  t.pumpUntil([&] { return t.snackBarText() == "The device database is locked"; }, "the failure");
  failing = false;
  t.tap(key("dispatch-refresh"));
  loaded(t);
  const auto rows = device_->db()
                        .rawQuery("SELECT scheduled_date FROM local_jobs WHERE job_Id = 'M-1'")
                        .get();
  ASSERT_EQ(rows.size(), 1u);
  // The stored start is still 9:00, so the failed move left nothing behind on the device.
  EXPECT_EQ(rows.front()["scheduled_date"],
            sqlite::Value(kDay.add(std::chrono::hours(9)).microsecondsSinceEpoch()));
}

// Jobs rescheduled where they were opened (the scheduling service their page and sheet use) leave
// the open board and join it, read again without its spinner and without a refresh.
TEST_F(DispatchBoardBackendTest, JobsRescheduledElsewhereLeaveAndJoinTheOpenBoard) {
  job("R-1", 9);
  jobAt("R-2", kDay.add(std::chrono::hours(24 + 10)));
  WidgetTester t({.size = {1000, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  ASSERT_TRUE(t.exists(find::text("Job R-1")));
  ASSERT_FALSE(t.exists(find::text("Job R-2")));
  // A second service on the same device stands in for the job's own page. The board's service_ is
  // not called, so the board has to hear of the change another way.
  SchedulingService elsewhere(SchedulingService::Hooks{
      .context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
      .requestSync = [](bool, bool) {},
      .clearPinCaches = [] {}});
  wait(elsewhere.updateScheduledDate("R-1", kDay.add(std::chrono::hours(48 + 9))));
  t.pump();
  // The board reads again in the background and keeps the day on screen while it does.
  EXPECT_FALSE(t.exists(key("dispatch-loading")));
  wait(elsewhere.updateScheduledDate("R-2", kDay.add(std::chrono::hours(11))));
  t.pumpUntil([&] { return t.exists(find::text("Job R-2")) && !t.exists(find::text("Job R-1")); },
              "the board as the jobs now are");
  // TearDown waits for the writes of service_ alone, so this one's are awaited here, while it
  // still exists.
  wait(elsewhere.backgroundWritesDone());
}

// M-1 needs Brazing, which Ann, Vic and Kim have and Sol lacks. Vic and Kim are off and Sol is
// not, so each drop raises one question and shows which check asked it.
TEST_F(DispatchBoardBackendTest, DropsAskAboutLeaveAndMissingSkillsAndCancelWritesNothing) {
  const std::int64_t ann = technician("Ann"), vic = technician("Vic"), kim = technician("Kim"),
                     sol = technician("Sol");
  leave(vic, "vacation", "2027-04-05", "2027-04-09");
  leave(kim, "sick", "2027-04-06", "2027-04-06");
  const std::int64_t moved = job("M-1", 9, ann);
  job("M-2", 12);  // keeps the unassigned column
  job("M-3", 15, sol);  // gives Sol a column
  const std::int64_t brazing = idOf(sql(
      "insert into public.org_skills (organization_id, name) values ($1, 'Brazing') returning id", {org_}));
  for (std::int64_t holder : {ann, vic, kim})
    sql("insert into public.technician_skills (technician_id, skill_id) values ($1, $2)",
        {std::to_string(holder), std::to_string(brazing)});
  sql("insert into public.job_requirements (organization_id, job_id, skill_id) values ($1, $2, $3)",
      {org_, std::to_string(moved), std::to_string(brazing)});

  WidgetTester t({.size = {1280, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  const DateTime nine = kDay.add(std::chrono::hours(9)), seven = kDay.add(std::chrono::hours(7));
  // Carries M-1 from wherever it is now to the 7:00 slot of a technician's column and waits for
  // the dialog with the given title. The column is measured at each call, since a reload may have
  // laid the timeline out again.
  auto dropOn = [&](std::int64_t tech, const std::string& asking) {
    const Rect area = testing::jobAreaOf(t, "timeline-column-tech-" + std::to_string(tech));
    testing::carryBlock(t, "timeline-job-M-1", {area.left + 4, area.top + 100});  // 7:00
    t.pumpUntil([&] { return t.exists(find::text(asking)); }, asking);
    t.pumpAndSettle();
  };
  const struct {
    std::int64_t tech;
    const char* title;
    const char* text;
  } refused[] = {
      {vic, "Vic is off", "Vic is off (Vacation). Assign this job anyway?"},
      {kim, "Kim is sick",
       "Kim is out sick. Assign this job anyway, or cancel and cover it with someone else?"},
      {sol, "Missing skills", "Sol is missing: Brazing.\n\nAssign anyway?"},
  };
  // Cancels each question in turn. M-1 therefore stays with Ann at 9:00, which is also where the
  // next drop picks it up.
  for (const auto& c : refused) {
    dropOn(c.tech, c.title);
    EXPECT_TRUE(t.exists(find::text(c.text))) << c.title;
    t.tap(find::text("Cancel"));
    t.pumpAndSettle();
    // Both stores are checked, because a move changes the start on the device and the crew in the
    // backend.
    EXPECT_EQ(localStart("M-1").microsecondsSinceEpoch(), nine.microsecondsSinceEpoch()) << c.title;
    EXPECT_EQ(crewOf(moved), std::vector<std::string>{std::to_string(ann)}) << c.title;
    EXPECT_EQ(t.snackBarText(), "") << "no message after " << c.title;
  }

  // Sick but skilled: one question, then the move and its message.
  dropOn(kim, "Kim is sick");
  t.tap(key("dispatch-move-leave-confirm"));
  t.pumpUntil([&] { return t.snackBarText() == "Moved to Kim at " + intl::formatDate("jm", seven); },
              "the move to Kim");
  // Kim holds the skill, so agreeing to the leave question is enough and no second question
  // follows.
  EXPECT_FALSE(t.exists(find::text("Missing skills")));
  EXPECT_EQ(localStart("M-1").microsecondsSinceEpoch(), seven.microsecondsSinceEpoch());
  EXPECT_EQ(crewOf(moved), std::vector<std::string>{std::to_string(kim)});
  // The move makes the board load again; the next drop needs the block in its new place.
  loaded(t);
  letSnackGo(t);

  dropOn(sol, "Missing skills");
  t.tap(key("dispatch-move-skills-confirm"));
  t.pumpUntil([&] { return t.snackBarText() == "Moved to Sol at " + intl::formatDate("jm", seven); },
              "the move to Sol");
  EXPECT_EQ(crewOf(moved), std::vector<std::string>{std::to_string(sol)});
  loaded(t);
  letSnackGo(t);

  // The unassigned column asks nothing and takes every technician off the job.
  const Rect loose = testing::jobAreaOf(t, "timeline-column-unassigned");
  testing::carryBlock(t, "timeline-job-M-1", {loose.left + 4, loose.top + 100});
  t.pumpUntil([&] { return t.snackBarText() == "Moved to " + intl::formatDate("jm", seven) + " (unassigned)"; },
              "the unassigning move");
  // The crew is cleared in the backend and not just hidden on the board.
  EXPECT_TRUE(crewOf(moved).empty());
  loaded(t);
  letSnackGo(t);

  // A week move of an unassigned job keeps its time of day and says it stays unassigned.
  t.tap(key("dispatch-week-chip"));
  t.pumpAndSettle();
  const Rect thursday = testing::jobAreaOf(t, "week-column-3");
  // The height of the drop within the day does not matter in the week view: M-2 was at 12:00 and
  // is expected at 12:00 on Thursday.
  testing::carryBlock(t, "week-job-M-2", {thursday.left + 3, thursday.top + 40});
  t.pumpUntil([&] {
    return t.snackBarText() ==
           "Moved to " + intl::formatDate("jm", kDay.add(std::chrono::hours(12))) + " (unassigned)";
  }, "the week move");
  EXPECT_EQ(localStart("M-2").microsecondsSinceEpoch(),
            DateTime::local(2027, 4, 8, 12).microsecondsSinceEpoch());
}

// Three routes on separate latitudes, each for one rule. Ann's shows the order and the longest
// length, Bo's and Cy's the smallest change worth making. Each route here begins at 8:00, and no
// driving time is added between stops.
TEST_F(DispatchBoardBackendTest, OptimizeRoutesLaysEachRouteOutBackToBackFromItsTechnician) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo"), cy = technician("Cy");
  // Ann is by her 13:00 job; her 8:00 job is 1.1 km on, her 9:00 job 1.1 km further.
  job("R-8", 8, ann);
  estimate("R-8", 2);
  job("R-9", 9, ann);
  job("R-13", 13, ann);
  estimate("R-13", 6);
  // Ann stands at the place of R-13, so her route begins with the job that was last by time, then
  // R-8 and then R-9.
  techPins_ = {{.name = "Ann", .latitude = 45.0, .longitude = 7.0}};
  // Bo's second job starts 4 minutes after its slot, Cy's 5.
  job("B-1", 8, bo);
  estimate("B-1", 1);
  jobAt("B-2", kDay.add(std::chrono::minutes(9 * 60 + 4)), bo);
  job("C-1", 8, cy);
  estimate("C-1", 1);
  jobAt("C-2", kDay.add(std::chrono::minutes(9 * 60 + 5)), cy);
  placeJobs({{"R-13", 45.0}, {"R-8", 45.01}, {"R-9", 45.02}, {"B-1", 46.0}, {"B-2", 46.01},
             {"C-1", 47.0}, {"C-2", 47.01}});

  WidgetTester t({.size = {1280, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  // Ordering works on placed jobs. A drive hint on screen shows that the coordinates have arrived.
  t.pumpUntil([&] { return t.exists(find::textContaining("min drive")); }, "the coordinates");
  t.tap(key("dispatch-optimize"));
  // R-13, R-8, R-9 and C-2 make 4. B-2 is at 9:04 for a slot at 9:00 and is left alone, while C-2
  // at 9:05 is moved.
  t.pumpUntil([&] { return t.snackBarText() == "Reordered 4 stops (straight-line)."; }, "the ordering");
  const struct {
    const char* job;
    DateTime start;
  } starts[] = {{"R-13", kDay.add(std::chrono::hours(8))},
                {"R-8", kDay.add(std::chrono::hours(12))},  // after 6 hours held to 4
                {"R-9", kDay.add(std::chrono::hours(14))},
                {"B-1", kDay.add(std::chrono::hours(8))},
                {"B-2", kDay.add(std::chrono::minutes(9 * 60 + 4))},
                {"C-2", kDay.add(std::chrono::hours(9))}};
  // Compared as clock times, so a failure prints hours and minutes instead of a count of
  // microseconds.
  for (const auto& s : starts)
    EXPECT_EQ(intl::formatDate("H:mm", localStart(s.job)), intl::formatDate("H:mm", s.start)) << s.job;
  loaded(t);
  EXPECT_TRUE(t.exists(find::descendant(key("dispatch-job-R-8"), find::text(intl::formatDate(
                                             "jm", kDay.add(std::chrono::hours(12)))))))
      << "the board shows the new times";
  letSnackGo(t);

  t.pumpUntil([&] { return t.exists(find::textContaining("min drive")); }, "the coordinates again");
  t.tap(key("dispatch-optimize"));
  // Running it on its own result changes nothing: Ann's stops already follow each other, and B-2's
  // 4 minutes are still too few to count.
  t.pumpUntil([&] { return t.snackBarText() == "Route already looks optimal for geocoded stops."; },
              "the second ordering");
}

// The first run has the at-risk filter on and touches those jobs alone. The second has no filter
// and is stopped halfway by the device, to show which moves remain.
TEST_F(DispatchBoardBackendTest, OptimizeRoutesKeepsToTheFiltersAndTellsHowFarAFailingRunGot) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo");
  job("A-1", 8, ann, "at_risk");
  estimate("A-1", 1);
  // Not at risk and not placed: keeps its time under the new ones.
  jobAt("A-2", kDay.add(std::chrono::minutes(8 * 60 + 30)), ann);
  job("A-3", 12, ann, "at_risk");
  job("B-1", 8, bo);
  job("B-2", 11, bo);
  job("B-3", 13, bo);
  placeJobs({{"A-1", 45.0}, {"A-3", 45.01}, {"B-1", 46.0}, {"B-2", 46.01}, {"B-3", 46.02}});

  WidgetTester t({.size = {1280, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  t.pumpUntil([&] { return t.exists(find::textContaining("min drive")); }, "the coordinates");
  t.tap(key("dispatch-chip-at-risk"));
  t.pumpAndSettle();
  t.tap(key("dispatch-optimize"));
  t.pumpUntil([&] { return t.snackBarText() == "Reordered 1 stop (straight-line)."; }, "the at-risk run");
  // A-1 starts at 8:00 and takes one hour, so A-3 follows at 9:00, even though A-2 sits at 8:30
  // between them.
  EXPECT_EQ(intl::formatDate("H:mm", localStart("A-3")), "9:00");
  EXPECT_EQ(intl::formatDate("H:mm", localStart("A-2")), "8:30");
  // Bo's jobs are not at risk. Without the filter B-2 would have moved, as the second run shows.
  EXPECT_EQ(intl::formatDate("H:mm", localStart("B-2")), "11:00");
  loaded(t);
  letSnackGo(t);
  // The same chip switches the filter off again, so the next run covers Bo's route.
  t.tap(key("dispatch-chip-at-risk"));
  t.pumpAndSettle();

  // The device refuses to move B-3: B-2's move stays, the message says so and the board reloads.
  device_->db()
      .rawQuery("CREATE TRIGGER refuse_b3 BEFORE UPDATE OF scheduled_date ON local_jobs "
                "WHEN old.job_Id = 'B-3' BEGIN SELECT RAISE(ABORT, 'B-3 is locked'); END")
      .get();
  t.pumpUntil([&] { return t.exists(find::textContaining("min drive")); }, "the coordinates again");
  t.tap(key("dispatch-optimize"));
  // Ann's jobs are already in place from the first run, so the one stop done before the failure is
  // B-2.
  t.pumpUntil([&] { return t.snackBarText().starts_with("Optimize routes failed after 1 stop: "); },
              "the failed run");
  EXPECT_NE(t.snackBarText().find("B-3 is locked"), std::string::npos) << t.snackBarText();
  loaded(t);
  // B-1 has no estimate and counts as an hour and a half, so B-2 moves from 11:00 to 9:30. It
  // stays there although the run failed after it.
  EXPECT_EQ(intl::formatDate("H:mm", localStart("B-2")), "9:30");
  EXPECT_TRUE(t.exists(find::descendant(key("dispatch-job-B-2"), find::text(intl::formatDate(
                                             "jm", kDay.add(std::chrono::minutes(9 * 60 + 30)))))));
  // The slot for B-3 would have been 11:00, but the refused update leaves it at 13:00.
  EXPECT_EQ(intl::formatDate("H:mm", localStart("B-3")), "13:00");
}

// Two different answers for a run with nothing to do: too few placed jobs to try at all, and
// enough placed jobs but one for each technician.
TEST_F(DispatchBoardBackendTest, OptimizeRoutesNeedsTwoGeocodedJobsAndOneEachChangesNothing) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo"), cy = technician("Cy");
  job("O-1", 8, ann);
  job("O-2", 10, bo);
  job("O-3", 13, cy);
  job("O-4", 15, cy);  // never placed
  placeJobs({{"O-1", 45.0}});
  WidgetTester t({.size = {1280, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  t.tap(find::text("Timeline"));  // the timeline always places its jobs
  t.pumpAndSettle();
  t.tap(key("dispatch-optimize"));
  // One pump is enough, as this answer is given without waiting for anything.
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Need at least two geocoded jobs today to optimize routes.");
  letSnackGo(t);

  // Takes the board off the screen first, because it holds a plain pointer to the service that
  // placeJobs() replaces.
  t.pumpWidget(SizedBox({}));
  placeJobs({{"O-1", 45.0}, {"O-2", 45.01}, {"O-3", 45.02}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);
  t.tap(find::text("Timeline"));
  t.pumpAndSettle();
  t.tap(key("dispatch-optimize"));
  t.pumpUntil([&] { return t.snackBarText() == "Route already looks optimal for geocoded stops."; },
              "the run");
  // Cy has two jobs but one is not placed, so there is nothing to order for Cy and O-4 keeps its
  // time.
  EXPECT_EQ(intl::formatDate("H:mm", localStart("O-4")), "15:00");
}

// A press before the board has its jobs (still loading, or after a failed load) is answered too.
TEST_F(DispatchBoardBackendTest, OptimizeRoutesAnswersWhileTheBoardLoadsAndAfterItFailed) {
  const std::int64_t ann = technician("Ann");
  job("L-1", 8, ann);
  job("L-2", 10, ann);
  placeJobs({{"L-1", 45.0}, {"L-2", 45.01}});
  base::Completer<SyncContext> held;
  // Loads wait on the same future, so the board stays in its loading state until the test ends it
  // with an error.
  context_ = [&] { return held.future(); };
  WidgetTester t({.size = {1280, 1100}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  t.pump();
  ASSERT_TRUE(t.exists(key("dispatch-loading")));
  t.tap(key("dispatch-optimize"));
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Need at least two geocoded jobs today to optimize routes.")
      << "while the board loads";
  held.completeError(std::make_exception_ptr(std::runtime_error("backend unreachable")));
  t.pumpUntil([&] { return t.exists(key("dispatch-retry")); }, "the failure");
  letSnackGo(t);
  t.tap(key("dispatch-optimize"));
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Need at least two geocoded jobs today to optimize routes.")
      << "after the failed load";
  // Had the jobs been ordered, L-2 would have followed L-1 at 9:30, so 10:00 shows that neither
  // press wrote anything.
  EXPECT_EQ(intl::formatDate("H:mm", localStart("L-2")), "10:00");
}

// Puts the same three jobs into two databases, the test device's for the board and the app's own
// for the map, then filters the list and opens a job that is left on the map alone.
TEST_F(DispatchBoardBackendTest, TheSplitViewAt991MapsTheDayAndAHiddenJobsPinOpensItsSheet) {
  // The map reads the app's own database: the same jobs there, their addresses placed before.
  testing::ManagedDatabase app;
  // Map tiles come from a fake, and the geocoding hosts are emptied below, so addresses are found
  // in the cache and not over the network.
  ImageLoader::install(std::make_shared<ui::testing::FakeMapTiles>());
  auto& hosts = JobGeocodingService::instance().hosts();
  // A copy and not a reference, since the original is emptied next and put back at the end.
  const auto publicHosts = hosts;
  hosts.photon.clear();
  hosts.nominatim.clear();
  JobMapPlanningService::instance().invalidatePinCache();
  base::runUntil(JobGeocodingService::instance().geocodeAddress("nowhere"));
  const std::int64_t ann = technician("Ann Lee");
  const struct {
    const char* job;
    int hour;
    std::optional<std::int64_t> tech;
    const char* street;
    double lat, lng;
  } jobs[] = {{"SP-1", 8, ann, "1 Oak St", 33.40, -111.80},
              {"SP-2", 10, ann, "2 Elm St", 33.43, -111.84},
              {"SP-3", 13, std::nullopt, "3 Ash Ave", 33.38, -111.76}};
  for (const auto& j : jobs) {
    job(j.job, j.hour, j.tech);
    // The key must match the one made from the job's street and city, so it is built with the same
    // normalizing function from "1 Oak St, Mesa" and so on. Otherwise the job would have no pin.
    app.db()
        .insert("local_geocode_cache",
                {{"address_key", JobGeocodingService::normalizeKey(std::string(j.street) + ", Mesa")},
                 {"latitude", j.lat},
                 {"longitude", j.lng},
                 {"updated_at", 1}},
                sqlite::Conflict::replace)
        .get();
    app.db()
        .insert("local_jobs", {{"job_Id", j.job},
                               {"title", "Job " + std::string(j.job)},
                               {"scheduled_date", kDay.add(std::chrono::hours(j.hour)).microsecondsSinceEpoch()},
                               {"service_street", j.street},
                               {"service_city", "Mesa"},
                               {"estimated_hours", 2.0}})
        .get();
  }
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t({.size = {991, 760}});
    t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(8)))), false, b));
    loaded(t);
    // Only the unassigned job in the list; the map still has the day.
    t.tap(key("dispatch-chip-unassigned"));
    t.pumpAndSettle();
    t.tap(find::text("Split"));
    t.pumpUntil([&] { return t.exists(key("job-map-pin-SP-1")); }, "the map's pins");
    t.pumpAndSettle();
    // SP-3 is the unassigned job that passes the filter. SP-1 is hidden from the list, yet its pin
    // is on the map.
    EXPECT_TRUE(t.exists(find::descendant(key("dispatch-compact-list"), find::text("Job SP-3"))));
    EXPECT_FALSE(t.exists(find::descendant(key("dispatch-compact-list"), find::text("Job SP-1"))));
    const std::string path =
        shotsFolder() + "/dispatch-split-991-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;

    // The pin opens a card and the card opens the schedule sheet, so a job the filter hides can
    // still be rescheduled from the map.
    t.tap(key("job-map-pin-SP-1"));
    t.pumpAndSettle();
    t.tap(key("job-map-card-job"));
    t.pumpUntil([&] { return t.exists(find::text("Schedule job")); }, "the schedule sheet");
    EXPECT_TRUE(t.exists(find::text("Job SP-1")));
    t.pumpAndSettle();
  }
  // The hosts, the pin cache and the image loader are shared by the whole process, so they are put
  // back for the tests that run after this one.
  hosts = publicHosts;
  JobMapPlanningService::instance().invalidatePinCache();
  ImageLoader::install(nullptr);
}

// The notices go out through the app's own client, signed in as the owner.
class DispatchBoardNoticeTest : public DispatchBoardBackendTest {
 protected:
  // The order matters: the base SetUp makes the organization and the owner, the app's client is
  // then pointed at this backend and signed in, and the organization context follows. Texting is
  // switched on for the organization last.
  void SetUp() override {
    DispatchBoardBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SupaLoom::reinitialize(env_.anonKey, env_.url);
    wait(SupaLoom::client()->auth().signInWithPassword(email_, testing::kDevicePassword));
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = "owner"});
    sql("update public.organizations set sms_enabled = true where id = $1::uuid", {org_});
  }
  // Undoes SetUp from the end. It also runs when SetUp stopped early, so the client is disposed of
  // only if it was made.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    if (SupaLoom::isInitialized()) SupaLoom::dispose();
    DispatchBoardBackendTest::TearDown();
  }
  // The text messages handed over for sending, oldest first. Limited to this organization, so rows
  // left by other tests are not counted.
  std::vector<Json> outbox() {
    std::vector<Json> out;
    for (const auto& r : sql("select body::text as body from public.function_outbox where "
                             "function_name = 'send-sms' and body->>'organization_id' = $1 "
                             "order by id",
                             {org_}))
      out.push_back(Json::parse(r.at("body").get<std::string>()));
    return out;
  }
  // The notices to the office in the order they were recorded, apart from the texts to customers,
  // so a test can tell one from the other.
  std::vector<std::string> eventKeys() {
    std::vector<std::string> keys;
    for (const auto& r : sql("select event_key from public.notification_events where "
                             "organization_id = $1::uuid order by id", {org_}))
      keys.push_back(r.at("event_key"));
    return keys;
  }
  // Opens the job's menu and taps an entry without waiting for what follows; the caller waits for
  // the message it expects.
  void pick(WidgetTester& t, const std::string& jobKey, const char* item) {
    t.tap(key("dispatch-job-" + jobKey + "-menu"));
    t.pumpAndSettle();
    t.tap(find::text(item));
  }
};

// Sends both notices for a job with a phone number and one for a job without. The text to the
// customer and the notice to the office are separate, and a missing phone number must stop the
// first alone.
TEST_F(DispatchBoardNoticeTest, OnMyWayTextsTheCustomerAndWithoutAPhoneTheComposerSaysSo) {
  const std::int64_t ann = technician("Ann");
  const std::string client = std::to_string(idOf(sql(
      "insert into public.clients (organization_id, client_id, first_name, phone) values ($1, "
      "'C-9', 'Dana', '555-010-2000') returning id", {org_})));
  const std::int64_t withPhone = job("P-1", 9, ann);
  sql("update public.jobs set client_id = $1::bigint where id = $2::bigint",
      {client, std::to_string(withPhone)});
  job("P-2", 11, ann);  // no client, so no phone
  WidgetTester t({.size = {1000, 900}});
  t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay)), false));
  loaded(t);

  pick(t, "P-1", "On my way (text + notify office)");
  const std::string sent = "On-my-way text sent from your company number and logged, office notified.";
  t.pumpUntil([&] { return t.snackBarText() == sent; }, "the sent notice");
  // Read from the backend after the message, so the message is not believed by itself.
  const auto texts = outbox();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].at("to_phone"), "555-010-2000");
  EXPECT_NE(texts[0].at("body").get<std::string>().find(
                "(scheduled " + intl::formatDate("jm", kDay.add(std::chrono::hours(9))) + ")"),
            std::string::npos)
      << "without pins the ETA is the scheduled time";
  EXPECT_EQ(eventKeys(), std::vector<std::string>{"job.enroute"});

  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();
  pick(t, "P-1", "Arrived (text + notify office)");
  t.pumpUntil([&] { return t.snackBarText().starts_with("Arrival text sent"); }, "the arrival");
  ASSERT_EQ(outbox().size(), 2u);
  // On arrival there is nothing left to estimate, so neither the scheduled time nor the minutes
  // away may appear in the text.
  const std::string arrival = outbox()[1].at("body");
  EXPECT_EQ(arrival.find("(scheduled"), std::string::npos) << arrival;
  EXPECT_EQ(arrival.find("min away"), std::string::npos) << arrival;

  t.pump(std::chrono::seconds(5));
  pick(t, "P-2", "Arrived (text + notify office)");
  t.pumpUntil([&] { return t.snackBarText() == "No phone number on file."; }, "the composer's word");
  EXPECT_EQ(outbox().size(), 2u) << "no text without a phone";
  // The second "job.arrived" is P-2's, recorded although no text was sent.
  EXPECT_EQ(eventKeys(), (std::vector<std::string>{"job.enroute", "job.arrived", "job.arrived"}))
      << "the office is told all the same";
}

// Writes a picture of each mode in both themes. The four jobs give the list a ready one, one
// waiting for parts, one of a sick technician and one that is unassigned and at risk.
TEST_F(DispatchBoardBackendTest, ScreenshotsOfEveryModeLightAndDark) {
  ui::registerFonts();
  const std::int64_t ann = technician("Ann Lee"), bo = technician("Bo Chen");
  leave(bo, "sick", "2027-04-06", "2027-04-06");
  job("S-1", 8, ann, "ready");
  job("S-2", 10, ann, "waiting_parts");
  job("S-3", 9, bo);
  job("S-4", 13, std::nullopt, "at_risk");
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t({.size = {1000, 900}});
    t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(8)))), false, b));
    loaded(t);
    const std::string path = folder + "/dispatch-list-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    t.tap(find::text("Timeline"));
    t.pumpAndSettle();
    const std::string shade = b == Brightness::dark ? "dark" : "light";
    // The name tells the mode and the theme, so the pictures of one pass do not overwrite those of
    // the other.
    auto shot = [&](const std::string& name) {
      const std::string path = folder + "/dispatch-" + name + "-" + shade + ".png";
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    };
    shot("day");
    // Ann's first job dropped on Bo, who is sick: the question before the move.
    const Rect boArea = testing::jobAreaOf(t, "timeline-column-tech-" + std::to_string(bo));
    testing::carryBlock(t, "timeline-job-S-1", {boArea.left + 4, boArea.top + 100});
    t.pumpUntil([&] { return t.exists(key("dispatch-move-leave-confirm")); }, "the leave question");
    t.pumpAndSettle();
    shot("move-leave");
    // Cancelled so that nothing is written: the second pass, in the dark theme, needs S-1 to be
    // Ann's again.
    t.tap(key("dispatch-move-leave-cancel"));
    t.pumpAndSettle();
    t.tap(key("dispatch-week-chip"));
    t.pumpAndSettle();
    shot("week");
    t.tap(find::text("Capacity"));
    t.pumpUntil([&] { return !t.exists(key("capacity-loading")); }, "the capacity load");
    t.pumpAndSettle();
    shot("capacity");

    // The Jobs page's tab form, narrow.
    t.setWindowSize({700, 900});
    // Same tester, but now the tab form in a narrower window, so the board is loaded again before
    // its picture is taken.
    t.pumpWidget(host(make<DispatchBoardWidget>(board(kDay.add(std::chrono::hours(8)), true)), true, b));
    loaded(t);
    shot("tab");
  }
}

}  // namespace
}  // namespace app
