// The local database layer against SQLite used directly, in the same run:
// - job search over 100,000 generated jobs (the app's LIKE query) against the same statement
//   prepared and stepped by hand;
// - 10,000 job inserts through the statement layer in one transaction against one bare
//   transaction with a single prepared insert.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/sqlite_rows.h"

namespace {

namespace fs = std::filesystem;

// Measures the app's database layer and hand-written SQLite calls on the same database file. The
// Fixture fills it through the layer, then opens a second, raw connection to it. The search pair
// reads the generated jobs, while the insert pair writes to a separate bench_jobs table that is
// emptied before each pass, so the searched rows stay the same whichever benchmark runs first.
constexpr int kJobs = 100'000;
constexpr int kInserts = 10'000;
constexpr int kClients = 50;
// SQLite's LIKE ignores ASCII case by default, so this matches the titles that start with "Pump":
// one job in ten, such as jobs 0, 10 and 20.
const char* const kSearch = "pump";

const char* const kWords[] = {"Pump",   "Valve", "Boiler", "Drain", "Heater",
                              "Filter", "Meter", "Fan",    "Duct",  "Pipe"};

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_local_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    db = app::SQLiteManager::database();
    db->transaction([](sqlite::Connection& c) {
        for (int i = 0; i < kClients; ++i) {
          sqlite::ColumnValues row;
          row.emplace_back("id", i + 1);
          row.emplace_back("client_id", "C-" + std::to_string(i));
          // Every third client has an empty company name; client 1 is "Co Valve" and client 3 has
          // only a first and last name.
          row.emplace_back("company_name", i % 3 ? std::string("Co ") + kWords[i % 10] : "");
          row.emplace_back("first_name", "First" + std::to_string(i));
          row.emplace_back("last_name", "Last" + std::to_string(i));
          c.insert("local_clients", row);
        }
        for (int i = 0; i < kJobs; ++i) {
          sqlite::ColumnValues row;
          row.emplace_back("job_Id", "J-" + std::to_string(i));
          // The remainder runs to 54 but clients stop at C-49, so jobs such as number 50 name a
          // client that has no row. That is 5 in every 55 jobs, and the search has to cope with
          // them.
          row.emplace_back("client_id", "C-" + std::to_string(i % (kClients + 5)));
          row.emplace_back("title", std::string(kWords[i % 10]) + " job " + std::to_string(i));
          row.emplace_back("description", "Generated job number " + std::to_string(i));
          row.emplace_back("status", i % 2 ? "open" : "scheduled");
          row.emplace_back("scheduled_date", 1'773'100'800'000'000LL + i * 60'000'000LL);
          c.insert("local_jobs", row);
        }
      }).get();
    // Opened after get() has returned, when the filling transaction is over and its rows can be
    // seen from another connection. Without the create flag, a wrong file name fails here instead
    // of producing an empty database.
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
    // WHERE 0 copies the columns but no rows. A table made this way has no indexes or primary key,
    // so both insert benchmarks measure plain row writes.
    sqlite3_exec(raw, "CREATE TABLE IF NOT EXISTS bench_jobs AS SELECT * FROM local_jobs WHERE 0",
                 nullptr, nullptr, nullptr);
  }
  ~Fixture() {
    // The raw connection and the shared database handle are let go before the manager is reset and
    // the directory deleted.
    sqlite3_close_v2(raw);
    db.reset();
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::string dir;
  std::shared_ptr<sqlite::Database> db;
  sqlite3* raw = nullptr;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LocalJobSearch(benchmark::State& state) {
  auto& f = fixture();
  std::size_t found = 0;
  for (auto _ : state) {
    auto rows = app::performGetJobs(*f.db, std::string(kSearch)).get();
    found = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_LocalJobSearch)->Unit(benchmark::kMillisecond);

void BM_RawSqliteJobSearch(benchmark::State& state) {
  auto& f = fixture();
  // The SQL and the pattern come from the app's own helpers, so the baseline keeps running the
  // same statement when the app's query changes.
  const std::string sql = app::jobSearchSql(true);
  const std::string pattern = app::likeContains(kSearch);
  sqlite3_stmt* stmt = nullptr;
  // Prepared once outside the loop; an iteration pays just for binding, stepping and reading.
  sqlite3_prepare_v2(f.raw, sql.c_str(), -1, &stmt, nullptr);
  std::size_t found = 0;
  std::string text;
  for (auto _ : state) {
    // Parameters count from 1, and all six take the same pattern. SQLITE_STATIC tells SQLite not
    // to copy the text, which works because pattern outlives the statement.
    for (int i = 1; i <= 6; ++i)
      sqlite3_bind_text(stmt, i, pattern.c_str(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    found = static_cast<std::size_t>(bench::readEveryColumn(stmt, text));
  }
  sqlite3_finalize(stmt);
  state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_RawSqliteJobSearch)->Unit(benchmark::kMillisecond);

// Columns and values must match the raw insert's, or the two benchmarks would no longer write the
// same rows.
void insertThroughStatements(sqlite::Connection& c) {
  for (int i = 0; i < kInserts; ++i) {
    sqlite::ColumnValues row;
    row.emplace_back("job_Id", "B-" + std::to_string(i));
    row.emplace_back("client_id", "C-1");
    row.emplace_back("title", "Inserted job");
    row.emplace_back("status", "open");
    row.emplace_back("scheduled_date", 1'773'100'800'000'000LL + i);
    row.emplace_back("synced", 0);
    c.insert("bench_jobs", row);
  }
}

// Runs outside any transaction, so the delete commits at once and holds no lock when the timed
// insert begins on either connection.
void clearBenchJobs(Fixture& f) {
  sqlite3_exec(f.raw, "DELETE FROM bench_jobs", 0, 0, 0);
}

void BM_LocalInsertJobs(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    clearBenchJobs(f);
    state.ResumeTiming();
    // One transaction covers all 10,000 rows, and get() waits for it to end, so the commit is part
    // of the measured time.
    f.db->transaction([](sqlite::Connection& c) { insertThroughStatements(c); }).get();
  }
}
BENCHMARK(BM_LocalInsertJobs)->Unit(benchmark::kMillisecond);

void BM_RawSqliteInsertJobs(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw,
                     "INSERT INTO bench_jobs (job_Id, client_id, title, status, scheduled_date,"
                     " synced) VALUES (?, ?, ?, ?, ?, ?)",
                     -1, &stmt, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    clearBenchJobs(f);
    state.ResumeTiming();
    // IMMEDIATE takes the write lock at the start instead of at the first insert. Without a
    // transaction, each row would be committed by itself and the baseline would be far slower.
    sqlite3_exec(f.raw, "BEGIN IMMEDIATE", 0, 0, 0);
    for (int i = 0; i < kInserts; ++i) {
      std::string id = "B-" + std::to_string(i);
      // id is destroyed at the end of each pass, so SQLite is told to copy it; the literals below
      // live on and need no copy.
      sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, "C-1", -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 3, "Inserted job", -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 4, "open", -1, SQLITE_STATIC);
      sqlite3_bind_int64(stmt, 5, 1'773'100'800'000'000LL + i);
      sqlite3_bind_int64(stmt, 6, 0);
      sqlite3_step(stmt);
      // A statement must be reset before its parameters can be bound again for the next row.
      sqlite3_reset(stmt);
    }
    sqlite3_exec(f.raw, "COMMIT", 0, 0, 0);
  }
  // Finalized after the last iteration, while the fixture's raw connection is still open.
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_RawSqliteInsertJobs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_LocalJobSearch", "BM_RawSqliteJobSearch", 1.5},
                              {"BM_LocalInsertJobs", "BM_RawSqliteInsertJobs", 2.0}});
}
