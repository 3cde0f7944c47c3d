// The job calendar headless: jobs grouped on their local start date in either stored unit, the
// dots and count of a busy day, a reload that drops a moved or removed job from its old date,
// opening a job and planning one, the add button by edit right, paging and "Today", and a failing
// load that shows its error, text only, until the next load.
#include "app/calendar/job_calendar_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/clock.h"
#include "base/time.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/calendar_view.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}
// A cell exists only while its date is on the page shown, so this also tells which week or month
// is up.
Finder day(int y, int m, int d) {
  return find::byKey(calendarDayKey(DateTime::local(y, m, d)));
}
// Mirrors the screen's key format, which has no leading zeros: dot(2026, 3, 6, 0) is
// "job-calendar-dot-2026-3-6-0".
std::string dot(int y, int m, int d, int i) {
  return "job-calendar-dot-" + std::to_string(y) + "-" + std::to_string(m) + "-" +
         std::to_string(d) + "-" + std::to_string(i);
}
// A button by its tooltip (the calendar's own chevrons carry no keys).
Finder tooltip(const std::string& tip) {
  // The predicate runs after this function has returned, so it holds tip by copy. Elements that
  // are not buttons give null and do not match.
  return find::byPredicate(
      [tip](Element& e) {
        auto* r = dynamic_cast<RenderElement*>(&e);
        auto* b = r ? r->propsAs<ButtonProps>() : nullptr;
        return b && b->tooltip == tip;
      },
      "tooltip " + tip);
}
std::int64_t us(const DateTime& d) {
  return d.microsecondsSinceEpoch();
}

// Gives each test a fixed time zone and an owner as the current role, and resets these
// process-wide settings afterwards so that they do not reach the next test.
class JobCalendarScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied at once, since setenv may invalidate the pointer from getenv. An unset TZ is kept
    // apart from an empty one, so TearDown can unset it again.
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "America/Chicago", 1);
    // Makes the C library take up the new TZ, so the expected local dates do not depend on the
    // machine's zone.
    tzset();
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  void TearDown() override {
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Stores scheduled as given, so the caller picks the unit. A title left out becomes the id,
  // which lets tests find a card by it; get() waits for the insert.
  void job(const std::string& id, sqlite::Value scheduled, const std::string& status = "pending",
           sqlite::Value title = {}, sqlite::Value end = {}) {
    local_.db()
        .insert("local_jobs", {{"job_id", id},
                               {"title", title.isNull() ? sqlite::Value(id) : title},
                               {"status", status},
                               {"client_id", "C1"},
                               {"scheduled_date", scheduled},
                               {"scheduled_end_date", end}})
        .get();
  }

  // Builds a new router on each call, so a loop starts from the calendar again. The other routes
  // share a stub page that prints its location, and settling at the end lets the first load
  // finish.
  void open(WidgetTester& t, Brightness brightness = Brightness::light) {
    auto page = [](BuildContext&, const RouterState& s) -> Widget {
      return Scaffold({.body = Text("at " + s.location)});
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/", page},
                   {"JobCalendar", "/calendar",
                    [](BuildContext&, const RouterState&) { return makeJobCalendarScreen(); }},
                   {"clientOskendelWithMaterials", "/clientOskendelWithMaterials", page},
                   {"clientJobPlanner", "/clientJobPlanner", page}},
        .initialLocation = "/calendar"});
    auto r = router_;
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(brightness).toThemeData(),
                      .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }

  // Card keys count up from 0 without gaps, so the first missing index is the number of cards.
  int cards(WidgetTester& t) {
    int n = 0;
    while (t.exists(key("job-calendar-card-" + std::to_string(n)))) ++n;
    return n;
  }

  std::optional<std::string> savedTz_;
  testing::ManagedDatabase local_;
  std::shared_ptr<Router> router_;
};

TEST_F(JobCalendarScreenTest, TheRangeCoversTheMonthAndOneEitherSideAcrossYearEnds) {
  // January reaches back to month 0 and November forward to month 13, the two carries over a year
  // end. The hours check that the time of day is dropped, and 1 July that a month's first day
  // belongs to that month.
  const struct {
    DateTime day, start, end;
  } cases[] = {
      {DateTime::local(2026, 1, 15, 9), DateTime::local(2025, 12, 1), DateTime::local(2026, 3, 1)},
      {DateTime::local(2026, 11, 30, 23), DateTime::local(2026, 10, 1), DateTime::local(2027, 1, 1)},
      {DateTime::local(2026, 7, 1), DateTime::local(2026, 6, 1), DateTime::local(2026, 9, 1)},
  };
  for (const auto& c : cases) {
    const auto range = jobCalendarRange(c.day);
    EXPECT_EQ(range.start, c.start) << c.day.toIso8601String();
    EXPECT_EQ(range.end, c.end) << c.day.toIso8601String();
  }
}

