// The timesheet screen headless over summaries held in memory, in New York: stepping weeks (never
// past the current one), the totals, chips and money rules, the empty and failed weeks, both
// exports with their file names, subjects and private folder.
#include "app/admin/timesheet_screen.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/timesheets/timesheet_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// Stands in for the service behind the screen: it hands back `summaries` whatever week is asked
// for and notes that week in `requests`, so tests can count loads and check their bounds.
class FakeTimesheets : public TimesheetService {
 public:
  base::Future<std::vector<TechnicianSummary>> buildSummaries(DateTime start,
                                                              DateTime end) override {
    // Noted before the error check, so a failed load counts as a request too: a failure and its
    // retry make two.
    requests.push_back({start, end});
    // `error` works once: the message is copied out and the field cleared before the throw, so the
    // next call returns `summaries`. The function is a coroutine, so the exception goes through
    // its promise and not straight to the caller.
    if (error) {
      auto message = *error;
      error.reset();
      throw std::runtime_error(message);
    }
    co_return summaries;
  }
  struct Request {
    DateTime start, end;
  };
  std::vector<TechnicianSummary> summaries;
  std::optional<std::string> error;
  std::vector<Request> requests;
};

// A session in January 2026 whose end is the start plus `minutes`, so the clock times and the
// duration agree. The times are local: call it after SetUp has set the zone.
TimesheetEntry entry(const std::string& title, int day, int hour, std::int64_t minutes) {
  return TimesheetEntry{.title = title,
                        .startTime = DateTime::local(2026, 1, day, hour),
                        .endTime = DateTime::local(2026, 1, day, hour).add(
                            std::chrono::minutes(minutes)),
                        .durationMinutes = minutes};
}

// Spreads `hours` over the week from Friday 9 January back to Monday 5, at most nine a day, with
// Monday taking whatever is left. 45 gives five days of 9; 40 gives four of 9 and a Monday of 4;
// 12 gives 9 on Friday and 3 on Thursday. `rate` must be text that Money can parse, as the result
// is dereferenced at once.
TechnicianSummary tech(std::string name, const char* rate, std::int64_t hours) {
  TechnicianSummary s{.name = std::move(name), .hourlyRate = *Money::parse(rate)};
  for (int day = 9; day >= 5 && hours > 0; --day) {
    const std::int64_t today = std::min<std::int64_t>(hours, day == 5 ? hours : 9);
    s.entries.push_back(entry("Job " + std::to_string(day), day, 8, today * 60));
    hours -= today;
  }
  return s;
}

class TimesheetScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Week bounds, labels and session times are local, so the zone is fixed before a DateTime is
    // built; tzset makes the C library read the new value.
    setenv("TZ", "America/New_York", 1);
    tzset();
    // The process id keeps test processes running side by side out of one another's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("timesheet-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // Now is Wednesday 7 January 2026, noon in New York.
  void open(WidgetTester& t, std::string dir = "USE_TEST_DIR") {
    // 17:00 UTC is noon in New York, five hours behind in January. Set before the screen is built,
    // because that build already asks for the current week.
    t.clock().setUtcMicros(DateTime::utc(2026, 1, 7, 17).microsecondsSinceEpoch());
    // An empty `dir` has a meaning of its own, the screen's private folder, so a marker string
    // stands for the fixture's folder.
    if (dir == "USE_TEST_DIR") dir = dir_.string();
    t.pumpWidget(App({.home = make<TimesheetScreen>(
                          &service_,
                          [this](SharedFile f) -> base::Future<void> {
                            // The file is read and its folder's mode taken during the call,
                            // because the private folder is deleted once sharing ends. What was
                            // seen is stored before the throw, so a failed share can still be
                            // checked.
                            shared_.push_back(f);
                            std::ifstream in(f.path, std::ios::binary);
                            std::stringstream text;
                            text << in.rdbuf();
                            sharedText_.push_back(text.str());
                            sharedFolderMode_.push_back(
                                std::filesystem::status(std::filesystem::path(f.path).parent_path())
                                    .permissions());
                            if (shareError_) throw std::runtime_error(*shareError_);
                            co_return;
                          },
                          dir)}));
    t.pumpAndSettle();
  }
  // Joins the texts inside the snack bar; empty when none is showing.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  // Outlives the WidgetTester made in a test's body, which matters because the screen is given a
  // plain pointer to it.
  FakeTimesheets service_;
  std::filesystem::path dir_;
  // The same index in these three vectors describes the same share call.
  std::vector<SharedFile> shared_;
  std::vector<std::string> sharedText_;
  std::vector<std::filesystem::perms> sharedFolderMode_;
  std::optional<std::string> shareError_;
};

