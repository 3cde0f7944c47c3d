// The compare sheet over 50,000 local parts: its gathering for a part without a barcode or a
// query (the catalog searches for the maker part number, the part number and the description's
// words, their ranking and the comparison with the part), against the same three searches stepped
// through SQLite directly, same run (goal: at most 1.5 times).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/inventory/order_online_sheet.h"
#include "app/services/online_lookup/part_web_search.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/local_search_sql.h"
#include "bench/scratch_local_database.h"
#include "platform/prefs/preferences.h"

namespace {

// Part 1235 of the fill, as the sheet is opened for it.
app::OrderOnlineSheet::Opened opened() {
  return {.title = "Brass valve 1235",
          .partNumber = "P-01235",
          .query = "",
          .description = "Brass valve 1235",
          .extras = {.mfgPartNumber = "MF008645"}};
}

// The sheet's search texts: maker part number, part number, the description's first 3 words.
std::vector<std::string> searchTexts() {
  const auto o = opened();
  std::string words;
  const auto tokens = app::PartWebSearch::distinctiveTokens(o.description);
  for (std::size_t i = 0; i < tokens.size() && i < 3; ++i) words += (i ? " " : "") + tokens[i];
  return {*o.extras.mfgPartNumber, *o.partNumber, words};
}

struct Fixture {
  Fixture() {
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    base::runUntil(app::SQLiteManager::database()->execute(bench::fillParts(50000)));
    if (sqlite3_open_v2(local.file().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("raw open failed");
  }
  ~Fixture() {
    sqlite3_close_v2(raw);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  bench::ScratchLocalDatabase local{"compare_sheet_bench"};
  sqlite3* raw = nullptr;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BareCatalogSearches(benchmark::State& state) {
  auto& f = fixture();
  const std::string sql = bench::partSearchSql();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw, sql.c_str(), -1, &stmt, nullptr);
  const auto texts = searchTexts();
  std::size_t rows = 0;
  std::string cell;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& text : texts) {
      const std::string plain = app::likeContains(text);
      const std::string compact = app::likeContains(app::PartSearch::compact(text));
      for (int i = 1; i <= 9; ++i)
        sqlite3_bind_text(stmt, i, (i <= 6 ? plain : compact).c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          if (sqlite3_column_type(stmt, c) != SQLITE_TEXT) continue;
          cell.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                      sqlite3_column_bytes(stmt, c));
          benchmark::DoNotOptimize(cell.data());
        }
      }
      sqlite3_reset(stmt);
    }
  }
  sqlite3_finalize(stmt);
  std::size_t expected = 0;
  for (const std::string& text : texts)
    expected += base::runUntil(app::SQLiteManager::instance().getParts(text)).size();
  if (rows != expected) state.SkipWithError("the searches found other rows than the sheet's");
}
BENCHMARK(BM_BareCatalogSearches)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CompareSheetCatalogStep(benchmark::State& state) {
  fixture();
  std::size_t found = 0;
  for (auto _ : state)
    found = base::runUntil(app::OrderOnlineSheet::gather(opened(), [] { return true; })).size();
  if (found == 0) state.SkipWithError("the sheet found nothing");
}
BENCHMARK(BM_CompareSheetCatalogStep)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_CompareSheetCatalogStep/real_time", "BM_BareCatalogSearches/real_time", 1.5}});
}
