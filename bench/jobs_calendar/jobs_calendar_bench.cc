// The job calendar's range load over 10,000 local jobs, headless: pressing "Today" (the three
// months' query, grouping by local date, the dots and the day's cards drawn) against the same
// getJobsForMap query alone, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/calendar/job_calendar_screen.h"
#include "app/services/identity/auth_service.h"
#include "base/clock.h"
#include "base/run_loop.h"
#include "base/time.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace {

namespace fs = std::filesystem;
using base::DateTime;

// Fills a temporary database with a year of jobs and times the calendar's reload against its
// query. Both benchmarks derive their dates from kNow, the screen through a fake clock and the
// query through jobCalendarRange, so they cover the same period whatever the real date is. They
// share one static Fixture, which is built before either loop starts.
constexpr int kJobs = 10'000;
// Fixed at the middle of the generated year, so there are jobs on both sides of it.
const DateTime kNow = DateTime::local(2026, 6, 15, 10);

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_calendar_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    app::SQLiteManager::database()
        ->transaction([](sqlite::Transaction& t) -> base::Future<void> {
          const char* statuses[] = {"pending", "in_progress", "complete", "cancelled", "quote"};
          for (int i = 0; i < 40; ++i) {
            sqlite::ColumnValues client;
            client.emplace_back("client_id", "C-" + std::to_string(i));
            client.emplace_back("first_name", "First" + std::to_string(i));
            client.emplace_back("company_name", "Company " + std::to_string(i));
            client.emplace_back("street", std::to_string(i) + " Main St");
            client.emplace_back("city", "Portland");
            co_await t.insert("local_clients", client);
          }
          // A year of jobs around now, every 52 minutes or so; every other one stored in
          // milliseconds.
          const std::int64_t first = DateTime::local(2025, 12, 15).microsecondsSinceEpoch();
          for (int i = 0; i < kJobs; ++i) {
            // The step is 3,153.6 seconds, about 52.6 minutes; 10,000 steps make exactly 365 days,
            // from mid-December 2025 to mid-December 2026.
            const std::int64_t when = first + std::int64_t(i) * 3'153'600'000LL;
            sqlite::ColumnValues row;
            row.emplace_back("job_id", "J-" + std::to_string(i));
            row.emplace_back("client_id", "C-" + std::to_string(i % 40));
            row.emplace_back("title", "Job " + std::to_string(i));
            row.emplace_back("status", statuses[i % 5]);
            // Odd jobs keep microseconds and even ones are divided down to milliseconds, so job 1
            // and job 2 are stored in different units and the range query has to find both.
            row.emplace_back("scheduled_date", i % 2 ? when : when / 1000);
            co_await t.insert("local_jobs", row);
          }
        })
        .get();
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  ~Fixture() {
    // The manager is reset before its directory is removed, so the files are not deleted while it
    // is still set up on them.
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string dir;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CalendarRangeLoad(benchmark::State& state) {
  fixture();
  // Declared before the tester so that the fixed time is in place when the screen is built and
  // lasts until the tester is gone.
  base::FakeClock clock(kNow.microsecondsSinceEpoch());
  ui::WidgetTester t;
  t.pumpWidget(ui::App({.home = app::makeJobCalendarScreen()}));
  // The screen's opening load finishes here, outside the timing.
  t.pumpAndSettle();
  const auto today = ui::find::byKey(ui::ValueKey("job-calendar-today"));
  for (auto _ : state) {
    t.tap(today);
    // Settling inside the loop makes the iteration include the reload and the redraw, not just the
    // tap.
    t.pumpAndSettle();
  }
  int cards = 0;
  // Card keys are numbered from 0, so the first missing number is the count: with cards 0 to 4
  // present, the loop stops at 5.
  while (t.exists(ui::find::byKey(ui::ValueKey("job-calendar-card-" + std::to_string(cards)))))
    ++cards;
  state.counters["cards_built"] = cards;
}
BENCHMARK(BM_CalendarRangeLoad)->Unit(benchmark::kMillisecond);

void BM_GetJobsForMapAlone(benchmark::State& state) {
  fixture();
  // Worked out once before the loop, so only the query is timed.
  const auto range = app::jobCalendarRange(kNow);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto found = base::runUntil(app::SQLiteManager::instance().getJobsForMap(
        range.start.microsecondsSinceEpoch(), range.end.microsecondsSinceEpoch()));
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GetJobsForMapAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // No limit is passed for this pair, because the screen does work that the query does not.
  return bench::runAndReport({bench::forInformation(
      "BM_CalendarRangeLoad", "BM_GetJobsForMapAlone",
      "the query alone, without the grouping by day, the dots and the day's cards drawn")});
}