TEST_F(TimesheetScreenTest, StepsBackAndForwardButNotPastTheCurrentWeek) {
  WidgetTester t;
  open(t);
  ASSERT_EQ(service_.requests.size(), 1u);
  // The range runs from Monday midnight to the next Monday's, while the label names Sunday: an end
  // of Jan 12 reads as Jan 11.
  EXPECT_EQ(service_.requests[0].start, DateTime::local(2026, 1, 5));
  EXPECT_EQ(service_.requests[0].end, DateTime::local(2026, 1, 12));
  EXPECT_TRUE(t.exists(find::text("Jan 5 – Jan 11")));
  EXPECT_TRUE(t.exists(find::text("Current week")));

  // Already at the current week, so the tap must not load anything: the count stays at one.
  t.tap(find::byKey(ValueKey("timesheet-next")));
  t.pumpAndSettle();
  EXPECT_EQ(service_.requests.size(), 1u);

  t.tap(find::byKey(ValueKey("timesheet-previous")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Dec 29 – Jan 4")));
  // The week spans two years; the one shown is the year its Monday falls in.
  EXPECT_TRUE(t.exists(find::text("2025")));
  ASSERT_EQ(service_.requests.size(), 2u);
  EXPECT_EQ(service_.requests[1].start, DateTime::local(2025, 12, 29));
  EXPECT_EQ(service_.requests[1].end, DateTime::local(2026, 1, 5));

  t.tap(find::byKey(ValueKey("timesheet-next")));
  t.pumpAndSettle();
  ASSERT_EQ(service_.requests.size(), 3u);
  EXPECT_EQ(service_.requests[2].start, DateTime::local(2026, 1, 5));
  EXPECT_TRUE(t.exists(find::text("Current week")));
}

TEST_F(TimesheetScreenTest, EmptyWeekShowsTheEmptyViewAndRefusesToExport) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("No sessions this week")));
  EXPECT_TRUE(t.exists(find::text("Time tracked via the job timer will appear here.")));
  EXPECT_FALSE(t.exists(find::textContaining(" hrs")));
  // The floating button is absent without data, but the top bar's export stays and has to answer
  // with a message instead of a file.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("timesheet-fab"))));
  t.tap(find::byKey(ValueKey("timesheet-export")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "No timesheet data to export.");
  EXPECT_TRUE(shared_.empty());
}

