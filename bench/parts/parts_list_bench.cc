// The parts list over 20,000 local parts, each case beside its bare baseline in the same run:
// - the list's first frame (its read of every part and the first rows built; the reload that
//   follows is left out) against a plain select of the same rows through SQLite and a lazy list
//   of plain text rows (goal: at most 1.5 times); the list's read alone is shown beside them;
// - one search end to end, the pause run out, the read, the ranking and the rows shown, against the
//   same LIKE query stepped through SQLite directly (goal: at most 2 times).
// Each search alternates between two texts that match 4,000 parts each.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/inventory/part_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/local_search_sql.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;

constexpr int kParts = 20'000;
const char* const kSearches[] = {"valve", "fitting"};

constexpr char kAllSql[] = "SELECT * FROM local_parts ORDER BY part_number COLLATE NOCASE ASC";

// Steps every row of a prepared statement, reading each column as the rows are kept.
std::size_t stepAll(sqlite3_stmt* stmt, std::vector<std::string>* labels = nullptr) {
  std::size_t rows = 0;
  std::string text;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
        text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                    sqlite3_column_bytes(stmt, c));
        benchmark::DoNotOptimize(text.data());
      } else {
        benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
      }
    }
    if (labels) labels->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
  }
  sqlite3_reset(stmt);
  return rows;
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_parts_list_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    base::runUntil(app::SQLiteManager::database()->execute(bench::fillParts(20000)));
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

// Frames until `done` holds, without settling afterwards: what follows the first rows (the
// list's reload after its first frame) is not part of the first frame.
void pumpUntilShown(WidgetTester& t, const Finder& f) {
  while (!t.exists(f)) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    t.pump(std::chrono::milliseconds(1));
  }
}

// A plain select of every part and a lazy list of one text per row, until the first row shows.
void BM_BareFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw, kAllSql, -1, &stmt, nullptr);
  WidgetTester t;
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    auto labels = std::make_shared<std::vector<std::string>>();
    rows = stepAll(stmt, labels.get());
    t.pumpWidget(App({.home = ListViewBuilder({
                          .itemCount = static_cast<int>(labels->size()),
                          .itemBuilder =
                              [labels](BuildContext&, int i) {
                                return Text((*labels)[static_cast<std::size_t>(i)],
                                            {.key = ValueKey("bare-" + std::to_string(i))});
                              },
                          .itemExtent = 40,
                      })}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
  sqlite3_finalize(stmt);
  if (rows != kParts) state.SkipWithError("the select found the wrong rows");
}
BENCHMARK(BM_BareFirstFrame)->Unit(benchmark::kMillisecond);

// The list's read of every part alone, for telling the read from the building.
void BM_ListRead(benchmark::State& state) {
  fixture();
  std::size_t rows = 0;
  for (auto _ : state) rows = base::runUntil(app::SQLiteManager::instance().getParts("")).size();
  if (rows != kParts) state.SkipWithError("the read found the wrong rows");
}
BENCHMARK(BM_ListRead)->Unit(benchmark::kMillisecond);

Widget listApp() {
  return App({.localizationsDelegates = app::AppLocalizations::delegates(),
              .home = make<app::PartListWidget>()});
}

void BM_ListFirstFrame(benchmark::State& state) {
  fixture();
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    // The last round's reload after its first frame must not hold up this round's read on the
    // database thread: a read queued behind it lands only when it is done.
    base::runUntil(app::SQLiteManager::instance().getPart("none"));
    state.ResumeTiming();
    t.pumpWidget(listApp());
    pumpUntilShown(t, find::byKey(ValueKey("part-row-0")));
    state.PauseTiming();
    t.pumpAndSettle();
    state.ResumeTiming();
  }
  if (t.exists(find::byKey(ValueKey("part-row-19999"))))
    state.SkipWithError("the list built rows out of view");
}
BENCHMARK(BM_ListFirstFrame)->Unit(benchmark::kMillisecond);

void BM_BareLikeQuery(benchmark::State& state) {
  auto& f = fixture();
  const std::string sql = bench::partSearchSql();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw, sql.c_str(), -1, &stmt, nullptr);
  std::size_t rows = 0;
  int turn = 0;
  for (auto _ : state) {
    const char* text = kSearches[turn++ % 2];
    const std::string plain = app::likeContains(text);
    const std::string compact = app::likeContains(app::PartSearch::compact(std::string(text)));
    for (int i = 1; i <= 9; ++i)
      sqlite3_bind_text(stmt, i, (i <= 6 ? plain : compact).c_str(), -1, SQLITE_TRANSIENT);
    rows = stepAll(stmt);
  }
  sqlite3_finalize(stmt);
  if (rows != kParts / 5) state.SkipWithError("the query found the wrong rows");
}
BENCHMARK(BM_BareLikeQuery)->Unit(benchmark::kMillisecond);

// One search in the open list: the text typed, the pause run out, the read, and the rows shown.
void BM_SearchEndToEnd(benchmark::State& state) {
  fixture();
  WidgetTester t;
  t.pumpWidget(listApp());
  int reloads = 1;  // the one after the first frame
  t.pumpUntil(
      [&] {
        return t.exists(find::byKey(ValueKey("parts-1"))) &&
               t.exists(find::byKey(ValueKey("part-row-0")));
      },
      "the opened list");
  int turn = 0;
  for (auto _ : state) {
    t.enterText(find::byKey(ValueKey("part-list-search")), kSearches[turn++ % 2]);
    t.pump(std::chrono::milliseconds(300));
    const std::string shown = "parts-" + std::to_string(++reloads);
    t.pumpUntil(
        [&] {
          return t.exists(find::byKey(ValueKey(shown))) &&
                 t.exists(find::byKey(ValueKey("part-row-0")));
        },
        "the searched list");
  }
}
BENCHMARK(BM_SearchEndToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {"BM_ListFirstFrame", "BM_BareFirstFrame", 1.5},
      {"BM_SearchEndToEnd", "BM_BareLikeQuery", 2.0, false, false,
       "the 300 ms pause on the test clock"},
  });
}
