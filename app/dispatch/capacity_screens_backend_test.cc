// The capacity calendar panel and the skills and resources screen headless against the local
// backend: the rows' hours, bars, pills and counts, day steps by calendar date, only the latest
// load shown, failures, and every edit of the screen with what it writes (and what it does not).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/dispatch/capacity_calendar_panel.h"
#include "app/dispatch/capacity_setup_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/resources/capacity_day_board.h"
#include "app/services/resources/capacity_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/icon_fonts.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;
using supabase::testing::wait;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The board around the panel: it takes the day the panel asks for and hands it back.
class Host : public StatefulWidget {
 public:
  // The fixed key lets a test reach HostState, and through it the day and shop given to the panel.
  Host(DateTime day, CapacityContext context, std::optional<std::int64_t> location = {})
      : StatefulWidget(ValueKey("host")),
        day(day),
        context(std::move(context)),
        location(location) {}
  DateTime day;
  CapacityContext context;
  std::optional<std::int64_t> location;
  std::shared_ptr<StateBase> createState() const override;
};

// Day and shop are copied from the widget once, in initState. From then on the state's own copies
// feed the panel, and each change rebuilds it with new arguments, which is what sets off its
// didUpdateWidget.
class HostState : public State<Host> {
 public:
  void initState() override {
    day_ = widget().day;
    location_ = widget().location;
  }
  Widget build(BuildContext&) override {
    return Scaffold({.body = make<CapacityCalendarPanel>(
                         day_,
                         [this](DateTime d) {
                           // Logged before it is applied, so a test can check the exact date and
                           // time the panel asked for, apart from what is shown afterwards.
                           asked.push_back(d);
                           setDay(d);
                         },
                         location_, widget().context)});
  }
  // Called by the panel's callback and also directly by tests, which can thus hand over a day that
  // no button would produce.
  void setDay(DateTime d) {
    setState([&] { day_ = d; });
  }
  void setLocation(std::optional<std::int64_t> location) {
    setState([&] { location_ = location; });
  }
  // Holds the panel's own requests in order; a direct setDay leaves no entry.
  std::vector<DateTime> asked;

 private:
  // A placeholder, replaced in initState before the first build reads it.
  DateTime day_ = DateTime::local(2000);
  std::optional<std::int64_t> location_;
};

std::shared_ptr<StateBase> Host::createState() const {
  return std::make_shared<HostState>();
}

// Where pictures for a developer go (BALTRUNE_SHOTS_DIR, else the test's temporary folder), with
// the app's fonts known so that they draw as in the program.
std::string shotsFolder() {
  // Registering the fonts is a side effect that SetUp relies on too, where it calls this and drops
  // the folder.
  ui::registerFonts();
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset, which keeps the pictures from being written
  // to the root of the file system.
  return dir && *dir ? dir : ::testing::TempDir();
}

// Both themes are supplied and the mode picks one, so a test can compare colours with
// WexloomTheme::forBrightness of the same brightness.
Widget app(Widget home, Brightness brightness = Brightness::light) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .localizationsDelegates = AppLocalizations::delegates(),
              .home = std::move(home)});
}

// Tests put their data straight into the backend with SQL, and jobs into the device's database
// too, then drive the widgets and read back both the screen and the tables. The helpers return
// backend ids so that rows can be linked to each other.
class CapacityScreensTest : public testing::DeviceBackendTest {
 protected:
  CapacityScreensTest()
      : DeviceBackendTest({.tag = "capscreens", .organization = "Capacity Screens Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // The base set-up may skip or fail the test; a return is needed because neither would stop
    // this override from going on to make a device.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs"});
    shotsFolder();
  }

  CapacityContext context() {
    // The device is asked at each call, not when the function is made. The function holds a
    // pointer to the fixture and must not outlive it.
    return [this] { return base::Future<SyncContext>::ready(device_->ctx()); };
  }

  // " returning id" is appended to the text, so the statement must be an insert without a
  // returning clause or closing semicolon of its own.
  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return idOf(sql(statement + " returning id", params));
  }
  // An active technician who can sign in, so that leave can name them.
  std::int64_t tech(const std::string& name) {
    // The random user_id is what leave() later copies into its request; without it the leave row
    // would have no user to refer to.
    return id(
        "insert into public.technicians (organization_id, full_name, is_active, user_id) "
        "values ($1, $2, true, gen_random_uuid())",
        {org_, name});
  }
  std::int64_t skill(const std::string& name) {
    return id("insert into public.org_skills (organization_id, name) values ($1, $2)",
              {org_, name});
  }
  // The order of calls can matter, as skills read back by row id come in the order they were
  // inserted.
  void hold(std::int64_t technician, std::int64_t skillId) {
    sql("insert into public.technician_skills (technician_id, skill_id) values "
        "($1::bigint, $2::bigint)",
        {std::to_string(technician), std::to_string(skillId)});
  }
  std::int64_t resource(const std::string& name, const std::string& type) {
    return id(
        "insert into public.org_resources (organization_id, name, resource_type) values "
        "($1, $2, $3)",
        {org_, name, type});
  }
  // A job on the backend and on the device at the time, with its estimate (none when empty).
  std::int64_t job(const std::string& jobId, DateTime at, const std::string& hours = "") {
    // The two halves differ: the schedule and the estimate go into the device's row, while the
    // backend's row carries just organization, job id and title. Requirements link to the backend
    // id, which is the one returned.
    sqlite::ColumnValues row{
        {"job_Id", jobId},       {"title", jobId},
        {"status", "Scheduled"}, {"organization_id", org_},
        {"synced", 1},           {"scheduled_date", at.microsecondsSinceEpoch()}};
    // With no hours the column is left out of the insert altogether, which is not the same as
    // storing an empty text.
    if (!hours.empty()) row.push_back({"estimated_hours", hours});
    device_->db().insert("local_jobs", row).get();
    return id("insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'x')",
              {org_, jobId});
  }
  void require(std::int64_t jobId, const char* column, std::int64_t what) {
    // The column name is pasted into the SQL, as a name cannot be a bound parameter. Callers pass
    // "skill_id" or "resource_id".
    sql(std::string("insert into public.job_requirements (organization_id, job_id, ") + column +
            ") values ($1, $2::bigint, $3::bigint)",
        {org_, std::to_string(jobId), std::to_string(what)});
  }
  void leave(std::int64_t technician, const std::string& kind, const std::string& day) {
    // The request is made by selecting the technician's row, so the caller needs no user id. The
    // one date serves as first and last day, and the status is approved from the start.
    sql("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
        "ends_on, status) select $1, user_id, $3, $4::date, $4::date, 'approved' from "
        "public.technicians where id = $2::bigint",
        {org_, std::to_string(technician), kind, day});
  }
  std::string count(const std::string& table, const std::string& where = "true") {
    // The condition is pasted in after the organization filter, so this suits tables that carry
    // organization_id. The number comes back as text and is compared with strings such as "1".
    return sql("select count(*)::text as n from public." + table +
                   " where organization_id = $1 and " + where,
               {org_})[0]["n"];
  }

