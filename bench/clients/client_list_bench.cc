// The client list over 50,000 local clients, each case beside its bare baseline in the same run:
// - the list's search read (getClients) against the same LIKE query stepped through SQLite
//   directly (goal: at most 1.5 times);
// - the list's first frame with 50,000 rows against the same with 100 rows, the rows handed over
//   ready so that only the building counts (goal: at most 1.3 times); the reload that follows the
//   first frame runs inside the same pump, and the rows it replaces are freed on another thread;
// - one pause in typing end to end, the read and the rebuild of the open list, against the bare
//   query (goal: at most 2 times);
// - the longest gap between two ticks of a 60 Hz timer on the real main loop while the list's read
//   of all 50,000 clients runs and its rows replace the previous read's, against the longest gap
//   with nothing loading (goal: at most 2 times).
// Each search alternates between two texts that match 10,000 clients each.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/client_info/client_list/client_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/local_search_sql.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"

namespace {

using namespace ui;

constexpr int kClients = 50'000;
const char* const kSearches[] = {"tempe", "mesa"};

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_client_list_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    base::runUntil(app::SQLiteManager::database()->execute(bench::kFiftyThousandClients));
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = "org-1", .role = "owner"});
    all = base::runUntil(app::SQLiteManager::instance().getClients(""));
    hundred.assign(all.begin(), all.begin() + 100);
  }
  ~Fixture() {
    sqlite3_close_v2(raw);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  sqlite3* raw = nullptr;
  std::vector<app::GetClientsRow> all, hundred;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BareLikeQuery(benchmark::State& state) {
  auto& f = fixture();
  const std::string sql = bench::clientSearchSql();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw, sql.c_str(), -1, &stmt, nullptr);
  std::string text;
  std::size_t rows = 0;
  int turn = 0;
  for (auto _ : state) {
    const std::string pattern = std::string("%") + kSearches[turn++ % 2] + "%";
    for (int i = 1; i <= 11; ++i)
      sqlite3_bind_text(stmt, i, pattern.c_str(), -1, SQLITE_TRANSIENT);
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
          benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
        } else if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
          text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                      sqlite3_column_bytes(stmt, c));
          benchmark::DoNotOptimize(text.data());
        }
      }
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  if (rows != kClients / 5) state.SkipWithError("the query found the wrong rows");
}
BENCHMARK(BM_BareLikeQuery)->Unit(benchmark::kMillisecond);

void BM_ListSearchRead(benchmark::State& state) {
  fixture();
  std::size_t rows = 0;
  int turn = 0;
  for (auto _ : state) {
    auto pending = app::SQLiteManager::instance().getClients(kSearches[turn++ % 2]);
    const auto& found = base::runUntil(pending);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  if (rows != kClients / 5) state.SkipWithError("the read found the wrong rows");
}
BENCHMARK(BM_ListSearchRead)->Unit(benchmark::kMillisecond);

Widget listApp() {
  return App({.localizationsDelegates = app::AppLocalizations::delegates(),
              .home = make<app::ClientListWidget>()});
}

// Opens the list on rows handed over ready (made while the clock is stopped), until the first
// row shows.
void BM_ListFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  const auto& source = state.range(0) == kClients ? f.all : f.hundred;
  std::deque<std::vector<app::GetClientsRow>> ready;
  // A coroutine, as the real read is, so that the list takes the rows instead of copying them.
  app::ClientListServices::overrides().loadClients =
      [&](std::string) -> base::Future<std::vector<app::GetClientsRow>> {
    if (ready.empty()) ready.push_back(source);
    auto rows = std::move(ready.front());
    ready.pop_front();
    co_return rows;
  };
  const Finder firstRow = find::byKey(ValueKey("client-row-" + source.front().clientId()));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    ready.assign(2, source);  // the opening's load and the one after its first frame
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(listApp());
    t.pumpUntil([&] { return t.exists(firstRow); }, "the first row");
  }
  if (t.exists(find::byKey(ValueKey("client-row-" + source.back().clientId()))) &&
      source.size() == kClients)
    state.SkipWithError("the list built rows out of view");
  app::ClientListServices::overrides() = {};
}
BENCHMARK(BM_ListFirstFrame)->Arg(100)->Arg(kClients)->Unit(benchmark::kMillisecond);

