// The week and month tabs headless: which jobs a chosen day lists (both stored units, the day's
// last half hour, next midnight, a job of several days, days of a clock change), what a row does,
// and a failing query that shows its error, text only, until the next query finds the jobs.
#include "app/jobs/jobs_calendar_tabs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/clock.h"
#include "base/time.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}
// Month and day carry no leading zeros: 4 March 2026 is "calendar-day-2026-3-4".
std::string dayKey(int y, int m, int d) {
  return "calendar-day-" + std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

// One recorded row action. The defaulted comparison lets a test check the whole sequence at once,
// order and arguments included.
struct Call {
  std::string what, clientId;
  std::optional<std::string> jobId;
  std::string title;
  bool operator==(const Call&) const = default;
};

// Holds the chosen day as the jobs page does: stores what the calendar reports and rebuilds.
struct TabHostProps {
  bool week = true;
  // Not owned: points at the fixture's list, which must outlive the widgets.
  std::vector<Call>* calls = nullptr;
};
class TabHost : public StatefulWidget {
 public:
  explicit TabHost(TabHostProps p) : props(p) {}
  std::shared_ptr<StateBase> createState() const override;
  TabHostProps props;
};
class TabHostState : public State<TabHost> {
 public:
  Widget build(BuildContext&) override {
    auto* calls = widget().props.calls;
    // Opening and starting share one signature, so a single factory serves both and the tag tells
    // them apart in the list.
    auto record = [calls](std::string what) {
      return [calls, what](const std::string& clientId, const std::optional<std::string>& jobId,
                           const std::string& title) {
        calls->push_back({what, clientId, jobId, title});
      };
    };
    // Directions answer at once with an error text, which exercises the message path, and they add
    // nothing to the recorded calls.
    JobsCalendarTabProps p{
        .range = range,
        .onRangeChanged = [this](const DateRange& r) { setState([&] { range = r; }); },
        .actions = {.openJobDetail = record("open"),
                    .startScheduledJob = record("start"),
                    .openDirections =
                        [](const std::string&, const std::string& label) {
                          return base::Future<std::optional<std::string>>::ready(
                              std::optional<std::string>("No address on file for " + label));
                        }}};
    return widget().props.week ? JobsWeekTab(std::move(p)) : JobsMonthTab(std::move(p));
  }
  // Starts empty, so a list shown before any tap depends on the calendar reporting its day through
  // onRangeChanged.
  std::optional<DateRange> range;
};
std::shared_ptr<StateBase> TabHost::createState() const {
  return std::make_shared<TabHostState>();
}

// Fixes the time zone for each test and puts the old one back. GoogleTest builds a new fixture per
// test, so jobs and recorded calls do not carry over.
class JobsCalendarTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset variable is
    // kept apart from an empty one so that TearDown can unset it again.
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    // Clocks go forward on 29 March and back on 25 October 2026.
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the changed TZ.
    tzset();
  }
  void TearDown() override {
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // The title falls back to the id, so listed() returns ids the tests can compare. The get() waits
  // for the insert, so the row is there before a widget queries.
  void job(const std::string& id, sqlite::Value scheduled, sqlite::Value end = {},
           const std::string& title = "") {
    local_.db()
        .insert("local_jobs", {{"job_id", id},
                               {"title", title.empty() ? sqlite::Value(id) : sqlite::Value(title)},
                               {"client_id", ""},
                               {"scheduled_date", scheduled},
                               {"scheduled_end_date", end}})
        .get();
  }

  // A second call with the same tester updates the existing tree instead of starting afresh, which
  // makes the list query again.
  void show(WidgetTester& t, bool week = true) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = make<TabHost>(TabHostProps{week, &calls_})})}));
    t.pumpAndSettle();
  }

  // Each listed row's first line up to its colon: the list title.
  std::vector<std::string> listed(WidgetTester& t) {
    std::vector<std::string> out;
    // Row keys count up from 0 without gaps, so the first missing one ends the list. Rows not
    // built because they are off screen would not be counted, so the lists here are kept short.
    for (int i = 0; t.exists(key("job-day-row-" + std::to_string(i))); ++i) {
      const std::string line =
          t.props<RawTextProps>(
               find::descendant(key("job-day-row-" + std::to_string(i)), find::byKind("Text"))
                   .first())
              .text;
      // Cuts at the first colon, ahead of the one in the time: "Acme: 3/4 9:30 AM" gives "Acme".
      // Titles used in these tests must not contain a colon.
      out.push_back(line.substr(0, line.find(':')));
    }
    return out;
  }

  std::optional<std::string> savedTz_;
  testing::ManagedDatabase local_;
  std::vector<Call> calls_;
};

std::int64_t us(const DateTime& d) {
  return d.microsecondsSinceEpoch();
}

