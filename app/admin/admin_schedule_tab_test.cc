// The schedule tab headless over fakes of its services: the day's sections and cards, stepping
// through calendar days, a failed load with its Retry, day fill-ins, assignments with the leave
// question, and pictures of the tab in both themes.
#include "app/admin/admin_schedule_tab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;

// One recorded swapTechnician call, its arguments in call order. An empty `from` means the job had
// nobody on it, which tells a first assignment from a replacement.
struct Swap {
  std::int64_t job;
  std::optional<std::int64_t> from;
  std::int64_t to;
};

// The fakes read the fixture's members when they are called, not when actions() builds them. A
// test can therefore change entries_, leave_ or an error flag after show(), and the next load sees
// it; the screen keeps the old data until then.
class AdminScheduleTabTest : public ::testing::Test {
 protected:
  // Assigned and unassigned jobs alternate while the hours rise, so the screen has to group them
  // itself. J2 and J4 carry technicians, which gives the headings their counts of 3 and 2.
  void SetUp() override {
    entries_ = {job("J1", 8), job("J2", 9, 1), job("J3", 10), job("J4", 11, 2), job("J5", 12)};
  }

  // Without `tech` the job is unassigned. The default backend id of 100 is shared, so a recorded
  // swap shows that the id was passed on, not which card was used; an empty backendId makes a job
  // that has no backend row.
  static DispatchBoardEntry job(const std::string& id, int hour,
                                std::optional<std::int64_t> tech = std::nullopt,
                                std::optional<std::int64_t> backendId = 100) {
    // The job is dated today, but the entries fake ignores the day it is asked for, so the same
    // jobs appear on whichever day a test steps to.
    const DateTime now = DateTime::now();
    return {.jobId = id,
            .supabaseJobId = backendId,
            .title = "Job " + id,
            .clientName = "Client " + id,
            .scheduledAt = DateTime::local(now.year(), now.month(), now.day(), hour),
            .estimatedHours = 2.5,
            .technicianId = tech};
  }

  // Fills every member of the struct, because an empty one would fall back to the app's services.
  AdminScheduleTabActions actions() {
    return {
        .entries = [this](DateTime day) -> base::Future<std::vector<DispatchBoardEntry>> {
          // Recorded before the possible failure, so days_ counts attempted loads, failed ones
          // included.
          days_.push_back(day);
          if (entriesError_) {
            // The flag resets itself before the throw: one setting fails one load, and the next,
            // such as Retry, succeeds.
            entriesError_ = false;
            throw std::runtime_error("The schedule could not be read.");
          }
          co_return entries_;
        },
        .technicians = [this]() -> base::Future<std::vector<TechniciansRow>> {
          std::vector<TechniciansRow> rows;
          for (const auto& t : technicians_) rows.emplace_back(t);
          co_return rows;
        },
        .shops = [this]() -> base::Future<std::vector<OrganizationLocationsRow>> {
          // Unlike entriesError_, this flag stays set until the test clears it.
          if (shopsError_) throw std::runtime_error("shops down");
          std::vector<OrganizationLocationsRow> rows;
          for (const auto& s : shops_) rows.emplace_back(s);
          co_return rows;
        },
        .dayAssignments = [this](DateTime) -> base::Future<std::vector<Json>> {
          co_return fillIns_;
        },
        .effectiveLocations = [this](DateTime, std::vector<TechniciansRow>)
            -> base::Future<std::map<std::int64_t, std::optional<std::int64_t>>> {
          co_return effective_;
        },
        .leaveIndex = [this](DateTime, std::optional<std::vector<TechniciansRow>>)
            -> base::Future<TechnicianLeaveIndex> { co_return TechnicianLeaveIndex(leave_); },
        .setFillIn = [this](DateTime, std::int64_t shop, std::int64_t tech) -> base::Future<void> {
          // Thrown before the write is recorded, so a failed save leaves fillInWrites_ empty.
          if (fillInError_) throw std::runtime_error("boom");
          fillInWrites_.push_back("set " + std::to_string(tech) + " " + std::to_string(shop));
          co_return;
        },
        .clearFillIn = [this](DateTime, std::int64_t tech) -> base::Future<void> {
          fillInWrites_.push_back("clear " + std::to_string(tech));
          co_return;
        },
        .resolveJobId = [](std::string) -> base::Future<std::optional<std::int64_t>> {
          // Finds no backend id for any job, so a job created without one stays impossible to
          // assign.
          co_return std::nullopt;
        },
        .swapTechnician = [this](std::int64_t job, std::optional<std::int64_t> from,
                                 std::int64_t to) -> base::Future<void> {
          // Only the call is recorded. entries_ stays as it was, so the reload after an assignment
          // still shows the former technician.
          swaps_.push_back({job, from, to});
          co_return;
        },
        .openScheduleSheet = [this](BuildContext&, DispatchBoardEntry e,
                                    std::vector<TechniciansRow>,
                                    TechnicianLeaveIndex) -> base::Future<bool> {
          // Records the job and reports a saved schedule, which is what makes the tab load the day
          // again.
          sheets_.push_back(e.jobId);
          co_return true;
        },
    };
  }