  static void loaded(WidgetTester& t, const char* loading) {
    // Waits for the spinner to be gone, not for it to have come. After an action that starts a
    // load, a pump is needed first, or the wait could be met by the old screen.
    t.pumpUntil([&] { return !t.exists(key(loading)); }, "the load");
  }
  // An empty context function stands for the fixture's own, so tests pass one just to delay, fail
  // or replace the context.
  void openPanel(WidgetTester& t, DateTime day, CapacityContext where = {},
                 Brightness brightness = Brightness::light,
                 std::optional<std::int64_t> location = std::nullopt) {
    t.pumpWidget(app(make<Host>(day, where ? where : context(), location), brightness));
    loaded(t, "capacity-loading");
  }
  void openSetup(WidgetTester& t, CapacityContext where = {},
                 Brightness brightness = Brightness::light) {
    // The same fallback as in openPanel, with the screen opened directly and no panel beneath it.
    t.pumpWidget(app(make<CapacitySetupScreen>(where ? where : context()), brightness));
    loaded(t, "setup-loading");
  }
  // The panel's card of the row with this name.
  static std::string card(WidgetTester& t, const char* kind, const std::string& name) {
    // Cards are keyed by position, so the name is searched from 0 upwards. Positions have no gaps,
    // and the first missing key ends the list; 50 bounds the search.
    for (int i = 0; i < 50; ++i) {
      const std::string k = std::string("capacity-") + kind + "-" + std::to_string(i);
      if (!t.exists(key(k))) break;
      if (t.exists(find::descendant(key(k), find::text(name)))) return k;
    }
    // The failure is recorded without ending the test. "none" then names no card, so a caller that
    // goes on to read its line looks for a key that is not there.
    ADD_FAILURE() << "no card of " << name;
    return "none";
  }
  static std::string text(WidgetTester& t, const Finder& f) {
    return t.props<RawTextProps>(f).text;
  }
  static std::string line(WidgetTester& t, const std::string& card) {
    return text(t, key(card + "-line"));
  }
  // No pill gives nullopt, which a test can tell from a pill with an empty text.
  static std::optional<std::string> pill(WidgetTester& t, const std::string& card) {
    if (!t.exists(key(card + "-pill"))) return std::nullopt;
    return text(t, find::descendant(key(card + "-pill"), find::byKind("Text")));
  }
  static void until(WidgetTester& t, const Finder& f) {
    t.pumpUntil([&] { return t.exists(f); }, f.description);
  }
  void tapAndSettle(WidgetTester& t, const Finder& f) {
    // Settling lets animations finish, and a short-lived spinner may come and go meanwhile. Tests
    // that want to see the spinner use a plain tap and pump instead.
    t.tap(f);
    t.pumpAndSettle();
  }
  // The screen's dialog: its field typed, then the button.
  void nameDialog(WidgetTester& t, const std::string& text, const char* button) {
    // A single pump follows the button, so the caller can look at the very next frame, for
    // instance to see that no load began.
    t.enterText(key("skill-name"), text);
    t.tap(key(button));
    t.pump();
  }

  std::unique_ptr<testing::Device> device_;
};

// ---- the panel

