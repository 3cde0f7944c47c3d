// One trip to the database thread and back for a statement that does nothing ("SELECT 1"), waited
// for the way tests wait (base::runUntil) and the way the program does (the main loop's own
// poll), against the thinnest trip that does the same: one worker thread of its own stepping the
// statement prepared once, woken through a condition variable, its answer handed back through the
// main loop (goal for the program's wait: at most 2 times; the tests' for information). The
// statement stepped on the calling thread is printed for information: what a local read pays for
// running off the main thread at all.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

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

// A thread of its own with its own connection: the main thread hands it the statement, it steps
// it and hands the value back on the main loop, which the main thread turns until it has it.
class BareWorker {
 public:
  explicit BareWorker(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("worker open failed");
    sqlite3_prepare_v2(db_, "SELECT 1", -1, &stmt_, nullptr);
    thread_ = std::thread([this] { loop(); });
  }
  ~BareWorker() {
    hand(nullptr, true);
    thread_.join();
    sqlite3_finalize(stmt_);
    sqlite3_close_v2(db_);
  }
  int trip() {
    Answer answer;
    hand(&answer, false);
    while (!answer.done) g_main_context_iteration(nullptr, TRUE);
    return answer.value;
  }

 private:
  struct Answer {
    int value = 0;
    bool done = false;
  };
  struct Delivery {
    Answer* to;
    int value;
  };
  void hand(Answer* answer, bool stop) {
    {
      std::lock_guard lock(mutex_);
      asked_ = answer;
      stop_ = stop;
    }
    wake_.notify_one();
  }
  void loop() {
    for (;;) {
      Answer* answer = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || asked_; });
        if (stop_) return;
        answer = std::exchange(asked_, nullptr);
      }
      int value = 0;
      while (sqlite3_step(stmt_) == SQLITE_ROW) value = sqlite3_column_int(stmt_, 0);
      sqlite3_reset(stmt_);
      // Always a source on the main loop (never called here): the answer is read on the main
      // thread, which may be about to block in its poll.
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* d = static_cast<Delivery*>(data);
            d->to->value = d->value;
            d->to->done = true;
            return G_SOURCE_REMOVE;
          },
          new Delivery{answer, value}, [](gpointer data) { delete static_cast<Delivery*>(data); });
    }
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  Answer* asked_ = nullptr;
  bool stop_ = false;
  std::thread thread_;
};

void BM_BareThreadTrip(benchmark::State& state) {
  auto& f = fixture();
  BareWorker worker(f.dir + "/bare.db");
  for (auto _ : state) benchmark::DoNotOptimize(worker.trip());
}
BENCHMARK(BM_BareThreadTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* const onTheCaller =
      "the direct call never leaves the calling thread: the figure is what the trip itself costs";
  return bench::runAndReport({}, {bench::forInformation("BM_TripRunUntil", "BM_BareThreadTrip",
                                                        "the tests' wait, not the program's"),
                                  {"BM_TripMainLoop", "BM_BareThreadTrip", 2.0},
                                  bench::forInformation("BM_TripRunUntil", "BM_DirectCall",
                                                        onTheCaller),
                                  bench::forInformation("BM_TripMainLoop", "BM_DirectCall",
                                                        onTheCaller)},
                             5);
}
