// One trip to the database thread and back for a statement that does nothing ("SELECT 1"), waited
// for the way tests wait (base::runUntil) and the way the program does (the main loop's own
// poll), against the same statement prepared once and stepped on the calling thread: what a
// local read pays for running off the main thread.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/main_loop_wait.h"
#include "platform/sqlite/database.h"

namespace {

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_round_trip_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    db = sqlite::Database::open(dir + "/trip.db");
    if (sqlite3_open_v2((dir + "/direct.db").c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      throw std::runtime_error("raw open failed");
  }
  ~Fixture() {
    sqlite3_close_v2(raw);
    db->close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  std::shared_ptr<sqlite::Database> db;
  sqlite3* raw = nullptr;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_TripRunUntil(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(base::runUntil(f.db->rawQuery("SELECT 1")));
}
BENCHMARK(BM_TripRunUntil)->Unit(benchmark::kMicrosecond);

void BM_TripMainLoop(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(bench::wait(f.db->rawQuery("SELECT 1")));
}
BENCHMARK(BM_TripMainLoop)->Unit(benchmark::kMicrosecond);

void BM_DirectCall(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw, "SELECT 1", -1, &stmt, nullptr);
  for (auto _ : state) {
    while (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_DirectCall)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The goal is loose: the figures say what one trip costs; the callers' benches hold theirs.
  return bench::runAndReport({}, {{"BM_TripRunUntil", "BM_DirectCall", 10.0},
                                  {"BM_TripMainLoop", "BM_DirectCall", 10.0}}, 5);
}