TEST_F(CapacityScreensTest, RowsShowHoursBarsPillsAndCounts) {
  const DateTime day = DateTime::local(2027, 6, 2);
  // Every job in this test starts at nine, well inside the day, so no row depends on how the ends
  // of the day are treated.
  const DateTime nine = day.add(std::chrono::hours(9));
  const std::int64_t ann = tech("Ann"), bob = tech("Bob"), cy = tech("Cy"), dee = tech("Dee"),
                     eve = tech("Eve"), fay = tech("Fay");
  // The estimates sit around the limits for an 8 hour day: 7 hours is a ratio of 0.875 and warns,
  // 8.04 is slightly over yet not overbooked, and 8.1 is overbooked.
  assign(job("J-ANN", nine, "7"), ann);
  assign(job("J-BOB", nine, "8.04"), bob);
  assign(job("J-CY", nine, "8.1"), cy);
  assign(job("J-DEE", nine, "2"), dee);
  // Dee keeps a job on her sick day and Fay has none on her vacation, so the two differ in the
  // coverage reminder alone. The leave date must be the same as the day shown.
  leave(dee, "sick", "2027-06-02");
  leave(fay, "vacation", "2027-06-02");
  const std::vector<std::string> six{"Alarms", "Boilers", "Ducts", "Gas", "Pumps", "Wiring"};
  for (const auto& name : six) hold(eve, skill(name));
  const std::int64_t bay = resource("Bay", "workstation"),
                     press = resource("Press", "specialty_tool");
  resource("Lathe", "tool");
  std::vector<std::int64_t> bayJobs;
  // Three one-hour jobs need the bay and the first also needs the press. That job counts in full
  // for each, giving 3.0 and 1.0 hours, and with no technician assigned it adds to nobody's line.
  for (const char* name : {"J-1", "J-2", "J-3"}) bayJobs.push_back(job(name, nine, "1"));
  for (const auto j : bayJobs) require(j, "resource_id", bay);
  require(bayJobs[0], "resource_id", press);

  WidgetTester t({.size = {480, 1400}});
  openPanel(t, day);
  EXPECT_EQ(text(t, key("capacity-day")), "Wednesday, June 2");
  // The one overbooked row is Cy; Bob's 8.04 hours do not count.
  EXPECT_EQ(text(t, key("capacity-summary")), "6 techs \u00b7 3 resources \u00b7 1 overbooked");

  const WexloomTheme& wx = WexloomTheme::forBrightness(Brightness::light);
  const struct {
    const char* name;
    const char* line;
    double bar;
    Color color;
    std::optional<std::string> pill;
  } technicians[] = {
      {"Ann", "7.0h / 8h \u00b7 1 job", 0.875, wx.warning(), std::nullopt},
      {"Bob", "8.0h / 8h \u00b7 1 job", 1, wx.warning(), std::nullopt},
      {"Cy", "8.1h / 8h \u00b7 1 job", 1, wx.error(), "Overbooked"},
      // Off sick with a job left: no capacity, an empty bar, and a reminder to cover it.
      {"Dee", "2.0h / 0h \u00b7 1 job", 0, wx.primary(), "Off \u00b7 Sick \u00b7 cover"},
      {"Fay", "0.0h / 0h", 0, wx.primary(), "Off \u00b7 Vacation"},
  };
  // The expected values follow from the hours: Ann's bar is 7 / 8 = 0.875, Bob's 8.04 / 8 = 1.005
  // is cut to 1, and Dee's and Fay's are 0 because their capacity is 0.
  for (const auto& c : technicians) {
    SCOPED_TRACE(c.name);
    const std::string k = card(t, "technician", c.name);
    EXPECT_EQ(line(t, k), c.line);
    const auto& bar = t.props<ProgressProps>(key(k + "-bar"));
    // A bar without a value would read as -1 and fail, instead of passing for the empty bar
    // expected of Dee and Fay.
    EXPECT_DOUBLE_EQ(bar.value.value_or(-1), c.bar);
    EXPECT_EQ(bar.color, c.color);
    EXPECT_EQ(bar.minHeight, 8);
    EXPECT_EQ(pill(t, k), c.pill);
  }

  // Four of Eve's six skills, then her hours.
  const std::string eveLine = line(t, card(t, "technician", "Eve"));
  // Just the number of names is checked, so the test does not depend on which four of the six come
  // first.
  int shown = 0;
  for (const auto& name : six) shown += eveLine.find(name) != std::string::npos;
  EXPECT_EQ(shown, 4) << eveLine;
  // Having no jobs, Eve's line must end with the hours and carry no job count.
  EXPECT_TRUE(eveLine.ends_with(" \u00b7 0.0h / 8h")) << eveLine;

  const struct {
    const char* name;
    const char* line;
  } resources[] = {{"Bay", "Workstation \u00b7 3.0h / 8h \u00b7 3 jobs"},
                   {"Press", "Specialty tool \u00b7 1.0h / 8h \u00b7 1 job"},
                   {"Lathe", "Tool \u00b7 0.0h / 8h"}};
  // The lathe has no requirement at all and still gets a card, with its hours and no job part.
  for (const auto& c : resources) EXPECT_EQ(line(t, card(t, "resource", c.name)), c.line) << c.name;
  EXPECT_FALSE(t.exists(key("capacity-no-resources")));

  const std::string folder = shotsFolder();
  t.setWindowSize({480, 1100});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The panel is opened again for each brightness. The check covers that the picture could be
    // written, not how it looks; judging that is left to a person.
    openPanel(t, day, {}, b);
    t.pumpAndSettle();
    const std::string path =
        folder + "/capacity-panel-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

TEST_F(CapacityScreensTest, DayButtonsStepByCalendarDateAndReloadOnlyForANewDate) {
  // New York springs forward in the night to Sunday 8 March 2026: 24 hours on from Saturday
  // 23:30 is Monday 00:30.
  base::testing::ScopedTimeZone zone("America/New_York");
  const DateTime saturday = DateTime::local(2026, 3, 7, 23, 30);
  // The job lies on Sunday, so Ann's hours tell which date was really loaded: 0.0 on Saturday and
  // 3.0 on Sunday.
  assign(job("J-SUN", DateTime::local(2026, 3, 8, 10), "3"), tech("Ann"));
  WidgetTester t;
  openPanel(t, saturday);
  EXPECT_EQ(line(t, card(t, "technician", "Ann")), "0.0h / 8h");

  t.tap(key("capacity-next-day"));
  // One frame is enough for the host to rebuild the panel with the new day and for the spinner to
  // appear, which shows that the step started a load.
  t.pump();
  auto& host = t.state<HostState>(key("host"));
  ASSERT_EQ(host.asked.size(), 1u);
  // The clock time is kept across the short night. Adding 24 hours would have given Monday and
  // skipped Sunday's job.
  EXPECT_EQ(host.asked[0], DateTime::local(2026, 3, 8, 23, 30));
  EXPECT_TRUE(t.exists(key("capacity-loading")));
  loaded(t, "capacity-loading");
  EXPECT_EQ(text(t, key("capacity-day")), "Sunday, March 8");
  EXPECT_EQ(line(t, card(t, "technician", "Ann")), "3.0h / 8h \u00b7 1 job");

  t.tap(key("capacity-previous-day"));
  t.pump();
  ASSERT_EQ(host.asked.size(), 2u);
  // Stepping back returns to exactly the starting moment, so the two directions undo each other
  // even over the clock change.
  EXPECT_EQ(host.asked[1], saturday);
  loaded(t, "capacity-loading");
  EXPECT_EQ(text(t, key("capacity-day")), "Saturday, March 7");

  // Another time on the same date is the same day: nothing is loaded again.
  host.setDay(DateTime::local(2026, 3, 7, 8, 0));
  // The frame after the change shows no spinner, although the new time is 15 and a half hours
  // earlier.
  t.pump();
  EXPECT_FALSE(t.exists(key("capacity-loading")));
}

TEST_F(CapacityScreensTest, TheShopFilterNarrowsTheTechniciansAndItsChangeReloads) {
  const std::int64_t ann = tech("Ann");
  tech("Bob");
  resource("Bay", "workstation");
  const std::int64_t north =
      id("insert into public.organization_locations (organization_id, name) values ($1, 'North')",
         {org_});
  // Ann alone gets the north shop as her home; Bob has none and must drop out while the filter is
  // set.
  sql("update public.technicians set home_organization_location_id = $1::bigint where id = "
      "$2::bigint",
      {std::to_string(north), std::to_string(ann)});
  WidgetTester t;
  openPanel(t, DateTime::local(2027, 6, 2), {}, Brightness::light, north);
  // The bay stays counted under the filter: the shop narrows the technicians and leaves the
  // resources as they are.
  EXPECT_EQ(text(t, key("capacity-summary")), "1 techs \u00b7 1 resources \u00b7 0 overbooked");
  EXPECT_TRUE(t.exists(find::text("Ann")));
  EXPECT_FALSE(t.exists(find::text("Bob")));

  // No location means every shop. The day stays the same, so the load that follows comes from the
  // change of location alone.
  t.state<HostState>(key("host")).setLocation(std::nullopt);
  t.pump();
  EXPECT_TRUE(t.exists(key("capacity-loading")));
  loaded(t, "capacity-loading");
  EXPECT_EQ(text(t, key("capacity-summary")), "2 techs \u00b7 1 resources \u00b7 0 overbooked");
  EXPECT_TRUE(t.exists(find::text("Bob")));
}

TEST_F(CapacityScreensTest, OnlyTheLatestLoadIsShown) {
  const DateTime first = DateTime::local(2027, 6, 2);
  assign(job("J-2", first.add(std::chrono::hours(9)), "2"), tech("Ann"));
  // The 3rd's load waits for the test, then gets no organization and ends at once with the empty
  // board.
  auto none = device_->ctx();
  // A context without an organization gives an empty board, easy to tell from the real one with
  // Ann on it should the late result be shown by mistake.
  none.organizationId.reset();
  bool holding = false;
  base::Completer<SyncContext> held;
  // The flag is read when a load asks for its context, so each load's fate is settled at its
  // start: a waiting future while holding is true, a ready one otherwise.
  CapacityContext where = [&]() {
    return holding ? held.future() : base::Future<SyncContext>::ready(device_->ctx());
  };
  WidgetTester t;
  openPanel(t, first, where);
  EXPECT_EQ(line(t, card(t, "technician", "Ann")), "2.0h / 8h \u00b7 1 job");

  // The flag must still be set when the pump hands the panel the 3rd, as that is when its load
  // asks for the context. It is cleared before the second tap so that the load for the 4th can run
  // to its end.
  holding = true;
  t.tap(key("capacity-next-day"));
  t.pump();
  holding = false;
  t.tap(key("capacity-next-day"));
  loaded(t, "capacity-loading");
  // Two steps from Wednesday the 2nd lead to Friday the 4th, where Ann has no job, although the
  // load for the 3rd is still waiting.
  EXPECT_EQ(text(t, key("capacity-day")), "Friday, June 4");
  EXPECT_EQ(line(t, card(t, "technician", "Ann")), "0.0h / 8h");

  // Completing the held context now lets the load for the 3rd finish last, the order that would
  // overwrite the newer board if the panel did not compare load numbers.
  held.complete(none);
  int turns = 0;
  // A dropped load leaves nothing on screen to wait for, so the test lets a fixed number of turns
  // go by; the condition first holds at its 21st check.
  t.pumpUntil([&] { return ++turns > 20; }, "the older load to end");
  EXPECT_FALSE(t.exists(key("capacity-loading")));
  // The empty board of the older load would have shown this text in place of Ann's card.
  EXPECT_FALSE(t.exists(key("capacity-no-technicians")));
  EXPECT_EQ(line(t, card(t, "technician", "Ann")), "0.0h / 8h");
}

TEST_F(CapacityScreensTest, AFailedLoadShowsItsErrorAndAnEmptyBoardItsEmptyLists) {
  // Captured by reference, so changing it later decides the outcome of the next load without
  // opening the panel again.
  bool failing = true;
  CapacityContext where = [&]() {
    if (failing)
      return base::Future<SyncContext>::failed(
          std::make_exception_ptr(std::runtime_error("No connection to the server")));
    auto none = device_->ctx();
    none.organizationId.reset();
    return base::Future<SyncContext>::ready(none);
  };
  WidgetTester t;
  openPanel(t, DateTime::local(2027, 6, 2), where);
  EXPECT_TRUE(t.exists(find::descendant(key("capacity-error"),
                                        find::textContaining("No connection to the server"))));
  // No board has been loaded yet, so there are no counts to show beside the error.
  EXPECT_FALSE(t.exists(key("capacity-summary")));

  // The header stays usable: Refresh tries again. Without an organization the board is empty.
  failing = false;
  tapAndSettle(t, key("capacity-refresh"));
  loaded(t, "capacity-loading");
  EXPECT_FALSE(t.exists(key("capacity-error")));
  // An empty board is still a result: the summary appears with zeros, which sets it apart from a
  // failed load.
  EXPECT_EQ(text(t, key("capacity-summary")), "0 techs \u00b7 0 resources \u00b7 0 overbooked");
  EXPECT_TRUE(t.exists(find::text("No technicians found.")));
  EXPECT_TRUE(t.exists(find::text(
      "No bookable resources yet. Add workstations, tools, or specialty equipment in Skills & "
      "resources.")));
  EXPECT_TRUE(t.exists(find::descendant(key("capacity-set-up"), find::text("Set up capacity"))));
}

TEST_F(CapacityScreensTest, ASetUpResourceShowsOnThePanelOnceTheScreenCloses) {
  // With a technician and no resource, just the resource section is empty, and that is where the
  // set-up button appears.
  tech("Ann");
  WidgetTester t({.size = {600, 900}});
  openPanel(t, DateTime::local(2027, 6, 2));
  tapAndSettle(t, key("capacity-set-up"));
  // The text shows that the setup screen has finished its own load before the test goes on to its
  // tabs.
  until(t, find::text("No skills yet. Tap + to add HVAC, electrical, etc."));
  EXPECT_TRUE(t.exists(find::text("Skills & resources")));
  tapAndSettle(t, find::text("Resources"));
  tapAndSettle(t, key("setup-add"));
  t.enterText(key("resource-name"), "Bay 2");
  t.tap(key("resource-add"));
  t.pumpUntil([&] { return t.exists(find::text("Bay 2")); }, "the new resource");

  // Closing the screen resumes the panel's _openSetup, which loads the board again; no refresh is
  // tapped here. Settling first takes the setup screen away, so the "Bay 2" found next is the
  // panel's.
  tapAndSettle(t, key("setup-back"));
  until(t, find::text("Bay 2"));
  // Type and hours were left as the dialog offers them, so this also pins its defaults: a
  // workstation with 8 hours.
  EXPECT_EQ(line(t, card(t, "resource", "Bay 2")), "Workstation \u00b7 0.0h / 8h");
  EXPECT_FALSE(t.exists(key("capacity-no-resources")));
}

// ---- the skills and resources screen

TEST_F(CapacityScreensTest, SkillsAreAddedRenamedAndCountedAndBlankOrUnchangedNamesSendNothing) {
  WidgetTester t;
  openSetup(t);
  EXPECT_TRUE(t.exists(find::text("No skills yet. Tap + to add HVAC, electrical, etc.")));

  tapAndSettle(t, key("setup-add"));
  EXPECT_TRUE(t.exists(find::text("Add skill")));
  // The blanks around the name are cut before it is stored, as the query below shows.
  nameDialog(t, "  Brazing ", "skill-name-confirm");
  until(t, find::text("No technicians yet"));
  EXPECT_EQ(sql("select name from public.org_skills where organization_id = $1", {org_})[0]["name"],
            "Brazing");
  EXPECT_TRUE(t.exists(find::descendant(key("skill-0"), find::text("No technicians yet"))));

  // Unchanged, blank, or cancelled: no write and no reload.
  for (const char* text : {"Brazing", "   ", "Solder"}) {
    SCOPED_TRACE(text);
    tapAndSettle(t, key("skill-0"));
    EXPECT_TRUE(t.exists(find::text("Rename skill")));
    nameDialog(t, text, std::string(text) == "Solder" ? "skill-name-cancel" : "skill-name-confirm");
    // Looked at in the next frame and again after settling, so a reload would be noticed whether
    // it began at once or as the dialog closed.
    EXPECT_FALSE(t.exists(key("setup-loading")));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(key("setup-loading")));
    EXPECT_EQ(count("org_skills", "name = 'Brazing'"), "1");
  }
  // Enter confirms a new name.
  tapAndSettle(t, key("skill-0"));
  t.enterText(key("skill-name"), "Brazing and soldering");
  t.sendKey(LogicalKey::enter);
  until(t, find::text("Brazing and soldering"));
  EXPECT_EQ(count("org_skills", "name = 'Brazing and soldering'"), "1");

  // These rows bypass the screen, which learns of them through the refresh below. Two holders
  // first and then one cover both the plural and the singular text.
  const std::int64_t welding = skill("Welding"), ann = tech("Ann"), bob = tech("Bob");
  hold(ann, welding);
  hold(bob, welding);
  tapAndSettle(t, key("setup-refresh"));
  // By name descending.
  until(t, find::descendant(key("skill-0"), find::text("Welding")));
  EXPECT_TRUE(t.exists(find::descendant(key("skill-0"), find::text("2 technicians"))));
  sql("delete from public.technician_skills where technician_id = $1::bigint",
      {std::to_string(bob)});
  tapAndSettle(t, key("setup-refresh"));
  until(t, find::descendant(key("skill-0"), find::text("1 technician")));
}

