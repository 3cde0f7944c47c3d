// The barcode lookup's search of the device's copy of the catalog over 20,000 local parts, each
// case beside the same statements stepped through SQLite directly in the same run (goal: at most
// 1.5 times):
// - a maker's barcode found by the exact query (its 12-digit form scanned, stored with 13);
// - a part number typed loosely ("p 19-998" for "P-19998"), which the exact query misses, so
//   every local row is read and compared in its compact form.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/scanning/barcode_lookup_service.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"

namespace {

constexpr char kFill[] =
    "DELETE FROM local_parts;\n"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)\n"
    "INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, barcode,\n"
    "  part_type, quantity, synced)\n"
    "SELECT 'PN-' || (1700000000000 + i), printf('P-%05d', i), printf('MF%06d', i * 7),\n"
    "  'Brass valve ' || i, printf('0%012d', 36000000000 + i), 'valve', i % 50, 1 FROM n";
constexpr const char* kBarcode = "036000019998";  // stored as 0036000019998
constexpr const char* kLoose = "p 19-998";

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_barcode_lookup_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    base::runUntil(app::SQLiteManager::database()->execute(kFill));
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
  }
  ~Fixture() {
    sqlite3_close_v2(raw);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  sqlite3* raw = nullptr;
};
Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string text(sqlite3_stmt* stmt, int column) {
  const auto* p = sqlite3_column_text(stmt, column);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt, column))
           : std::string();
}

// Every column of the current row read, as the local database hands a row over.
void readRow(sqlite3_stmt* stmt) {
  const int n = sqlite3_column_count(stmt);
  for (int c = 0; c < n; ++c) {
    if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
      std::string v = text(stmt, c);
      benchmark::DoNotOptimize(v.data());
    } else {
      benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
    }
  }
}

// The lookup's two statements by hand: the exact query over the variants, then, when it finds
// nothing, every row compared in compact form. Returns the part number found.
std::string bareLocalMatch(sqlite3* db, const std::string& code) {
  const auto variants = app::PartSearch::barcodeVariants(code);
  std::string marks;
  for (std::size_t i = 0; i < variants.size(); ++i) marks += i ? ", ?" : "?";
  const std::string exactSql = "SELECT * FROM local_parts WHERE barcode IN (" + marks +
                               ") OR part_number IN (" + marks + ") OR mfg_part_number IN (" +
                               marks + ") LIMIT 1";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, exactSql.c_str(), -1, &stmt, nullptr);
  int index = 1;
  for (int column = 0; column < 3; ++column)
    for (const auto& v : variants)
      sqlite3_bind_text(stmt, index++, v.c_str(), -1, SQLITE_TRANSIENT);
  std::string found;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    readRow(stmt);
    found = text(stmt, 2);
  }
  sqlite3_finalize(stmt);
  if (!found.empty()) return found;
  const std::string compactCode = app::PartSearch::compact(code);
  sqlite3_prepare_v2(db, "SELECT * FROM local_parts", -1, &stmt, nullptr);
  const int columns = sqlite3_column_count(stmt);
  std::vector<int> compared;
  for (int c = 0; c < columns; ++c) {
    const std::string name = sqlite3_column_name(stmt, c);
    if (name == "barcode" || name == "part_number" || name == "mfg_part_number")
      compared.push_back(c);
  }
  while (found.empty() && sqlite3_step(stmt) == SQLITE_ROW) {
    readRow(stmt);
    for (int c : compared)
      if (app::PartSearch::compact(text(stmt, c)) == compactCode) found = text(stmt, 2);
  }
  sqlite3_finalize(stmt);
  return found;
}

void expectFound(benchmark::State& state, const std::string& partNumber) {
  if (partNumber != "P-19998") state.SkipWithError(("found " + partNumber).c_str());
}

void BM_LocalStage(benchmark::State& state, const char* code) {
  fixture();
  std::string found;
  for (auto _ : state) {
    auto row = base::runUntil(app::BarcodeLookupService::findLocalPart(code));
    found = row ? (*row)["part_number"].asText() : "";
  }
  expectFound(state, found);
}
void BM_BareSqlite(benchmark::State& state, const char* code) {
  auto& f = fixture();
  std::string found;
  for (auto _ : state) found = bareLocalMatch(f.raw, code);
  expectFound(state, found);
}
BENCHMARK_CAPTURE(BM_LocalStage, barcode, kBarcode)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSqlite, barcode, kBarcode)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocalStage, loose, kLoose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareSqlite, loose, kLoose)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {"BM_LocalStage/barcode", "BM_BareSqlite/barcode", 1.5},
      {"BM_LocalStage/loose", "BM_BareSqlite/loose", 1.5},
  });
}
