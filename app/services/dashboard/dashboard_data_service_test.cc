// The key figures: how a failing read zeroes its figure and the later ones of its group, which
// jobs count as open and today's, and which parts are low on stock, over a real local database.
#include "app/services/dashboard/dashboard_data_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/utils/local_datetime.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "base/time.h"

namespace app {
namespace {

// The call itself succeeds and hands back a future that has already failed, so the error surfaces
// at the co_await in loadKpis. T cannot be deduced from the argument and has to be named.
template <typename T>
base::Future<T> failing(const char* what) {
  return base::Future<T>::failed(std::make_exception_ptr(std::runtime_error(what)));
}

// A row with just the column that the active count looks at.
GetJobsRow jobWithStatus(const char* status) {
  return GetJobsRow(sqlite::Row({{"status", status}}));
}

GetJobsCopyRow dayJob(const char* id) {
  return GetJobsCopyRow(sqlite::Row({{"job_Id", id}}));
}

// Takes sqlite::Value so that a caller may choose what kind of value each column holds.
GetPartsRow part(sqlite::Value quantity, sqlite::Value safetyStock) {
  return GetPartsRow(sqlite::Row({{"quantity", quantity}, {"safety_stock", safetyStock}}));
}

// Every source answering, each answer telling which it was; `failing` names the one that throws.
DashboardKpiSources sourcesFailingAt(const std::string& failingSource) {
  // Holds the name by value, and the [=] lambdas below copy it in turn, because the sources
  // outlive this call's argument. An empty name matches no source, so nothing fails.
  auto fails = [failingSource](const char* name) { return failingSource == name; };
  DashboardKpiSources s;
  s.groups = [] { return DashboardKpiSources::Groups{}; };
  s.incomeThisMonth = [=] {
    return fails("income") ? failing<Money>("income down")
                           : base::Future<Money>::ready(Money::fromInt(100));
  };
  s.outstandingBalance = [=] {
    return fails("balance") ? failing<Money>("balance down")
                            : base::Future<Money>::ready(Money::fromInt(250));
  };
  s.outstandingInvoices = [=] {
    return fails("invoices") ? failing<int>("invoices down") : base::Future<int>::ready(3);
  };
  s.jobs = [=] {
    using Rows = std::vector<GetJobsRow>;
    // Two open jobs, so the active count is 2 and cannot be mistaken for the one job of today.
    return fails("jobs")
               ? failing<Rows>("jobs down")
               : base::Future<Rows>::ready(Rows{jobWithStatus("Open"), jobWithStatus("Open")});
  };
  // The day's bounds are ignored here; the tests over the real database cover them.
  s.jobsOfDay = [=](std::int64_t, std::int64_t) {
    using Rows = std::vector<GetJobsCopyRow>;
    return fails("today") ? failing<Rows>("today down")
                          : base::Future<Rows>::ready(Rows{dayJob("J1")});
  };
  s.parts = [=] {
    using Rows = std::vector<GetPartsRow>;
    // Both parts are low, 1 of 2 and 3 of 4, which makes the expected figure 2.
    return fails("parts") ? failing<Rows>("parts down")
                          : base::Future<Rows>::ready(Rows{part(1, 2), part(3, 4)});
  };
  return s;
}

// Collects what is written to the debug console while it lives. The sink is one for the process
// and holds this object's address, so the destructor must clear it, and two of these should not
// overlap.
class ConsoleLines {
 public:
  ConsoleLines() {
    // Each line is copied into a string, as the view need not outlast the call.
    base::setDebugConsoleSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~ConsoleLines() { base::setDebugConsoleSink({}); }
  std::vector<std::string> lines;
};

TEST(DashboardDataService, AFailingReadZeroesItsFigureAndTheLaterOnesOfItsGroup) {
  struct Case {
    const char* failing;
    double income, balance;
    int invoices, active, today, low;
    const char* line;  // the console line, or none
  };
  // One row per failing source, after a first row where all answer. With "balance" failing, the
  // income of 100 has already been taken, the balance is 0 and so are the invoices although their
  // source answers 3; the local figures stay 2, 1 and 2.
  const Case cases[] = {
      {"", 100, 250, 3, 2, 1, 2, nullptr},
      {"income", 0, 0, 0, 2, 1, 2, "DashboardDataService Supabase KPIs error: income down"},
      {"balance", 100, 0, 0, 2, 1, 2, "DashboardDataService Supabase KPIs error: balance down"},
      {"invoices", 100, 250, 0, 2, 1, 2, "DashboardDataService Supabase KPIs error: invoices down"},
      {"jobs", 100, 250, 3, 0, 0, 0, "DashboardDataService SQLite KPIs error: jobs down"},
      {"today", 100, 250, 3, 2, 0, 0, "DashboardDataService SQLite KPIs error: today down"},
      {"parts", 100, 250, 3, 2, 1, 0, "DashboardDataService SQLite KPIs error: parts down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // Made anew for each case, so lines from an earlier one cannot satisfy the check below.
    ConsoleLines console;
    DashboardDataService service(sourcesFailingAt(c.failing));
    const DashboardKpiData data = base::runUntil(service.loadKpis());
    EXPECT_EQ(data.incomeThisMonth, Money::fromDouble(c.income));
    EXPECT_EQ(data.outstandingBalance, Money::fromDouble(c.balance));
    EXPECT_EQ(data.outstandingInvoices, c.invoices);
    EXPECT_EQ(data.activeJobs, c.active);
    EXPECT_EQ(data.todaysJobs, c.today);
    // The rows and their count must agree, also when the read fails and both are empty.
    EXPECT_EQ(data.todaysJobRows.size(), static_cast<std::size_t>(c.today));
    EXPECT_EQ(data.lowStockParts, c.low);
    // Compares the whole list, so a second or unexpected line fails the case too.
    EXPECT_EQ(console.lines,
              c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
}

TEST(DashboardDataService, BothGroupsFailingStillDeliversTheFlags) {
  DashboardKpiSources s = sourcesFailingAt("income");
  // Replaces the working jobs source, so that the first read of each group now fails.
  s.jobs = [] { return failing<std::vector<GetJobsRow>>("jobs down"); };
  // The flags differ from each other and planning from its default, so a swapped or unset flag
  // would show.
  s.groups = [] { return DashboardKpiSources::Groups{.planning = false, .purchasing = true}; };
  ConsoleLines console;
  const DashboardKpiData data = base::runUntil(DashboardDataService(s).loadKpis());
  EXPECT_FALSE(data.showTodaysJobs);
  EXPECT_TRUE(data.showLowStock);
  // One line per group: the jobs failure ends the local reads before today's jobs or the parts are
  // asked for.
  EXPECT_EQ(console.lines.size(), 2u);
}

TEST(DashboardDataService, OnlyTheThreeExactFinishedStatusesAreNotActive) {
  struct Case {
    const char* status;
    bool active;
  };
  // The comparison is exact: lower case, a trailing space or the one-l spelling "Canceled" leaves
  // a job active, and so does an empty status.
  for (const Case& c : {Case{"Completed", false}, Case{"Invoiced", false}, Case{"Cancelled", false},
                        Case{"completed", true}, Case{"Completed ", true}, Case{"Canceled", true},
                        Case{"", true}, Case{"In Progress", true}})
    EXPECT_EQ(DashboardDataService::isActiveStatus(c.status), c.active) << c.status;
}

TEST(DashboardDataService, LowStockNeedsBothNumbersAndTheQuantityAtOrBelowTheSafetyStock) {
  struct Case {
    std::optional<double> quantity, safety;
    bool low;
  };
  // Equal numbers count as low, even 0 of 0, and a negative quantity is below a safety stock of 0.
  // With either number missing the part is not low.
  for (const Case& c : {Case{5, 5, true}, Case{5.5, 5, false}, Case{0, 0, true}, Case{-1, 0, true},
                        Case{5, std::nullopt, false}, Case{std::nullopt, 5, false}})
    EXPECT_EQ(DashboardDataService::isLowStock(c.quantity, c.safety), c.low)
        << c.quantity.value_or(-99) << " / " << c.safety.value_or(-99);
}

// The local figures read from the device's database, the backend answering nothing.
class DashboardLocalFigures : public ::testing::Test {
 protected:
  // A failing income is enough to keep all three money figures at 0, since they are taken in turn.
  // The job and part sources stay empty, so loadKpis reads them through SQLiteManager.
  DashboardKpiSources offline(bool purchasing = true) {
    DashboardKpiSources s;
    s.groups = [purchasing] { return DashboardKpiSources::Groups{true, purchasing}; };
    s.incomeThisMonth = [] { return failing<Money>("offline"); };
    return s;
  }
  void exec(const std::string& sql, sqlite::Args args = {}) {
    base::runUntil(local_.db().execute(sql, std::move(args)));
  }
  // An endUs of 0 stands for no end and is stored as NULL. The status is a sqlite::Value so that
  // it can be NULL as well, and the id doubles as the title.
  void job(const char* id, sqlite::Value status, std::int64_t startUs, std::int64_t endUs = 0) {
    exec(
        "INSERT INTO local_jobs (job_Id, title, status, scheduled_date, scheduled_end_date, "
        "synced) VALUES (?, ?, ?, ?, ?, 1)",
        {id, id, std::move(status), startUs, endUs ? sqlite::Value(endUs) : sqlite::Value()});
  }
  // Counts from local midnight, like the service: at(-1, 9) is nine hours after yesterday's
  // midnight.
  static std::int64_t at(int dayOffset, int hour) {
    return localMidnight(base::DateTime::now(), dayOffset)
        .add(std::chrono::hours(hour))
        .microsecondsSinceEpoch();
  }
  testing::ManagedDatabase local_;
};

TEST_F(DashboardLocalFigures, OpenJobsTodaysJobsInStartOrderAndLowStockParts) {
  // Empties both tables first, so the counts below come from these rows alone.
  exec("DELETE FROM local_jobs; DELETE FROM local_parts");
  // Inserted before the earlier job, so the order checked below has to come from the start times
  // and not from insertion.
  job("late", "Completed", at(0, 15));
  job("early", "completed", at(0, 8));
  // Starts yesterday and ends tomorrow, so it covers today without starting or ending in it; its
  // NULL status counts as active.
  job("spanning", sqlite::Value(), at(-1, 9), at(1, 17));
  job("tomorrow", "Invoiced", at(1, 9));
  job("yesterday", "Cancelled", at(-1, 9));
  job("blank", "", at(-3, 9));
  // P1 is low at 5 of 5 and P2 is not at 5.5 of 5. P3 and P5 each lack a number, and P4 gives its
  // numbers as text and is still low at 2 of 3.
  for (auto [id, quantity, safety] :
       {std::tuple<const char*, sqlite::Value, sqlite::Value>{"P1", 5, 5},
        {"P2", 5.5, 5},
        {"P3", 1, sqlite::Value()},
        {"P4", "2", "3"},
        {"P5", sqlite::Value(), 3}})
    exec(
        "INSERT INTO local_parts (part_id, part_number, quantity, safety_stock, synced) "
        "VALUES (?, ?, ?, ?, 1)",
        {id, id, quantity, safety});

  ConsoleLines console;
  const DashboardKpiData data = base::runUntil(DashboardDataService(offline()).loadKpis());
  EXPECT_EQ(data.activeJobs, 3) << "completed in lower case, no status and a blank one count";
  std::vector<std::string> today;
  for (const auto& row : data.todaysJobRows) today.push_back(row.jobId().value_or(""));
  // The spanning job comes first because it began yesterday. Today's list includes the completed
  // job, as it goes by date and not by status.
  EXPECT_EQ(today, (std::vector<std::string>{"spanning", "early", "late"}));
  EXPECT_EQ(data.todaysJobs, 3);
  EXPECT_EQ(data.lowStockParts, 2) << "5 of 5 and 2 of 3";
  EXPECT_TRUE(data.incomeThisMonth.isZero());
  // A single line, from the backend group, shows that the local reads went through without an
  // error.
  EXPECT_EQ(console.lines,
            std::vector<std::string>{"DashboardDataService Supabase KPIs error: offline"});
}

TEST_F(DashboardLocalFigures, WithPurchasingHiddenThePartsAreNotRead) {
  int reads = 0;
  DashboardKpiSources s = offline(/*purchasing=*/false);
  // The part is low at 1 of 5, so a read would show in the figure as well as in the counter.
  s.parts = [&reads] {
    ++reads;
    return base::Future<std::vector<GetPartsRow>>::ready({part(1, 5)});
  };
  const DashboardKpiData data = base::runUntil(DashboardDataService(s).loadKpis());
  EXPECT_FALSE(data.showLowStock);
  EXPECT_EQ(data.lowStockParts, 0);
  EXPECT_EQ(reads, 0);
}

TEST(DashboardKpiData, AmountsAreShownAsCurrency) {
  DashboardKpiData data;
  data.incomeThisMonth = *Money::parse("1234.5");
  // Half a cent, to show that the formatter rounds it up to a whole one.
  data.outstandingBalance = *Money::parse("0.005");
  EXPECT_EQ(data.incomeThisMonthFormatted(), "$1,234.50");
  EXPECT_EQ(data.outstandingBalanceFormatted(), "$0.01");
}

}  // namespace
}  // namespace app