TEST_F(CapacityScreensTest, TheDeleteDialogSaysWhatGoesWithTheSkill) {
  const std::int64_t ann = tech("Ann"), bob = tech("Bob");
  // Between them the skills cover both word forms: Wiring has 2 technicians and 1 job, Pumps 1
  // technician and 3 jobs, and Welding is used by nobody.
  const std::int64_t wiring = skill("Wiring"), welding = skill("Welding"), pumps = skill("Pumps");
  hold(ann, wiring);
  hold(bob, wiring);
  require(job("J-W", DateTime::local(2027, 6, 2, 9)), "skill_id", wiring);
  hold(ann, pumps);
  for (const char* name : {"J-P1", "J-P2", "J-P3"})
    require(job(name, DateTime::local(2027, 6, 2, 9)), "skill_id", pumps);
  (void)welding;
  const std::string hint =
      "To fix a spelling mistake, tap the skill and rename it instead \u2014 that keeps all of "
      "this.";
  const struct {
    const char* name;
    std::vector<std::string> lines;  // beside the question
  } cases[] = {
      {"Wiring",
       {"\u2022 2 technicians lose this qualification", "\u2022 1 job stops requiring it", hint}},
      {"Pumps",
       {"\u2022 1 technician loses this qualification", "\u2022 3 jobs stop requiring it", hint}},
      {"Welding", {}},
  };
  WidgetTester t({.size = {800, 900}});
  openSetup(t);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int row = 0;
    // Rows are keyed by position, so the name is searched for. It has to be on the list, as the
    // search ends on finding it.
    while (!t.exists(find::descendant(key("skill-" + std::to_string(row)), find::text(c.name))))
      ++row;
    t.tap(key("skill-delete-" + std::to_string(row)));
    const Finder dialog = key("delete-skill-dialog");
    until(t, dialog);
    EXPECT_TRUE(t.exists(find::descendant(dialog, find::text("Delete skill?"))));
    EXPECT_TRUE(t.exists(find::descendant(
        dialog, find::text(std::string("Remove \"") + c.name + "\" from the org?"))));
    for (const auto& l : c.lines)
      EXPECT_TRUE(t.exists(find::descendant(dialog, find::text(l)))) << l;
    // For an unused skill the texts are counted, since any line about losses, or the hint to
    // rename, would bring the number above four.
    if (c.lines.empty())
      EXPECT_EQ(t.count(find::descendant(dialog, find::byKind("Text"))),
                4u);  // title, question, buttons
    tapAndSettle(t, key("delete-skill-cancel"));
    EXPECT_FALSE(t.exists(dialog));
  }
  // Each dialog was cancelled, so all three skills must still be there before the real deletion.
  EXPECT_EQ(count("org_skills"), "3");

  // Deleting takes the skill's holders and requirements with it.
  int row = 0;
  while (!t.exists(find::descendant(key("skill-" + std::to_string(row)), find::text("Wiring"))))
    ++row;
  t.tap(key("skill-delete-" + std::to_string(row)));
  until(t, key("delete-skill-confirm"));
  tapAndSettle(t, key("delete-skill-confirm"));
  t.pumpUntil([&] { return !t.exists(find::text("Wiring")); }, "the skill to go");
  EXPECT_EQ(count("org_skills"), "2");
  // The requirement rows go but the job itself is not asked about; it merely stops needing the
  // skill.
  EXPECT_EQ(count("job_requirements", "skill_id = " + std::to_string(wiring)), "0");
  // count() does not fit here: it filters by organization_id, which hold() does not set on these
  // rows. The skill's id is enough to find them.
  EXPECT_EQ(
      sql("select count(*)::text as n from public.technician_skills where skill_id = $1::bigint",
          {std::to_string(wiring)})[0]["n"],
      "0");
}