// One search in the open list: the text typed, the pause run out, the read, and the rows shown.
void BM_SearchPauseEndToEnd(benchmark::State& state) {
  fixture();
  WidgetTester t;
  t.pumpWidget(listApp());
  int reloads = 1;  // the one after the first frame
  t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("clients-1"))); }, "the opened list");
  int turn = 0;
  for (auto _ : state) {
    t.enterText(find::byKey(ValueKey("client-list-search")), kSearches[turn++ % 2]);
    t.pump(std::chrono::milliseconds(300));
    const std::string shown = "clients-" + std::to_string(++reloads);
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey(shown))); }, "the searched list");
  }
}
BENCHMARK(BM_SearchPauseEndToEnd)->Unit(benchmark::kMillisecond);

// The longest gap, in seconds, between two ticks of a 16 ms timer over `ticks` ticks; with load,
// each round reads every client and hands the rows over as the list does, freeing the last ones.
double longestTickGap(bool load, int ticks) {
  struct Run {
    std::vector<gint64> at;
    int wanted;
  } run{{}, ticks};
  guint timer = g_timeout_add(
      16,
      [](gpointer p) -> gboolean {
        auto* r = static_cast<Run*>(p);
        r->at.push_back(g_get_monotonic_time());
        return G_SOURCE_CONTINUE;
      },
      &run);
  std::shared_ptr<std::vector<app::GetClientsRow>> shown;
  bool stopped = false, inFlight = false;
  std::function<void()> next = [&] {
    if (!load || stopped) return;
    inFlight = true;
    auto landing = app::SQLiteManager::instance().getClients("");
    landing.onComplete([&, landing]() mutable {
      inFlight = false;
      // As the list does: the rows are taken from their only reader, and the ones they replace are
      // freed on a later turn of the loop.
      auto rows = std::make_shared<std::vector<app::GetClientsRow>>(std::move(landing).get());
      base::postTask([replaced = std::move(shown)] {});
      shown = std::move(rows);
      base::postTask(next);
    });
  };
  next();
  while (static_cast<int>(run.at.size()) < run.wanted) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
  // Nothing posted by this round may run after it: the last read lands and its tasks run here.
  stopped = true;
  while (inFlight) g_main_context_iteration(nullptr, TRUE);
  base::drainPendingTasks();
  gint64 gap = 0;
  for (std::size_t i = 1; i < run.at.size(); ++i) gap = std::max(gap, run.at[i] - run.at[i - 1]);
  return static_cast<double>(gap) / 1e6;
}

void BM_IdleTickGap(benchmark::State& state) {
  fixture();
  for (auto _ : state) state.SetIterationTime(longestTickGap(false, 60));
}
BENCHMARK(BM_IdleTickGap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TickGapWhileClientsLoad(benchmark::State& state) {
  fixture();
  for (auto _ : state) state.SetIterationTime(longestTickGap(true, 60));
}
BENCHMARK(BM_TickGapWhileClientsLoad)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {"BM_ListSearchRead", "BM_BareLikeQuery", 1.5},
      {"BM_ListFirstFrame/50000", "BM_ListFirstFrame/100", 1.3},
      {"BM_SearchPauseEndToEnd", "BM_BareLikeQuery", 2.0, false, false,
       "the 300 ms pause on the test clock"},
      {"BM_TickGapWhileClientsLoad/iterations:3/manual_time",
       "BM_IdleTickGap/iterations:3/manual_time", 2.0, false, false,
       "longest gap between 60 Hz ticks of the real main loop"},
  });
}
