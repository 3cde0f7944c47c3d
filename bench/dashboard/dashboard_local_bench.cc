// The home screen's local figures through DashboardDataService.loadKpis (every job for the open
// count, today's jobs, every part for low stock, each through the statement layer on the
// database's thread) over 10,000 jobs and 20,000 parts, against SQLite used directly: the same
// three statements prepared and stepped by hand, every column read; in one run (goal: at most 1.5
// times). The backend figures answer at once here; the other dashboard bench measures them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/dashboard/dashboard_data_service.h"
#include "app/utils/local_datetime.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/sqlite_rows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 10'000;
constexpr int kParts = 20'000;
constexpr int kClients = 50;
// A fixed 24 hours in microseconds (86,400 s times 1,000,000), so job starts counted in these days
// shift an hour from local midnight across a clock change.
constexpr std::int64_t kDayUs = 86'400'000'000LL;

// Job i takes entry i % 8, so each status gets 1,250 of the 10,000 jobs. "Completed" and
// "completed" differ only in case.
const char* const kStatuses[] = {"Scheduled", "In Progress", "Completed", "Invoiced",
                                 "Cancelled", "completed",   "",          "On Hold"};

// The sources set here return futures that are already complete, so the timed load never waits on
// them and what remains is the local reads.
app::DashboardKpiSources localOnly() {
  app::DashboardKpiSources s;
  s.groups = [] { return app::DashboardKpiSources::Groups{}; };
  s.incomeThisMonth = [] { return base::Future<app::Money>::ready(app::Money()); };
  s.outstandingBalance = [] { return base::Future<app::Money>::ready(app::Money()); };
  s.outstandingInvoices = [] { return base::Future<int>::ready(0); };
  return s;
}