TEST_F(CapacityScreensTest, TechnicianSkillsAreTickedAndSavedAndCancelWritesNothing) {
  const std::int64_t ann = tech("Ann"), bob = tech("Bob");
  const std::int64_t brazing = skill("Brazing"), welding = skill("Welding");
  hold(ann, brazing);
  // Sorted by row id, so the result gives the skills in the order they were saved.
  auto heldBy = [&](std::int64_t technician) {
    std::vector<std::int64_t> out;
    for (const auto& r : sql("select skill_id::text as s from public.technician_skills where "
                             "technician_id = $1::bigint order by id",
                             {std::to_string(technician)}))
      out.push_back(std::stoll(r["s"].get<std::string>()));
    return out;
  };
  WidgetTester t({.size = {800, 900}});
  openSetup(t);
  tapAndSettle(t, find::text("Technicians"));
  // Z to A.
  EXPECT_TRUE(t.exists(find::descendant(key("technician-0"), find::text("Bob"))));
  EXPECT_TRUE(t.exists(find::descendant(key("technician-0"), find::text("No skills assigned"))));
  EXPECT_TRUE(t.exists(find::descendant(key("technician-1"), find::text("Brazing"))));

  tapAndSettle(t, key("technician-0"));
  EXPECT_TRUE(t.exists(find::text("Bob skills")));
  tapAndSettle(t, key("tech-skill-" + std::to_string(welding)));
  // Welding was ticked before cancelling, so this shows that ticks stay within the dialog until
  // they are saved: no load starts and Bob still holds nothing.
  tapAndSettle(t, key("tech-skills-cancel"));
  EXPECT_FALSE(t.exists(key("tech-skills-dialog")));
  EXPECT_FALSE(t.exists(key("setup-loading")));
  EXPECT_TRUE(heldBy(bob).empty());

  // Saved in the order ticked; unticking takes one out again.
  tapAndSettle(t, key("technician-0"));
  // Ticked against the alphabet on purpose: had the names been sorted on the way, "Brazing" would
  // come first on the screen and in the table.
  for (std::int64_t s : {welding, brazing}) tapAndSettle(t, key("tech-skill-" + std::to_string(s)));
  EXPECT_TRUE(t.props<ToggleProps>(find::descendant(key("tech-skill-" + std::to_string(brazing)),
                                                    find::byKind("Toggle")))
                  .value.value_or(false));
  tapAndSettle(t, key("tech-skills-save"));
  until(t, find::descendant(key("technician-0"), find::text("Welding \u00b7 Brazing")));
  EXPECT_EQ(heldBy(bob), (std::vector<std::int64_t>{welding, brazing}));

  tapAndSettle(t, key("technician-0"));
  // The dialog opens with Bob's saved skills ticked, so a single tap takes Welding out and leaves
  // Brazing.
  tapAndSettle(t, key("tech-skill-" + std::to_string(welding)));
  tapAndSettle(t, key("tech-skills-save"));
  until(t, find::descendant(key("technician-0"), find::text("Brazing")));
  EXPECT_EQ(heldBy(bob), (std::vector<std::int64_t>{brazing}));
}