TEST_F(JobsCalendarTabsTest, ADayListsItsJobsInEitherUnitAndEachDayOfALongerJob) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 4, 10)));  // a Wednesday
  job("US-0900", us(DateTime::local(2026, 3, 4, 9)));
  // Stored in milliseconds, about 1.77e12 against 1.77e15 for its neighbours in microseconds. It
  // therefore sorts before all of them on 4 March, although 9:00 is earlier in the day.
  job("MS-1100", DateTime::local(2026, 3, 4, 11).millisecondsSinceEpoch());
  job("LATE-2330", us(DateTime::local(2026, 3, 4, 23, 30)));
  // Exactly midnight, so it must appear on the 5th and not on the 4th; this checks that the
  // window's end is exclusive.
  job("NEXT-0000", us(DateTime::local(2026, 3, 5)));
  // On 3 March neither its start nor its end falls inside the day, so it is found only if the
  // query looks for overlap.
  job("MON-TO-WED", us(DateTime::local(2026, 3, 2, 9)), us(DateTime::local(2026, 3, 4, 17)));

  WidgetTester t;
  show(t);
  EXPECT_TRUE(t.exists(find::text("Wednesday, Mar 4")));
  const struct {
    int day;
    std::vector<std::string> listed;  // in the query's order of stored numbers
  } cases[] = {
      {2, {"MON-TO-WED"}},
      {3, {"MON-TO-WED"}},
      {4, {"MS-1100", "MON-TO-WED", "US-0900", "LATE-2330"}},
      {5, {"NEXT-0000"}},
      {6, {}},
  };
  // The days are Monday to Friday of one week, so the strip shows them all without paging. The
  // same list state answers every tap.
  for (const auto& c : cases) {
    t.tap(key(dayKey(2026, 3, c.day)));
    t.pumpAndSettle();
    EXPECT_EQ(listed(t), c.listed) << "March " << c.day;
  }
  EXPECT_TRUE(t.exists(find::text("Friday, Mar 6")));
  EXPECT_TRUE(t.exists(key("jobs-week-calendar"))) << "a day without jobs keeps its calendar";
}

// A window of a fixed 24 hours would fail both cases. From midnight on 29 March it runs to 01:00
// on the 30th and takes in the 00:30 job; on 25 October it stops at 23:00 and loses the 23:30 job.
TEST_F(JobsCalendarTabsTest, DaysOfAClockChangeEndAtTheNextMidnight) {
  const struct {
    const char* what;
    DateTime today, tomorrow;
    std::string todayJob, tomorrowJob;
  } cases[] = {
      {"a 23-hour day", DateTime::local(2026, 3, 29, 12), DateTime::local(2026, 3, 30), "LATE-29",
       "EARLY-30"},
      {"a 25-hour day", DateTime::local(2026, 10, 25, 12), DateTime::local(2026, 10, 26),
       "LATE-25", "EARLY-26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the fixture's database, so the previous case's jobs are removed first.
    local_.db().execute("DELETE FROM local_jobs").get();
    base::FakeClock clock(us(c.today));
    job(c.todayJob, us(DateTime::local(c.today.year(), c.today.month(), c.today.day(), 23, 30)));
    job(c.tomorrowJob, us(c.tomorrow.add(std::chrono::minutes(30))));
    WidgetTester t;
    // Each pair of days is a Sunday and a Monday, which a strip of weeks starting on Monday would
    // not show together; the month grid holds both.
    show(t, /*week=*/false);
    EXPECT_EQ(listed(t), std::vector<std::string>{c.todayJob});
    t.tap(key(dayKey(c.tomorrow.year(), c.tomorrow.month(), c.tomorrow.day())));
    t.pumpAndSettle();
    EXPECT_EQ(listed(t), std::vector<std::string>{c.tomorrowJob});
  }
}

TEST_F(JobsCalendarTabsTest, ARowOpensWithItsStoredTitleAndStartsWithItsListTitle) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 4, 8)));
  local_.db()
      .insert("local_clients", {{"client_id", "C1"}, {"first_name", ""}, {"company_name", "Acme"}})
      .get();
  // No title is stored, so the list title comes from the client's company name while the stored
  // title stays empty.
  local_.db()
      .insert("local_jobs", {{"job_id", "JOB007"},
                             {"client_id", "C1"},
                             {"scheduled_date", us(DateTime::local(2026, 3, 4, 9, 30))},
                             {"estimated_hours", 2.5}})
      .get();
  WidgetTester t;
  show(t);
  ASSERT_EQ(listed(t), std::vector<std::string>{"Acme"});
  EXPECT_FALSE(t.exists(find::text("Invoiced")));

  t.tap(key("job-day-row-0"));
  t.tap(key("job-day-start-0"));
  t.tap(key("job-day-directions-0"));
  t.pump(std::chrono::milliseconds(500));
  // Three taps give exactly two calls: pressing a button inside the row does not also open the
  // job, and directions are not recorded.
  EXPECT_EQ(calls_, (std::vector<Call>{{"open", "C1", "JOB007", ""}, {"start", "C1", "JOB007", "Acme"}}));
  EXPECT_TRUE(t.exists(find::text("No address on file for Acme")));
}

TEST_F(JobsCalendarTabsTest, AFailingQueryShowsItsErrorUntilTheNextRebuildListsTheJobs) {
  base::FakeClock clock(us(DateTime::local(2026, 3, 4, 8)));
  job("JOB001", us(DateTime::local(2026, 3, 4, 9)));
  // With the table renamed away the query throws, and SQLite's message names the missing table,
  // which the check for "local_jobs" relies on.
  local_.db().execute("ALTER TABLE local_jobs RENAME TO local_jobs_away").get();
  WidgetTester t;
  show(t);
  ASSERT_TRUE(t.exists(key("job-day-error")));
  EXPECT_NE(t.props<RawTextProps>(key("job-day-error")).text.find("Could not load jobs.\n"),
            std::string::npos);
  EXPECT_NE(t.props<RawTextProps>(key("job-day-error")).text.find("local_jobs"), std::string::npos);
  EXPECT_FALSE(t.exists(find::text("Retry")));

  local_.db().execute("ALTER TABLE local_jobs_away RENAME TO local_jobs").get();
  // Nothing is tapped here: rebuilding the page is enough to query again, and the success must
  // clear the error as well as fill the list.
  show(t);
  EXPECT_FALSE(t.exists(key("job-day-error")));
  EXPECT_EQ(listed(t), std::vector<std::string>{"JOB001"});
}

}  // namespace
}  // namespace app