  // Settling lets the first load finish, so the caller can check the content at once. Leave, jobs
  // and flags meant for that first load must be set before this call.
  void show(WidgetTester& t, Brightness b = Brightness::light) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home = Scaffold({.body = make<AdminScheduleTab>(actions())}),
    }));
    t.pumpAndSettle();
  }

  // A missing key gives an empty string, so a comparison fails with a readable message instead of
  // reading the properties of an absent element.
  static std::string textAt(WidgetTester& t, const std::string& key) {
    const auto f = find::byKey(ValueKey(key));
    return t.exists(f) ? t.props<RawTextProps>(f).text : "";
  }
  // The key may sit on a wrapper around the dropdown or on the dropdown itself, so the inside is
  // searched first. The tests call onChanged on the result directly, without opening the menu, and
  // use the reference before the next pump.
  static const DropdownProps& dropdown(WidgetTester& t, const std::string& key) {
    const auto inside = find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown"));
    return t.exists(inside) ? t.props<DropdownProps>(inside)
                            : t.props<DropdownProps>(find::byKey(ValueKey(key)));
  }
  // Joins all texts inside the snack bar; with no snack bar the result is empty.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // The top-to-bottom order of texts on the tab.
  static double topOf(WidgetTester& t, const std::string& text) {
    return globalRectOf(t.findOne(find::text(text)))->top;
  }
  // Lets the message run out on the tester's clock, so that the next snackText does not read an
  // old one.
  void clearSnack(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }

  std::vector<DispatchBoardEntry> entries_;
  // The order matters: a job's technician choices are numbered by position in this list after
  // "Unassigned" at 0, so Bo is "1", Ann "2" and Cy "3", whatever their ids. Cy has no home shop.
  std::vector<Json> technicians_ = {
      {{"id", 2}, {"full_name", "Bo"}, {"home_organization_location_id", 11}},
      {{"id", 1}, {"full_name", "Ann"}, {"home_organization_location_id", 10}},
      {{"id", 3}, {"full_name", "Cy"}}};
  // Fill-in choices are numbered the same way after "None (use home)" at 0: North Shop is "1",
  // South Yard "2".
  std::vector<Json> shops_ = {{{"id", 10}, {"name", "North Shop"}},
                              {{"id", 11}, {"name", "South Yard"}}};
  // Ann's fill-in differs from her home shop. Cy's points at shop 99, which shops_ lacks, so the
  // tab has to show the bare number.
  std::vector<Json> fillIns_ = {{{"technician_id", 1}, {"organization_location_id", 11}},
                                {{"technician_id", 3}, {"organization_location_id", 99}}};
  // Agrees with the rows above: Ann and Cy are at their fill-in shops, Bo at his home shop.
  std::map<std::int64_t, std::optional<std::int64_t>> effective_ = {{1, 11}, {2, 11}, {3, 99}};
  std::vector<TechnicianLeave> leave_;
  bool entriesError_ = false, shopsError_ = false, fillInError_ = false;
  std::vector<DateTime> days_;
  std::vector<std::string> fillInWrites_, sheets_;
  std::vector<Swap> swaps_;
  // Fixes the local zone before SetUp builds the jobs, so hours and calendar days do not depend on
  // the machine running the tests.
  base::testing::ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(AdminScheduleTabTest, TheDayShowsTechnicianShopsThenUnassignedThenAssignedJobs) {
  WidgetTester t({.size = {800, 2400}});
  const DateTime today = DateTime::now();  // the tester's clock
  // The leave covers today alone, and Bo is also on J4, so it has to show both in his technician
  // title and in that job's technician choice.
  leave_ = {{.technicianId = 2,
             .technicianName = "Bo",
             .leaveType = "vacation",
             .startsOn = today,
             .endsOn = today}};
  show(t);
  EXPECT_TRUE(t.exists(find::text("Tech locations for this day")));
  EXPECT_EQ(textAt(t, "tech-title-2"), "Bo · Off · Vacation");
  EXPECT_EQ(textAt(t, "tech-title-1"), "Ann");
  EXPECT_EQ(textAt(t, "tech-line-1"), "Home: North Shop · Fill-in active → South Yard");
  EXPECT_EQ(textAt(t, "tech-line-2"), "Home: South Yard");
  EXPECT_EQ(textAt(t, "tech-line-3"), "Home: Unassigned · Fill-in active → Location #99");
  EXPECT_EQ(dropdown(t, "fill-in-1").value, "2");  // South Yard, after "None (use home)"
  EXPECT_EQ(dropdown(t, "fill-in-2").value, "0");

  ASSERT_TRUE(t.exists(find::text("Unassigned (3)")));
  ASSERT_TRUE(t.exists(find::text("Assigned (2)")));
  EXPECT_LT(topOf(t, "Unassigned (3)"), topOf(t, "Job J1"));
  EXPECT_LT(topOf(t, "Job J5"), topOf(t, "Assigned (2)"));
  EXPECT_LT(topOf(t, "Assigned (2)"), topOf(t, "Job J2"));
  EXPECT_TRUE(t.exists(find::textContaining("8:00")));
  EXPECT_TRUE(t.exists(find::text("Est. 2.5h")));
  EXPECT_TRUE(t.exists(find::text("Bo (Off · Vacation)")));

  // Without shops the technician section goes; the jobs stay.
  shopsError_ = true;
  // Today reloads even when today is already shown; the test uses this to make the changed flag
  // take effect.
  t.tap(find::byKey(ValueKey("schedule-today")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Tech locations for this day")));
  EXPECT_TRUE(t.exists(find::text("Assigned (2)")));

  // A day without jobs.
  entries_.clear();
  shopsError_ = false;
  t.tap(find::byKey(ValueKey("schedule-today")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No jobs scheduled for this day.")));
  EXPECT_TRUE(t.exists(find::text("Tech locations for this day")));
}

// 04:30 UTC on 8 March is 23:30 on the 7th in New York, and the 8th has only 23 hours. Adding 24
// hours would give 00:30 on the 9th and skip Sunday, so the buttons must step calendar dates.
TEST_F(AdminScheduleTabTest, DayButtonsStepCalendarDatesAlsoOverAClockChange) {
  WidgetTester t;
  // Saturday 7 March 2026, 23:30 in New York: the night the clocks go forward.
  t.advance(DateTime::utc(2026, 3, 8, 4, 30).difference(DateTime::now()));
  show(t);
  EXPECT_EQ(textAt(t, "schedule-day"), "Today · Mar 7");
  t.tap(find::byKey(ValueKey("schedule-next")));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "schedule-day"), "Mar 8, 2026");  // Sunday, not skipped
  t.tap(find::byKey(ValueKey("schedule-next")));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "schedule-day"), "Mar 9, 2026");  // Monday
  // Three taps with no settling in between: each must start from the day already chosen, 9 to 8 to
  // 7 to 6, and the last one decides what is shown.
  t.tap(find::byKey(ValueKey("schedule-prev")));
  t.tap(find::byKey(ValueKey("schedule-prev")));
  t.tap(find::byKey(ValueKey("schedule-prev")));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "schedule-day"), "Mar 6, 2026");
  t.tap(find::byKey(ValueKey("schedule-today")));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "schedule-day"), "Today · Mar 7");
  // Index 0 is the first load, index 1 the first step forward. The day is read in local time, as a
  // UTC reading could name another date.
  ASSERT_GE(days_.size(), 2u);
  EXPECT_EQ(days_[1].toLocal().day(), 8);
}