TEST_F(CapacityScreensTest, WithoutOrgSkillsTheDialogSaysSoAndSavingKeepsNothingNew) {
  const std::int64_t ann = tech("Ann");
  WidgetTester t;
  openSetup(t);
  tapAndSettle(t, find::text("Technicians"));
  // The add button is missing on this tab: technicians are not made here, just given skills.
  EXPECT_FALSE(t.exists(key("setup-add")));
  tapAndSettle(t, key("technician-0"));
  EXPECT_TRUE(
      t.exists(find::descendant(key("tech-skills-dialog"), find::text("Add org skills first."))));
  // A plain tap without settling, so that the spinner of the reload after saving can still be
  // seen.
  t.tap(key("tech-skills-save"));
  // The save goes out, then the screen loads again.
  until(t, key("setup-loading"));
  loaded(t, "setup-loading");
  EXPECT_EQ(sql("select count(*)::text as n from public.technician_skills where technician_id = "
                "$1::bigint",
                {std::to_string(ann)})[0]["n"],
            "0");
  EXPECT_TRUE(t.exists(find::text("No skills assigned")));
}

TEST_F(CapacityScreensTest, ResourcesTakeHoursFromZeroToTwentyFourAndSwitchOff) {
  WidgetTester t({.size = {800, 900}});
  openSetup(t);
  tapAndSettle(t, find::text("Resources"));
  EXPECT_TRUE(t.exists(find::text("No workstations, tools, or specialty equipment yet.")));

  // Out of range: the dialog stays with its message and nothing is made.
  for (const char* hours : {"-3", "25", "1e9"}) {
    SCOPED_TRACE(hours);
    tapAndSettle(t, key("setup-add"));
    t.enterText(key("resource-name"), "Bay 9");
    t.enterText(key("resource-hours"), hours);
    tapAndSettle(t, key("resource-add"));
    EXPECT_TRUE(t.exists(find::text(kResourceHoursRange)));
    // The dialog stays open on bad hours so the entry can be corrected, and it has to be cancelled
    // before the next round.
    EXPECT_TRUE(t.exists(key("add-resource-dialog")));
    tapAndSettle(t, key("resource-cancel"));
    EXPECT_EQ(count("org_resources"), "0");
  }
  // A blank name makes nothing either.
  tapAndSettle(t, key("setup-add"));
  // Unlike bad hours, a blank name closes the dialog without a message.
  tapAndSettle(t, key("resource-add"));
  EXPECT_FALSE(t.exists(key("add-resource-dialog")));
  EXPECT_EQ(count("org_resources"), "0");

  // Text that is no number and an empty field both store 8, blanks around a number are ignored,
  // and 0 and 24 are both allowed. The stored value is exact while the subtitle rounds, so 7.5 is
  // kept but shown as 8.
  const struct {
    const char* name;
    const char* type;  // the drop-down's label, none for the first
    const char* hours;
    double stored;
    const char* subtitle;
  } cases[] = {
      {"Bay 1", nullptr, "abc", 8, "Workstation \u00b7 8h/day"},
      {"Gauges", "Tool", "7.5", 7.5, "Tool \u00b7 8h/day"},
      {"Press", "Specialty tool", "", 8, "Specialty tool \u00b7 8h/day"},
      {"Night bay", nullptr, "0", 0, "Workstation \u00b7 0h/day"},
      {"Always bay", nullptr, " 24 ", 24, "Workstation \u00b7 24h/day"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tapAndSettle(t, key("setup-add"));
    // With no type given the drop-down is left alone, which tests its first entry, the
    // workstation.
    if (c.type) {
      tapAndSettle(t, key("resource-type"));
      // The last match is taken because the label may stand on the screen more than once while the
      // list is open.
      tapAndSettle(t, find::text(c.type).last());
    }
    t.enterText(key("resource-name"), c.name);
    t.enterText(key("resource-hours"), c.hours);
    t.tap(key("resource-add"));
    until(t, find::text(c.name));
    const Json row =
        sql("select hours_per_day::text as h from public.org_resources where "
            "organization_id = $1 and name = $2",
            {org_, c.name});
    ASSERT_EQ(row.size(), 1u);
    // The column may come back as text with trailing zeros, so it is compared as a number.
    EXPECT_DOUBLE_EQ(std::stod(row[0]["h"].get<std::string>()), c.stored);
    EXPECT_TRUE(t.exists(find::text(c.subtitle))) << c.subtitle;
  }

  // Switched off: still listed here, marked inactive, and gone from the day board.
  int row = 0;
  while (!t.exists(find::descendant(key("resource-" + std::to_string(row)), find::text("Gauges"))))
    ++row;
  tapAndSettle(t, key("resource-active-" + std::to_string(row)));
  until(t, find::text("Tool \u00b7 8h/day \u00b7 inactive"));
  EXPECT_EQ(count("org_resources", "name = 'Gauges' and not is_active"), "1");
  // The board is loaded through the service and not read from the panel, so this checks the data
  // behind it.
  const auto board = wait(
      CapacityService::loadDayBoard(device_->ctx(), DateTime::local(2027, 6, 2), std::nullopt));
  // Five resources were made above and one is switched off, which leaves four.
  ASSERT_EQ(board.resources().size(), 4u);
  for (const auto& r : board.resources()) EXPECT_NE(r.name, "Gauges");

  const std::string folder = shotsFolder();
  // Gives the pictures of the Technicians tab a person with a skill to show.
  const std::int64_t ann = tech("Ann");
  hold(ann, skill("Brazing"));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const char* tab : {"Resources", "Technicians"}) {
      openSetup(t, {}, b);
      // Ann and her skill were written straight to the backend, so the refresh makes sure the
      // pictures include them.
      tapAndSettle(t, key("setup-refresh"));
      loaded(t, "setup-loading");
      tapAndSettle(t, find::text(tab));
      // Tab and brightness are part of the name, so the four pictures do not overwrite one
      // another.
      const std::string path = folder + "/capacity-setup-" + tab + "-" +
                               (b == Brightness::dark ? "dark" : "light") + ".png";
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    }
    // The add dialog refusing its hours.
    tapAndSettle(t, find::text("Resources"));
    tapAndSettle(t, key("setup-add"));
    t.enterText(key("resource-name"), "Bay 9");
    t.enterText(key("resource-hours"), "25");
    tapAndSettle(t, key("resource-add"));
    const std::string path = folder + "/capacity-setup-add-resource-" +
                             (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    tapAndSettle(t, key("resource-cancel"));
  }
}

