// The client pickers over 50,000 clients, each beside its bare baseline in the same run:
// - the client picker opening headless on 50,000 local clients (read, search texts made, first
//   frame drawn) against a bare SQLite select of the same rows (for information; the picker's
//   read alone against it: at most 1.5 times);
// - one keystroke's filter over them against a plain substring scan of the same precomputed
//   texts (goal: at most 2 times); the whole keystroke in the open picker, with its redraw, is
//   measured beside them;
// - the multi-picker's paged read of 50,000 backend clients against one raw libpq read of the same
//   rows (goal: at most 2 times). Needs the local backend's BALTRUNE_* variables (scripts/
//   local-backend start prints them); without them only the local cases run.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/clients/client_multi_picker.h"
#include "app/clients/client_search_index.h"
#include "app/clients/client_selector_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "base/async.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "bench/sqlite_rows.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;

constexpr int kClients = 50'000;
const char* const kFirst[] = {"Ann", "Bob", "Cara", "Dale", "Eve", "Finn", "Gus", "Hana"};
const char* const kLast[] = {"Lee", "Marsh", "Ortiz", "Quinn", "Ruiz", "Stone", "Tran", "Vega"};
const char* const kCity[] = {"Mesa", "Tempe", "Phoenix", "Chandler", "Gilbert"};
// A client counts as live when deleted_at is null or blank after trimming. The seed never sets
// that column, so all 50,000 rows pass and the row count can be checked against kClients.
constexpr char kSelect[] =
    "SELECT * FROM local_clients\nWHERE (deleted_at IS NULL OR TRIM(IFNULL(deleted_at, '')) = "
    "'')\nORDER BY first_name ASC";