TEST_F(AdminScheduleTabTest, AFailedLoadShowsTheErrorAndRetryLoadsAgain) {
  entriesError_ = true;
  WidgetTester t;
  show(t);
  EXPECT_EQ(textAt(t, "schedule-error"), "The schedule could not be read.");
  EXPECT_FALSE(t.exists(find::text("Assigned (2)")));
  t.tap(find::byKey(ValueKey("schedule-retry")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("schedule-error"))));
  EXPECT_TRUE(t.exists(find::text("Assigned (2)")));
}

TEST_F(AdminScheduleTabTest, FillInsAreSetClearedAndReportedOnTheirDay) {
  WidgetTester t({.size = {800, 2400}});
  show(t);
  struct Case {
    const char* what;
    const char* dropdown;
    const char* pick;
    bool fails;
    const char* write;
    const char* says;
  } cases[] = {
      {"back home", "fill-in-1", "0", false, "clear 1", "Ann back to home location"},
      {"to a shop", "fill-in-2", "1", false, "set 2 10", "Fill-in saved for Bo"},
      {"failing", "fill-in-2", "1", true, nullptr, "Could not save fill-in: boom"},
  };
  // The cases share one tester, so the record, the flag and the old snack bar are reset around
  // each. A null `write` means that nothing may reach the service, and a failure must not cause a
  // reload.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fillInWrites_.clear();
    fillInError_ = c.fails;
    const std::size_t loads = days_.size();
    dropdown(t, c.dropdown).onChanged(c.pick);
    t.pumpAndSettle();
    EXPECT_EQ(fillInWrites_,
              c.write ? std::vector<std::string>{c.write} : std::vector<std::string>{});
    EXPECT_EQ(snackText(t), c.says);
    EXPECT_EQ(days_.size(), loads + (c.fails ? 0 : 1)) << "reloaded";
    clearSnack(t);
  }
}