TEST_F(JobCalendarScreenTest, StatusColours) {
  const Color primary{0xff4b986c};
  // "Active" checks that case is ignored, and the empty status checks the fallback.
  const struct {
    const char* status;
    Color colour;
  } cases[] = {{"in_progress", primary}, {"Active", primary},       {"complete", Colors::green},
               {"invoiced", Colors::green}, {"cancelled", Colors::grey}, {"pending", Colors::orange},
               {"accepted", Colors::orange}, {"", Colors::orange}};
  for (const auto& c : cases)
    EXPECT_EQ(jobCalendarStatusColor(c.status, primary), c.colour) << c.status;
}

TEST_F(JobCalendarScreenTest, JobsSitOnTheirLocalStartDateWithDotsAndACount) {
  // Must be in place before open(), because the screen picks its first day from the current time.
  base::FakeClock clock(us(DateTime::local(2026, 3, 5, 10)));  // a Thursday
  job("MS-0930", DateTime::local(2026, 3, 5, 9, 30).millisecondsSinceEpoch());
  job("US-1400", us(DateTime::local(2026, 3, 5, 14)));
  // This is 05:30 UTC on 6 March, so grouping by UTC date would put the job a day late.
  job("LATE-2330", us(DateTime::local(2026, 3, 5, 23, 30)));
  job("MON-TO-WED", us(DateTime::local(2026, 3, 2, 9)), "pending", {},
      us(DateTime::local(2026, 3, 4, 17)));
  // Began in January, before the loaded range, and runs into it.
  job("SINCE-JAN", us(DateTime::local(2026, 1, 20, 8)), "pending", {},
      us(DateTime::local(2026, 2, 10, 17)));
  // Six jobs for four dots: "Active" and "quote" come fifth and sixth and show only in the count
  // and the list. Start hours from 8 to 13 fix that order.
  const char* statuses[] = {"in_progress", "complete", "cancelled", "pending", "Active", "quote"};
  for (int i = 0; i < 6; ++i)
    job("BUSY-" + std::to_string(i), us(DateTime::local(2026, 3, 6, 8 + i)), statuses[i]);

  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Thursday, March 5")));
  EXPECT_TRUE(t.exists(find::text("3 jobs")));
  ASSERT_EQ(cards(t), 3);
  // Both units, in query order of the stored numbers, each at its own local time.
  EXPECT_TRUE(t.exists(find::descendant(key("job-calendar-card-0"), find::text("MS-0930"))));
  EXPECT_TRUE(t.exists(find::descendant(key("job-calendar-card-0"), find::textContaining("9:30"))));
  EXPECT_TRUE(t.exists(find::descendant(key("job-calendar-card-1"), find::textContaining("2:00"))));
  EXPECT_TRUE(t.exists(find::descendant(key("job-calendar-card-2"), find::textContaining("11:30"))));

  // The job from Monday the 2nd to Wednesday the 4th counts on its first day only, so the 3rd and
  // 4th are expected empty.
  const struct {
    int d;
    int dots;
    const char* count;  // nullptr: none shown
  } days[] = {{2, 1, "1 job"}, {3, 0, nullptr}, {4, 0, nullptr}, {6, 4, "6 jobs"}};
  for (const auto& c : days) {
    // With the next check this pins the exact number: the last expected dot is there and the one
    // after it is not. For 0 dots the index would be -1, which has no key, so the second half lets
    // that case pass.
    EXPECT_TRUE(t.exists(key(dot(2026, 3, c.d, c.dots - 1))) || c.dots == 0) << c.d;
    EXPECT_FALSE(t.exists(key(dot(2026, 3, c.d, c.dots)))) << c.d;
    t.tap(day(2026, 3, c.d));
    t.pumpAndSettle();
    if (c.count)
      EXPECT_TRUE(t.exists(find::text(c.count))) << c.d;
    else
      EXPECT_TRUE(t.exists(find::text("No jobs scheduled."))) << c.d;
  }
  // The loop ended on the 6th, which is still selected; the limit of four applies to dots, not to
  // cards.
  EXPECT_EQ(cards(t), 6);
  const Color primary = WexloomTheme::forBrightness(Brightness::light).primary();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(t.props<ContainerProps>(key(dot(2026, 3, 6, i))).decoration->color,
              jobCalendarStatusColor(statuses[i], primary))
        << i;

  // The longer jobs sit on their start dates only, also one before the loaded range.
  t.tap(key("job-calendar-format"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Week")));
  // In month view one step is a whole month, so two lead from March to January.
  t.tap(tooltip("Previous"));
  t.pumpAndSettle();
  t.tap(tooltip("Previous"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key(dot(2026, 1, 20, 0))));
  EXPECT_FALSE(t.exists(key(dot(2026, 1, 21, 0))));
}

TEST_F(JobCalendarScreenTest, AReloadDropsAMovedOrRemovedJobFromItsOldDate) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 5, 10)));
  job("MOVED", us(DateTime::local(2026, 3, 6, 9)));
  job("REMOVED", us(DateTime::local(2026, 3, 6, 11)));
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(key(dot(2026, 3, 6, 1))));

  // The screen does not watch the database; the next page turn loads these months again and finds
  // the changes.
  local_.db()
      .execute("UPDATE local_jobs SET scheduled_date = ? WHERE job_id = 'MOVED'",
               {us(DateTime::local(2026, 3, 10, 9))})
      .get();
  local_.db().execute("DELETE FROM local_jobs WHERE job_id = 'REMOVED'").get();
  t.tap(tooltip("Next"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key(dot(2026, 3, 10, 0))));
  // Brings the week of the 6th back into view. On another page its dot would be missing whatever
  // the map held, and the check would prove nothing.
  t.tap(tooltip("Previous"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key(dot(2026, 3, 6, 0))));
  t.tap(day(2026, 3, 6));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No jobs scheduled.")));
}