// Fills a throwaway database through the app's own manager, then opens a second, read-only
// connection to the same file, so the bare select and the picker read identical rows.
struct LocalFixture {
  LocalFixture() {
    // mkdtemp writes the final name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/baltrune_client_pickers_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    // The override comes before initialize, so that the manager creates its files in the directory
    // that the raw connection opens below and the destructor deletes.
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    app::SQLiteManager::database()
        ->transaction([](sqlite::Connection& c) {
          // Row 12, for example, is Eve12 Marsh of "Company 12 LLC", 12 Main St, Phoenix, zip
          // 85012, with a note. Row 13 has neither company nor note, as 13 divides by neither 3
          // nor 4, and those columns are left out of the insert.
          for (int i = 0; i < kClients; ++i) {
            const std::string n = std::to_string(i);
            sqlite::ColumnValues row;
            row.emplace_back("client_id", "cli_" + n);
            row.emplace_back("first_name", std::string(kFirst[i % 8]) + n);
            // Dividing by 8 first moves the last name on once per eight rows, so 64 consecutive
            // rows cover all 64 name pairs. Rows 32 to 39 are the first called Ruiz, the name the
            // filter cases type; 6,248 rows carry it.
            row.emplace_back("last_name", kLast[(i / 8) % 8]);
            if (i % 3 == 0) row.emplace_back("company_name", "Company " + n + " LLC");
            row.emplace_back("street", n + " Main St");
            row.emplace_back("city", kCity[i % 5]);
            row.emplace_back("state", "AZ");
            row.emplace_back("zip", std::to_string(85000 + i % 300));
            row.emplace_back("phone", "(480) 555-" + std::to_string(1000 + i % 9000));
            row.emplace_back("email", "client" + n + "@mail.test");
            if (i % 4 == 0) row.emplace_back("notes", "Gate code " + n + ", dog in the yard");
            row.emplace_back("synced", 1);
            c.insert("local_clients", row);
          }
        })
        .get();
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  // Both users of the database let go before its directory is removed. The error_code overload
  // keeps a failed removal from throwing out of a destructor.
  ~LocalFixture() {
    sqlite3_close_v2(raw);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string dir;
  sqlite3* raw = nullptr;
};

// The first caller pays for the seeding and later ones share the result, also when the library
// calls a benchmark function again to settle its iteration count. Each local benchmark therefore
// calls this before its timed loop.
LocalFixture& local() {
  static LocalFixture f;
  return f;
}

Finder key(const char* k) {
  return find::byKey(ValueKey(k));
}

void pumpOpener(WidgetTester& t) {
  t.pumpWidget(App(
      {.localizationsDelegates = app::AppLocalizations::delegates(),
       .home = Scaffold(
           {.body = Builder({.builder = [](BuildContext& c) {
              // The press comes after the builder has returned, so the handler keeps the context's
              // address and not the reference parameter.
              BuildContext* ctx = &c;
              return TextButton(
                  {.key = ValueKey("open"),
                   .onPressed = [ctx] { base::unawaited(app::ClientSelectorSheet::show(*ctx)); },
                   .child = Text("Open")});
            }})})}));
}

void waitForList(WidgetTester& t) {
  t.pumpUntil([&] { return t.exists(key("picker-list")); }, "the picker's list");
}

// Each of the three is warmed up first: the process's first large read pays for memory it touches
// for the first time (its page faults), which later reads reuse.
void BM_PickerOpens(benchmark::State& state) {
  local();
  WidgetTester t;
  pumpOpener(t);
  for (auto _ : state) {
    t.tap(key("open"));
    waitForList(t);
    // Closing the sheet is left out of the time, but it must finish before the next round, which
    // needs the button uncovered and the old list gone; otherwise waitForList could succeed at
    // once on the old one.
    state.PauseTiming();
    t.tap(key("picker-close"));
    t.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PickerOpens)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_BareSqliteSelect(benchmark::State& state) {
  auto& f = local();
  sqlite3_stmt* stmt = nullptr;
  // Prepared once before the loop, so compiling the SQL is not part of the measured time.
  sqlite3_prepare_v2(f.raw, kSelect, -1, &stmt, nullptr);
  std::size_t rows = 0;
  std::string text;
  for (auto _ : state) rows = static_cast<std::size_t>(bench::readEveryColumn(stmt, text));
  sqlite3_finalize(stmt);
  // Compares the last pass's count; a short read would look fast, so it is reported as an error
  // and not as a time.
  if (rows != kClients) state.SkipWithError("the select lost rows");
}
BENCHMARK(BM_BareSqliteSelect)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// The shared local read the picker opens with, alone: what is left of the opening's budget.
void BM_GetClientsAlone(benchmark::State& state) {
  local();
  std::size_t rows = 0;
  for (auto _ : state) {
    // The future stays in a variable while found is in use, so found can refer to the result held
    // there without a copy of 50,000 rows.
    auto pending = app::SQLiteManager::instance().getClients("");
    const auto& found = base::runUntil(pending);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  if (rows != kClients) state.SkipWithError("the read lost rows");
}
BENCHMARK(BM_GetClientsAlone)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Two texts typed in turn, each one keystroke from the other.
const char* const kTyped[] = {"ruiz", "ruiz5"};

void BM_PickerKeystroke(benchmark::State& state) {
  local();
  WidgetTester t;
  pumpOpener(t);
  t.tap(key("open"));
  waitForList(t);
  int i = 0;
  for (auto _ : state) {
    // The sheet stays open across iterations and the text alternates, so each pass changes the
    // field's content. The single pump after it puts the redraw into the measured time.
    t.enterText(key("picker-search"), kTyped[i++ % 2]);
    t.pump();
  }
}
BENCHMARK(BM_PickerKeystroke)->Unit(benchmark::kMillisecond);

void BM_PickerFilter(benchmark::State& state) {
  local();
  const auto rows = base::runUntil(app::SQLiteManager::instance().getClients(""));
  app::ClientSearchIndex index;
  // The index is filled before the loop, so the loop times filter alone.
  for (const auto& row : rows) index.add(row);
  int i = 0;
  for (auto _ : state) {
    auto found = index.filter(kTyped[i++ % 2]);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_PickerFilter)->Unit(benchmark::kMillisecond);

void BM_PlainSubstringScan(benchmark::State& state) {
  local();
  const auto rows = base::runUntil(app::SQLiteManager::instance().getClients(""));
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(app::clientSearchEntry(row).text);
  std::vector<std::size_t> hits;
  int i = 0;
  for (auto _ : state) {
    const std::string q = kTyped[i++ % 2];
    // clear keeps the vector's capacity, so once it has grown to the larger hit list, later passes
    // add hits without allocating.
    hits.clear();
    for (std::size_t r = 0; r < texts.size(); ++r)
      if (texts[r].find(q) != std::string::npos) hits.push_back(r);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMillisecond);

// The backend half.
std::optional<backend::testing::BackendEnv> env;
// Id of the seeded organization. It is empty until setUpBackend has run, and both backend
// benchmarks pass it to their reads.
std::string org;
// Two thirds of the seeded clients have no company name and sort last as equals; the id then
// settles their order.
constexpr char kPgSelect[] =
    "select id, company_name, first_name, last_name, email, city from public.clients "
    "where organization_id = $1::uuid and deleted_at is null "
    "order by company_name asc nulls last, id asc";

// Runs the default GLib context until the future is ready. TRUE makes each turn sleep until there
// is an event instead of spinning. The return type passes on just what get returns, perhaps a
// reference into the future, so a caller that passes a temporary must use the result within the
// same expression, as the paged load does with size().
template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// The server generates the rows itself in one insert. For g = 21 that gives "Company 21 LLC",
// First21 Last21, no email since 21 divides by 7, and Tempe: SQL arrays count from 1, so 1 + 21 %
// 5 picks the second city.
void setUpBackend() {
  backend::Db db(env->databaseUrl);
  org = backend::testing::createOrganization(db, "Client pickers bench");
  db.exec(
      "insert into public.clients (organization_id, client_id, company_name, first_name, "
      "last_name, email, city) select $1, 'cli_' || g, "
      "case when g % 3 = 0 then 'Company ' || g || ' LLC' end, 'First' || g, 'Last' || (g % 64), "
      "case when g % 7 <> 0 then 'client' || g || '@mail.test' end, "
      "(array['Mesa','Tempe','Phoenix','Chandler','Gilbert'])[1 + g % 5] "
      "from generate_series(1, " +
          std::to_string(kClients) + ") g",
      {org});
  // Gives the planner statistics for the new rows now, so the reads do not run on guesses until
  // autovacuum gets there.
  db.exec("analyze public.clients");
  // A service-role client: the benchmark measures the paging, not the row policies.
  app::SupaLoom::reinitialize(env->serviceKey, env->url);
}

void BM_MultiPickerPagedLoad(benchmark::State& state) {
  std::size_t rows = 0;
  for (auto _ : state) rows = wait(app::loadClientsForMultiPicker(org)).size();
  if (rows != kClients) state.SkipWithError("the paged read lost rows");
}

void BM_RawLibpqRead(benchmark::State& state) {
  PGconn* conn = PQconnectdb(env->databaseUrl.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    state.SkipWithError("libpq connection failed");
    // libpq wants PQfinish even after a failed connect, as the connection object still holds
    // memory.
    PQfinish(conn);
    return;
  }
  const char* params[] = {org.c_str()};
  std::string text;
  int rows = 0;
  for (auto _ : state) {
    // The id travels as text, so lengths and formats can be null; the closing 0 asks for text
    // results too.
    PGresult* r = PQexecParams(conn, kPgSelect, 1, nullptr, params, nullptr, nullptr, 0);
    rows = PQntuples(r);
    const int columns = PQnfields(r);
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < columns; ++c) {
        // For a null field PQgetvalue returns an empty string, so nulls have to be told apart
        // here; missing companies and emails are then not copied.
        if (PQgetisnull(r, i, c)) continue;
        text.assign(PQgetvalue(r, i, c), PQgetlength(r, i, c));
        benchmark::DoNotOptimize(text.data());
      }
    PQclear(r);
  }
  PQfinish(conn);
  if (rows != kClients) state.SkipWithError("the libpq read lost rows");
}

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  // The names must match the registered ones, including the suffix that MinWarmUpTime(1) adds; the
  // two filter cases set no warm-up and go by their bare names.
  std::vector<bench::Ratio> ratios = {
      bench::forInformation("BM_PickerOpens/min_warmup_time:1.000",
                            "BM_BareSqliteSelect/min_warmup_time:1.000",
                            "the select alone, without the search texts and the first frame; "
                            "the read's own goal is the next line"),
      {"BM_GetClientsAlone/min_warmup_time:1.000", "BM_BareSqliteSelect/min_warmup_time:1.000", 1.5,
       false, false, "the shared read alone"},
      {"BM_PickerFilter", "BM_PlainSubstringScan", 2.0}};
  if (env) {
    setUpBackend();
    // Registered here and not by macro, because it depends on the environment read above. Much of
    // the work is waiting for the server, which CPU time would miss, hence real time; both
    // settings become part of the name used in the ratio below.
    benchmark::RegisterBenchmark("BM_MultiPickerPagedLoad", BM_MultiPickerPagedLoad)
        ->Iterations(5)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RawLibpqRead", BM_RawLibpqRead)
        ->Iterations(5)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    ratios.push_back({"BM_MultiPickerPagedLoad/iterations:5/real_time",
                      "BM_RawLibpqRead/iterations:5/real_time", 2.0});
  } else {
    std::printf(
        "client_pickers_bench: no local backend, the multi-picker's read is left out (run "
        "scripts/local-backend start and export BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, "
        "BALTRUNE_DATABASE_URL, BALTRUNE_JWT_SECRET)\n");
  }
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(ratios);
}