TEST_F(AdminScheduleTabTest, AssigningSwapsTheShownTechnicianAndAsksAboutLeaveFirst) {
  WidgetTester t({.size = {800, 2600}});
  const DateTime today = DateTime::now();
  leave_ = {{.technicianId = 3,
             .technicianName = "Cy",
             .leaveType = "sick",
             .startsOn = today,
             .endsOn = today}};
  // J6 has neither a technician nor a backend id, so the tab cannot name it to swapTechnician.
  entries_.push_back(job("J6", 13, std::nullopt, std::nullopt));  // only on the device
  show(t);

  // Ann (index 2) in place of Bo on J4.
  dropdown(t, "job-tech-J4").onChanged("2");
  t.pumpAndSettle();
  ASSERT_EQ(swaps_.size(), 1u);
  EXPECT_EQ(swaps_[0].job, 100);
  EXPECT_EQ(swaps_[0].from, 2);
  EXPECT_EQ(swaps_[0].to, 1);
  EXPECT_EQ(snackText(t), "Technician assigned");
  clearSnack(t);

  // "Unassigned" does nothing.
  dropdown(t, "job-tech-J4").onChanged("0");
  t.pumpAndSettle();
  EXPECT_EQ(swaps_.size(), 1u);

  // Cy is out sick: Cancel reloads and stores nothing; "Assign anyway" goes on.
  const std::size_t loads = days_.size();
  dropdown(t, "job-tech-J1").onChanged("3");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Cy is sick")));
  EXPECT_TRUE(t.exists(find::text("This technician is out sick. Assign anyway?")));
  t.tap(find::byKey(ValueKey("assign-cancel")));
  t.pumpAndSettle();
  EXPECT_EQ(swaps_.size(), 1u);
  // Cancelling reloads once although nothing was stored.
  EXPECT_EQ(days_.size(), loads + 1);
  dropdown(t, "job-tech-J1").onChanged("3");
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("assign-anyway")));
  t.pumpAndSettle();
  ASSERT_EQ(swaps_.size(), 2u);
  EXPECT_EQ(swaps_[1].from, std::nullopt);
  EXPECT_EQ(swaps_[1].to, 3);
  clearSnack(t);

  // "1" is Bo, who is not on leave here, so no leave question comes before the message about the
  // missing backend id.
  dropdown(t, "job-tech-J6").onChanged("1");
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Sync this job to the cloud before assigning.");
  EXPECT_EQ(swaps_.size(), 2u);
  clearSnack(t);

  // The row opens the schedule sheet; a saved schedule reloads the day.
  const std::size_t before = days_.size();
  t.tap(find::byKey(ValueKey("job-card-J3")));
  t.pumpAndSettle();
  EXPECT_EQ(sheets_, std::vector<std::string>{"J3"});
  EXPECT_EQ(days_.size(), before + 1);
}

// Pictures of the tab, both themes (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(AdminScheduleTabTest, PicturesOfTheTab) {
  // An unset and an empty variable both lead to the temporary folder.
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  entries_ = {job("J1", 8), job("J2", 9, 1), job("J4", 11, 2)};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    WidgetTester t({.size = {720, 1500}});
    const DateTime today = DateTime::now();
    leave_ = {{.technicianId = 2,
               .technicianName = "Bo",
               .leaveType = "vacation",
               .startsOn = today,
               .endsOn = today}};
    show(t, b);
    // Checks that the picture could be written; its pixels are not compared with anything.
    EXPECT_TRUE(EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(folder + "/admin-schedule-tab-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