struct Fixture {
  Fixture() : service(localOnly()) {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/baltrune_dashboard_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    // Set before initialize(), so that the database file is created in the temporary directory,
    // where the raw connection below looks for it.
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    db = app::SQLiteManager::database();
    // Both bounds are fixed when the fixture is built; the raw case asks for this same day
    // throughout the run.
    today = app::localMidnight(base::DateTime::now()).microsecondsSinceEpoch();
    tomorrow = app::localMidnight(base::DateTime::now(), 1).microsecondsSinceEpoch();
    // Puts today at day 50 of the hundred generated days, with jobs on both sides of it.
    const std::int64_t first = today - 50 * kDayUs;
    // One transaction spares a commit for each of the 30,050 rows. get() blocks until it is done,
    // so the second connection below sees every row.
    db->transaction([first](sqlite::Connection& c) {
        for (int i = 0; i < kClients; ++i) {
          sqlite::ColumnValues row;
          row.emplace_back("id", i + 1);
          row.emplace_back("client_id", "C-" + std::to_string(i));
          row.emplace_back("company_name", i % 3 ? "Company " + std::to_string(i) : "");
          row.emplace_back("first_name", "First" + std::to_string(i));
          row.emplace_back("last_name", "Last" + std::to_string(i));
          c.insert("local_clients", row);
        }
        // A hundred days of jobs, about a hundred a day; every tenth spans three days.
        for (int i = 0; i < kJobs; ++i) {
          // Job 1234 starts 34 days after first, at 01:00 (1234 % 9 = 1). The hour stays between 0
          // and 8, so a start does not spill into the next day.
          const std::int64_t start = first + (i % 100) * kDayUs + (i % 9) * 3'600'000'000LL;
          sqlite::ColumnValues row;
          row.emplace_back("job_Id", "J-" + std::to_string(i));
          // Only C-0 to C-49 exist, so jobs with i % 55 from 50 to 54 name a client without a row.
          row.emplace_back("client_id", "C-" + std::to_string(i % (kClients + 5)));
          row.emplace_back("title", "Job " + std::to_string(i));
          row.emplace_back("status", kStatuses[i % 8]);
          row.emplace_back("scheduled_date", start);
          // Multiples of ten fall on days 0, 10, up to 90. All 100 jobs starting today (50, 150,
          // 250 and so on) therefore have an end date, and no earlier job reaches into today.
          if (i % 10 == 0) row.emplace_back("scheduled_end_date", start + 3 * kDayUs);
          row.emplace_back("estimated_hours", 0.5 + i % 8);
          c.insert("local_jobs", row);
        }
        for (int i = 0; i < kParts; ++i) {
          sqlite::ColumnValues row;
          row.emplace_back("part_id", "PN-" + std::to_string(i));
          // Part numbers count down from P20000 to P1, so insertion order is not part number
          // order.
          row.emplace_back("part_number", "P" + std::to_string(kParts - i));
          row.emplace_back("description", "Generated part " + std::to_string(i));
          row.emplace_back("quantity", i % 13);
          // The different cycles put stock on both sides of the threshold: part 13 has 0 against
          // 6, part 15 has 2 against 1. Every fourth part gets a default Value instead of a
          // number.
          row.emplace_back("safety_stock", i % 4 ? sqlite::Value(i % 7) : sqlite::Value());
          row.emplace_back("synced", 1);
          c.insert("local_parts", row);
        }
      }).get();
    // Without the create flag a wrong path fails here instead of opening a new, empty database.
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
  }
  // Both handles on the file are let go before the manager is reset and the directory removed. The
  // error code overload keeps a failed removal from throwing out of the destructor.
  ~Fixture() {
    sqlite3_close_v2(raw);
    db.reset();
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  app::DashboardDataService service;
  std::string dir;
  std::shared_ptr<sqlite::Database> db;
  sqlite3* raw = nullptr;
  std::int64_t today = 0, tomorrow = 0;
};

// Built by whichever case runs first and shared by both. The cases call it before their timing
// loop, so filling the tables is not measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The statements are prepared once outside the loop, so an iteration pays only for binding,
// stepping and reading.
void BM_RawSqliteReads(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt *jobs = nullptr, *day = nullptr, *parts = nullptr;
  const std::string jobsSql = app::jobSearchSql(false);
  sqlite3_prepare_v2(f.raw, jobsSql.c_str(), -1, &jobs, nullptr);
  sqlite3_prepare_v2(f.raw, app::jobsOfDaySql().c_str(), -1, &day, nullptr);
  sqlite3_prepare_v2(f.raw, app::allPartsSql().c_str(), -1, &parts, nullptr);
  std::string text;
  int today = 0;
  for (auto _ : state) {
    bench::readEveryColumn(jobs, text);
    // The order must match the placeholders of jobsOfDaySql(): the day's bounds in microseconds,
    // the same bounds in milliseconds, then the microsecond bounds swapped.
    const std::int64_t args[] = {f.today,           f.tomorrow, f.today / 1000,
                                 f.tomorrow / 1000, f.tomorrow, f.today};
    // SQLite numbers parameters from 1 and refuses to bind a statement that is still being
    // stepped, so from the second iteration on this relies on readEveryColumn leaving it reset.
    for (int i = 0; i < 6; ++i) sqlite3_bind_int64(day, i + 1, args[i]);
    today = bench::readEveryColumn(day, text);
    bench::readEveryColumn(parts, text);
  }
  sqlite3_finalize(jobs);
  sqlite3_finalize(day);
  sqlite3_finalize(parts);
  state.counters["today"] = today;
}
BENCHMARK(BM_RawSqliteReads)->Unit(benchmark::kMillisecond);

void BM_LoadKpisLocal(benchmark::State& state) {
  auto& f = fixture();
  app::DashboardKpiData data;
  for (auto _ : state) {
    data = base::runUntil(f.service.loadKpis());
    benchmark::DoNotOptimize(data.lowStockParts);
  }
  // The "today" counter has the same name in both cases, so the two reports can be compared to see
  // that they counted the same jobs.
  state.counters["active"] = data.activeJobs;
  state.counters["today"] = data.todaysJobs;
  state.counters["low"] = data.lowStockParts;
}
BENCHMARK(BM_LoadKpisLocal)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_LoadKpisLocal", "BM_RawSqliteReads", 1.5}}, 5);
}
