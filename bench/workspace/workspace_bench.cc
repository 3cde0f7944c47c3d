// The desktop workspace, each case beside its bare baseline in the same run:
// - WorkspaceSearchService.search over 50,000 local clients, 50,000 parts and 50,000 jobs against
//   the same three LIKE statements stepped through SQLite directly, every column of every row read
//   (goal: at most 1.3 times);
// - a rebuild of the tab strip holding 20 tabs against a rebuild of a row of 20 plain texts
//   (goal: at most 1.5 times).
// Half the jobs name their client by its text key, half by its local row id.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/identity/auth_service.h"
#include "app/services/workspace/workspace.h"
#include "app/services/workspace/workspace_search.h"
#include "app/workspace/workspace_tab_bar.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/local_search_sql.h"
#include "bench/scratch_local_database.h"
#include "bench/sqlite_rows.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;

constexpr int kRows = 50'000;
// SQLite's LIKE ignores ASCII case, so each word matches the 'Mesa' or 'Tempe' of one filled row
// in five: 10,000 parts and 10,000 jobs.
const char* const kSearches[] = {"mesa", "tempe"};

// Both counters run i from 0 to 49999, a bound that has to be kept equal to kRows - 1 by hand. A
// job's client_id for i = 2 is 'cli_14' (2 * 7), for i = 3 it is '40' (1 + 3 * 13).
constexpr char kFillPartsAndJobs[] =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)\n"
    "INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, part_type)\n"
    "SELECT 'p_' || i, 'PN-' || i, 'MFG' || i, 'Bracket for the ' ||\n"
    "  CASE i % 5 WHEN 0 THEN 'Mesa' WHEN 1 THEN 'Tempe' ELSE 'Phoenix' END || ' line', 'part'\n"
    "FROM n;\n"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)\n"
    "INSERT INTO local_jobs (job_Id, client_id, title, status, scheduled_date, synced)\n"
    "SELECT 'JOB' || i, CASE i % 2 WHEN 0 THEN 'cli_' || ((i * 7) % 50000)\n"
    "  ELSE CAST(1 + (i * 13) % 50000 AS TEXT) END, 'Service call ' || i || ' in ' ||\n"
    "  CASE i % 5 WHEN 0 THEN 'Mesa' WHEN 1 THEN 'Tempe' ELSE 'Phoenix' END, 'open', i, 1 FROM n;\n";

