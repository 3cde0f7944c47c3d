// The job page's house card resolving its job over 50,000 local jobs (every tenth of a house, with
// its name, so nothing is asked of the backend): resolveJobHouseLink against the bare select of the
// same row, prepared once and stepped by hand on a connection of its own. Both look the jobs up in
// the same order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/widgets/job_house_plan_card.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/scratch_local_database.h"
#include "bench/sqlite_rows.h"

namespace {

// Fills a scratch local database with jobs, then looks up linked ones through the app's function
// on the run loop and through one prepared statement on a separate read-only connection. Both walk
// the fixture's list of linked ids and count their hits against the iterations, so a single miss
// turns the result into an error.
constexpr int kJobs = 50'000;
constexpr int kLinkedEvery = 10;

std::string jobId(int i) { return "J-" + std::to_string(i); }

struct Fixture {
  Fixture() : local("job_house_link_bench") {
    // One transaction means one commit instead of 50,000. Waiting for it here also means the rows
    // are committed before the raw connection below opens the file.
    base::runUntil(app::SQLiteManager::database()->transaction([](sqlite::Connection& c) {
      for (int i = 0; i < kJobs; ++i) {
        sqlite::ColumnValues row;
        row.emplace_back("job_Id", jobId(i));
        row.emplace_back("title", "Job " + std::to_string(i));
        row.emplace_back("status", "scheduled");
        row.emplace_back("scheduled_date", 1'773'100'800'000'000LL + i * 60'000'000LL);
        // Job 20 gets house-2 and "House 2"; job 21 gets neither column.
        if (i % kLinkedEvery == 0) {
          row.emplace_back("house_id", "house-" + std::to_string(i / kLinkedEvery));
          row.emplace_back("house_name", "House " + std::to_string(i / kLinkedEvery));
        }
        c.insert("local_jobs", row);
      }
    }));
    if (sqlite3_open_v2(local.file().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("raw open failed");
    // Steps by 70, a multiple of kLinkedEvery, so each id picked has a house: J-0, J-70 and so on
    // to J-49980, 715 in all.
    for (int i = 0; i < kJobs; i += kLinkedEvery * 7) linked.push_back(jobId(i));
  }
  ~Fixture() { sqlite3_close_v2(raw); }

  // The destructor body closes `raw` before the members are destroyed, so the scratch database
  // outlives the connection to its file.
  bench::ScratchLocalDatabase local;
  sqlite3* raw = nullptr;
  std::vector<std::string> linked;  // spread over the table
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ResolveJobHouseLink(benchmark::State& state) {
  auto& f = fixture();
  std::size_t next = 0;
  benchmark::IterationCount found = 0;
  for (auto _ : state) {
    const auto link = base::runUntil(app::resolveJobHouseLink(f.linked[next]));
    next = (next + 1) % f.linked.size();
    if (link) ++found;
    benchmark::DoNotOptimize(link);
  }
  if (found != state.iterations()) state.SkipWithError("a linked job was not resolved");
}
BENCHMARK(BM_ResolveJobHouseLink)->Unit(benchmark::kMicrosecond);

void BM_BareSelect(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* stmt = nullptr;
  // Prepared outside the loop, so the timing holds only binding and stepping, not parsing the SQL.
  sqlite3_prepare_v2(f.raw,
                     "SELECT house_id, house_name, phase_id FROM local_jobs WHERE job_Id = ? "
                     "LIMIT 1",
                     -1, &stmt, nullptr);
  std::size_t next = 0;
  benchmark::IterationCount found = 0;
  std::string text;
  for (auto _ : state) {
    const std::string& id = f.linked[next];
    next = (next + 1) % f.linked.size();
    // SQLITE_STATIC makes SQLite keep the pointer without copying; `id` refers into f.linked,
    // which does not change during the run. SQLite refuses a bind on a statement still being
    // stepped, so this relies on readEveryColumn leaving it reset.
    sqlite3_bind_text(stmt, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
    found += bench::readEveryColumn(stmt, text);
  }
  sqlite3_finalize(stmt);
  if (found != state.iterations()) state.SkipWithError("a linked job was not found");
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_ResolveJobHouseLink", "BM_BareSelect",
                             "a read on the database thread and back to the main loop against a "
                             "select stepped in place")},
      5);
}