TEST_F(JobCalendarScreenTest, ACardOpensTheJobPageWithEncodedValues) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 5, 10)));
  // The first title has a character that would split the query if left bare. A null title reads as
  // "Job", and a null id leaves an empty value.
  const struct {
    sqlite::Value id;
    sqlite::Value title;
    const char* location;
  } cases[] = {
      {"JOB 1", "Fish & Chips",
       "/clientOskendelWithMaterials?jobID=JOB%201&clientID=C1&jobTitle=Fish%20%26%20Chips"},
      {"JOB2", nullptr, "/clientOskendelWithMaterials?jobID=JOB2&clientID=C1&jobTitle=Job"},
      {nullptr, "No id", "/clientOskendelWithMaterials?jobID=&clientID=C1&jobTitle=No%20id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    local_.db().execute("DELETE FROM local_jobs").get();
    // Inserted directly, because job() takes the id as a string and cannot store null.
    local_.db()
        .insert("local_jobs", {{"job_id", c.id},
                               {"title", c.title},
                               {"client_id", "C1"},
                               {"scheduled_date", us(DateTime::local(2026, 3, 5, 9))}})
        .get();
    WidgetTester t;
    open(t);
    t.tap(key("job-calendar-card-0"));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), c.location);
  }
}

TEST_F(JobCalendarScreenTest, TheAddButtonNeedsEditRightsAndEmptyDaysOfferPlanningToAll) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 5, 10)));
  // A tapped day reaches the planner as its local midnight in milliseconds.
  const std::string planner =
      "/clientJobPlanner?prefillDate=" + std::to_string(DateTime::local(2026, 3, 7).millisecondsSinceEpoch());
  for (bool canEdit : {true, false}) {
    SCOPED_TRACE(canEdit ? "editor" : "viewer");
    // With no groups set, the owner role from SetUp may edit; a group with view access only takes
    // the add button away. This has to happen before open(), which builds the screen.
    PermissionGroupService::instance().clear();
    if (!canEdit) {
      PermissionGroup viewer{.levels = {{AppArea::navJobs, AreaAccessLevel::view}}};
      PermissionGroupService::instance().setGroups({viewer}, viewer);
    }
    WidgetTester t;
    open(t);
    EXPECT_EQ(t.exists(key("job-calendar-add")), canEdit);
    t.tap(day(2026, 3, 7));
    t.pumpAndSettle();
    t.tap(key("job-calendar-schedule"));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), planner);
  }
}

TEST_F(JobCalendarScreenTest, TodayBringsTheCalendarBackAfterPaging) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 5, 10)));
  job("TODAY", us(DateTime::local(2026, 3, 5, 9)));
  WidgetTester t;
  open(t);
  // Another day is selected first, so "Today" has to move the selection as well as the page.
  t.tap(day(2026, 3, 4));
  t.pumpAndSettle();
  for (int i = 0; i < 3; ++i) {
    t.tap(tooltip("Next"));
    t.pumpAndSettle();
  }
  EXPECT_FALSE(t.exists(day(2026, 3, 5)));
  EXPECT_TRUE(t.exists(find::text("Wednesday, March 4"))) << "paging keeps the selected day";

  t.tap(key("job-calendar-today"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(day(2026, 3, 5)));
  EXPECT_TRUE(t.exists(find::text("Thursday, March 5")));
  EXPECT_TRUE(t.exists(find::text("1 job")));
}

TEST_F(JobCalendarScreenTest, AFailingLoadShowsItsErrorUntilTheNextLoad) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 5, 10)));
  job("JOB1", us(DateTime::local(2026, 3, 5, 9)));
  // Renaming the table makes the query fail but keeps its row, so the same job can be expected
  // once the name is back.
  local_.db().execute("ALTER TABLE local_jobs RENAME TO local_jobs_away").get();
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(key("job-calendar-error")));
  const std::string text = t.props<RawTextProps>(key("job-calendar-error")).text;
  // rfind limited to position 0 matches only at the start, so this tests the prefix; SQLite's own
  // message follows it.
  EXPECT_EQ(text.rfind("Could not load jobs.\n", 0), 0u);
  EXPECT_NE(text.find("no such table"), std::string::npos);
  EXPECT_FALSE(t.exists(find::text("Retry")));

  local_.db().execute("ALTER TABLE local_jobs_away RENAME TO local_jobs").get();
  // "Today" starts a load whatever page is shown, and the clock still says 5 March, so the job's
  // day stays selected.
  t.tap(key("job-calendar-today"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key("job-calendar-error")));
  EXPECT_EQ(cards(t), 1);
}

}  // namespace
}  // namespace app