// The local database, and a read-only handle of its own on the same file for the baseline.
struct Fixture {
  Fixture() : local("workspace_bench") {
    base::runUntil(app::SQLiteManager::database()->execute(bench::kFiftyThousandClients));
    base::runUntil(app::SQLiteManager::database()->execute(kFillPartsAndJobs));
    if (sqlite3_open_v2(app::SQLiteManager::database()->path().c_str(), &raw,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("raw open failed");
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  ~Fixture() { sqlite3_close_v2(raw); }
  bench::ScratchLocalDatabase local;
  sqlite3* raw = nullptr;
};

Fixture& fixture() {
  // Built on the first call, which the search cases make ahead of their timed loops, so filling
  // the tables is not measured.
  static Fixture f;
  return f;
}

void BM_BareLikeQueries(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* clients = nullptr;
  sqlite3_stmt* jobs = nullptr;
  sqlite3_stmt* parts = nullptr;
  // Prepared once, so the loop times binding, stepping and reading but not parsing. SQLite refuses
  // to bind a statement that has been stepped and not reset, so each turn relies on
  // readEveryColumn leaving its statement reset.
  sqlite3_prepare_v2(f.raw, bench::clientSearchSql().c_str(), -1, &clients, nullptr);
  sqlite3_prepare_v2(f.raw, app::jobSearchSql(true).c_str(), -1, &jobs, nullptr);
  sqlite3_prepare_v2(f.raw, bench::partSearchSql().c_str(), -1, &parts, nullptr);
  std::string text;
  int rows = 0;
  int turn = 0;
  for (auto _ : state) {
    const std::string query = kSearches[turn++ % 2];
    const std::string like = app::likeContains(query);
    const std::string compact = app::likeContains(app::PartSearch::compact(query));
    // The bounds have to match each statement's parameters: one left unbound is NULL, and a LIKE
    // against NULL matches nothing.
    for (int i = 1; i <= 11; ++i) sqlite3_bind_text(clients, i, like.c_str(), -1, SQLITE_TRANSIENT);
    for (int i = 1; i <= 6; ++i) sqlite3_bind_text(jobs, i, like.c_str(), -1, SQLITE_TRANSIENT);
    for (int i = 1; i <= 9; ++i)
      sqlite3_bind_text(parts, i, (i <= 6 ? like : compact).c_str(), -1, SQLITE_TRANSIENT);
    rows = bench::readEveryColumn(clients, text) + bench::readEveryColumn(jobs, text) +
           bench::readEveryColumn(parts, text);
  }
  sqlite3_finalize(clients);
  sqlite3_finalize(jobs);
  sqlite3_finalize(parts);
  // kRows / 5 is 10,000, the number of parts that hold one search word. With fewer rows read, the
  // baseline would be too cheap to compare against. Only the last turn's total is checked.
  if (rows < kRows / 5) state.SkipWithError("the statements found too few rows");
}
BENCHMARK(BM_BareLikeQueries)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_WorkspaceSearch(benchmark::State& state) {
  // Called for its effects alone: the filled database and the organization context must exist even
  // when a filter leaves out the baseline.
  fixture();
  std::size_t hits = 0;
  int turn = 0;
  for (auto _ : state) {
    auto pending = app::WorkspaceSearchService::instance().search(kSearches[turn++ % 2]);
    hits = base::runUntil(pending).size();
  }
  if (hits < 12) state.SkipWithError("the search found too few hits");
}
BENCHMARK(BM_WorkspaceSearch)->Unit(benchmark::kMillisecond)->Iterations(4);

// ---- The strip ----

constexpr int kTabs = 20;

// The home tab is one of the kTabs, so the loop adds 19, invoice-1 to invoice-19. The library may
// call a benchmark function several times to settle its iteration count; the reset drops the tabs
// of the call before.
void openTabs() {
  auto& tabs = app::WorkspaceTabService::instance();
  tabs.resetForTesting();
  tabs.ensureHomeTab(true);
  for (int i = 1; i < kTabs; ++i) {
    tabs.openTab({.id = "invoice-" + std::to_string(i),
                  .title = "Invoice " + std::to_string(i),
                  .route = "/invoice-detail",
                  .query = {{"invoiceId", std::to_string(i)}}},
                 false);
  }
}

void BM_StripRebuild(benchmark::State& state) {
  app::AuthService::instance().setCurrentUser(supabase::User{.id = "bench"});
  openTabs();
  WidgetTester t({.size = {1280, 720}});
  t.pumpWidget(App({.home = Column({.children = {std::make_shared<app::WorkspaceDocumentTabBar>(),
                                                 Expanded({.child = SizedBox({})})}})}));
  // Frames that follow the first layout run here, before the build count is read, so they are not
  // taken for the loop's rebuilds.
  t.pump();
  t.pump();
  auto& strip =
      t.state<app::WorkspaceDocumentTabBarState>(find::byType<app::WorkspaceDocumentTabBar>());
  const int before = strip.builds();
  for (auto _ : state) {
    app::WorkspaceTabService::instance().notifyListeners();
    t.pump();  // the frame that asks for the rebuild
    t.pump();  // the rebuild
  }
  // 500 iterations need exactly 500 builds. If changes were merged or built twice, the time per
  // iteration would not be that of one rebuild.
  if (strip.builds() - before != static_cast<int>(state.iterations()))
    state.SkipWithError("the strip did not rebuild once per change");
  app::AuthService::instance().setCurrentUser(std::nullopt);
}
BENCHMARK(BM_StripRebuild)->Unit(benchmark::kMicrosecond);

void BM_BareTextRow(benchmark::State& state) {
  WidgetTester t({.size = {1280, 720}});
  StateSetter rebuild;
  // set is copied out while the builder runs, so pumpWidget has to come before the first call of
  // rebuild, which is empty until then.
  t.pumpWidget(App({.home = StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
    rebuild = set;
    std::vector<Widget> texts;
    for (int i = 0; i < kTabs; ++i) texts.push_back(Text("Invoice " + std::to_string(i)));
    return Column({.children = {SizedBox({.height = 44, .child = Row({.children = std::move(texts)})}),
                                Expanded({.child = SizedBox({})})}});
  }})}));
  t.pump();
  for (auto _ : state) {
    // The empty callback changes no data and only asks for a build. Two pumps follow, as in
    // BM_StripRebuild, so both cases run the same number of frames.
    rebuild([] {});
    t.pump();
    t.pump();
  }
}
BENCHMARK(BM_BareTextRow)->Unit(benchmark::kMicrosecond);

}  // namespace

// Cases are matched by name, so a renamed function must be renamed here too. The library adds a
// fixed iteration count to the reported name, so the 4 given to withIterations has to equal the
// one in Iterations(4).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {bench::withIterations("BM_WorkspaceSearch", 4), bench::withIterations("BM_BareLikeQueries", 4),
       1.3},
      {"BM_StripRebuild", "BM_BareTextRow", 1.5},
  });
}