TEST_F(TimesheetScreenTest, TotalsChipsAndMoneyFollowTheHoursAndRates) {
  struct Case {
    const char* name;
    std::vector<TechnicianSummary> summaries;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // Overtime starts after 40 hours and pays one and a half times the rate: 45 hours at $20 is 40 ×
  // 20 + 5 × 30 = $950. A technician without a rate adds hours but no $0.00. Exactly 40 hours is
  // not overtime, so the regular and overtime chips both stay away.
  const std::vector<Case> cases = {
      {"overtime and a paid rate",
       {tech("Ana", "20", 45), tech("ben", "0", 40)},
       {"85.0 hrs", "2 techs", "$950.00", "45.0h total", "40.0h reg", "5.0h OT", "40.0h total"},
       {"$0.00"}},
      {"no rates, no money", {tech("Cy", "0", 45)}, {"45.0 hrs", "1 techs", "5.0h OT"}, {"$"}},
      {"exactly forty", {tech("Di", "10", 40)}, {"40.0h total", "$400.00"}, {"h reg", "h OT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.summaries = c.summaries;
    WidgetTester t;
    open(t);
    for (const auto& s : c.shown) EXPECT_TRUE(t.exists(find::text(s))) << s;
    for (const auto& s : c.hidden) EXPECT_FALSE(t.exists(find::textContaining(s))) << s;
  }
}

TEST_F(TimesheetScreenTest, DetailListsEachSession) {
  // Becomes Friday 8:00 to 17:00 and Thursday 8:00 to 11:00.
  service_.summaries = {tech("Ana", "20", 12)};
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(find::text("Job 9")));
  t.tap(find::byKey(ValueKey("timesheet-detail")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Job 9")));
  EXPECT_TRUE(t.exists(find::text("2026-01-09")));
  EXPECT_TRUE(t.exists(find::text("8:00 AM – 5:00 PM")));
  EXPECT_TRUE(t.exists(find::text("9.0h")));
  EXPECT_TRUE(t.exists(find::text("3.0h")));
}

TEST_F(TimesheetScreenTest, ExportsWriteTheWeeksFileAndShareIt) {
  service_.summaries = {tech("Ana", "20", 45)};
  WidgetTester t;
  open(t);
  // The floating button writes the standard file without a sheet, while the top bar opens one to
  // choose from. Cancel writes nothing, hence two files from three taps.
  t.tap(find::byKey(ValueKey("timesheet-fab")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("timesheet-export")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Detail + summary for Gusto, ADP, etc.")));
  t.tap(find::byKey(ValueKey("timesheet-export-qbo")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("timesheet-export")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("timesheet-export-cancel")));
  t.pumpAndSettle();

  ASSERT_EQ(shared_.size(), 2u);
  const DateTime week = DateTime::local(2026, 1, 5);
  // Named after the week's Monday, 5 January, and not after today, the 7th.
  EXPECT_EQ(shared_[0].path, (dir_ / "timesheet_0105.csv").string());
  EXPECT_EQ(shared_[0].mimeType, "text/csv");
  EXPECT_EQ(shared_[0].subject, "Timesheet — week of Jan 5, 2026");
  // The expected text comes from the service's own builder, so this checks the data and week the
  // screen passes on, not the CSV layout.
  EXPECT_EQ(sharedText_[0], TimesheetService::buildCsv(service_.summaries, week));
  EXPECT_EQ(shared_[1].path, (dir_ / "qbo_payroll_0105.csv").string());
  EXPECT_EQ(shared_[1].subject, "QuickBooks Payroll — week of Jan 5, 2026");
  EXPECT_EQ(sharedText_[1], TimesheetService::buildQuickBooksPayrollCsv(service_.summaries, week));
}

TEST_F(TimesheetScreenTest, WithoutAFolderTheFileLivesInAPrivateOneUntilShared) {
  service_.summaries = {tech("Ana", "20", 45)};
  shareError_ = "no mail client";
  WidgetTester t;
  open(t, "");
  t.tap(find::byKey(ValueKey("timesheet-fab")));
  t.pumpAndSettle();
  ASSERT_EQ(shared_.size(), 1u);
  EXPECT_EQ(std::filesystem::path(shared_[0].path).filename(), "timesheet_0105.csv");
  // The mask drops the set-id and sticky bits, leaving owner-only access (0700).
  EXPECT_EQ(sharedFolderMode_[0] & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  // The folder goes even though the share threw.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(shared_[0].path).parent_path()));
  EXPECT_EQ(snackText(t), "Export failed: no mail client");
}

TEST_F(TimesheetScreenTest, AFailedLoadOffersRetry) {
  // Fails the first load only; the retry then finds the eight hours.
  service_.error = "network down";
  service_.summaries = {tech("Ana", "20", 8)};
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::textContaining("network down")));
  t.tap(find::byKey(ValueKey("timesheet-retry")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("8.0h total")));
  EXPECT_EQ(service_.requests.size(), 2u);
}

}  // namespace
}  // namespace app