TEST_F(CapacityScreensTest, FailuresShowTheirText) {
  // A load that fails shows its error in place of the tabs; Refresh tries again.
  bool failing = true;
  CapacityContext where = [&]() {
    if (failing)
      return base::Future<SyncContext>::failed(
          std::make_exception_ptr(std::runtime_error("Backend not reachable")));
    return base::Future<SyncContext>::ready(device_->ctx());
  };
  WidgetTester t;
  openSetup(t, where);
  EXPECT_TRUE(t.exists(
      find::descendant(key("setup-error"), find::textContaining("Backend not reachable"))));
  failing = false;
  tapAndSettle(t, key("setup-refresh"));
  until(t, find::text("No skills yet. Tap + to add HVAC, electrical, etc."));
  EXPECT_FALSE(t.exists(key("setup-error")));

  // A write the backend refuses (a skill for an organization of which the user is no member) is
  // told in a snack bar; nothing is loaded again.
  auto stranger = device_->ctx();
  // The same signed-in user with another organization's id: the backend has to turn the write
  // down, as the user does not belong there.
  stranger.organizationId = supabase::testing::organizationOwnedBy(
      env_, testing::signUpUser(env_, "capscreens-other"), "Elsewhere Co");
  std::string expected;
  try {
    // The same refused call is made directly to learn its message, so the test does not fix the
    // backend's wording. Were the call to succeed, expected would stay empty and the assertion
    // below would stop the test.
    wait(CapacityService::createSkill(stranger, "Brazing"));
  } catch (...) {
    expected = base::describeError(std::current_exception());
  }
  ASSERT_FALSE(expected.empty());
  // The context is captured by value, so later calls do not depend on the local variable.
  openSetup(t, [stranger] { return base::Future<SyncContext>::ready(stranger); });
  tapAndSettle(t, key("setup-refresh"));
  loaded(t, "setup-loading");
  tapAndSettle(t, key("setup-add"));
  nameDialog(t, "Brazing", "skill-name-confirm");
  t.pumpUntil([&] { return t.snackBarText() == expected; }, "the error");
  // A failed write leaves the list as it was: the message appears without a reload, and the tab
  // still shows its empty text.
  EXPECT_FALSE(t.exists(key("setup-loading")));
  EXPECT_TRUE(t.exists(find::text("No skills yet. Tap + to add HVAC, electrical, etc.")));
}

}  // namespace
}  // namespace app
