// The duplicate check of a new part, over 500 active backend parts and 20,000 local parts, against
// a raw SQLite read of the local rows plus a raw libpq read of the same 500 backend rows, in one
// run (for information: REST against local); and one change of the part form's Part number field, its preview
// and check until the card shows the match, against the check alone (goal: at most 1.2 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/inventory/create_part_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/parts/part_duplicate_service.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace {

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

constexpr int kBackendParts = 500;
constexpr int kLocalParts = 20'000;

constexpr char kLocalFill[] =
    "DELETE FROM local_parts;\n"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)\n"
    "INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, barcode,\n"
    "  status, synced)\n"
    "SELECT 'PN-L' || i, printf('L-%05d', i), printf('LM%06d', i * 7), 'Local part ' || i,\n"
    "  printf('1%011d', i), 'active', 1 FROM n";

constexpr char kLocalSql[] = "SELECT * FROM local_parts ORDER BY part_number COLLATE NOCASE ASC";
constexpr char kBackendSql[] =
    "select * from public.parts where organization_id = $1 and is_active = true "
    "order by updated_at desc nulls last limit 500";

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env) : env(env) {
    char pattern[] = "/tmp/baltrune_parts_duplicates_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    wait(app::SQLiteManager::instance().initialize());
    wait(app::SQLiteManager::database()->execute(kLocalFill));
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");

    backend::Db db(env.databaseUrl);
    org = backend::testing::createOrganization(db, "Bench Parts");
    db.exec(
        "insert into public.parts (organization_id, part_id, part_number, mfg_part_number, "
        "description, barcode, is_active, status) select $1, 'PN-B' || g, 'B-' || g, 'BM' || g, "
        "'Backend part ' || g, '2' || lpad(g::text, 11, '0'), true, 'active' "
        "from generate_series(1, 500) g",
        {org});
    // A service-role client: the benchmark measures the check, not the row policies.
    app::SupaLoom::reinitialize(env.serviceKey, env.url);
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = org, .role = "owner"});
    pg = PQconnectdb(env.databaseUrl.c_str());
    if (PQstatus(pg) != CONNECTION_OK) throw std::runtime_error("libpq connect failed");
  }
  ~Fixture() {
    PQfinish(pg);
    sqlite3_close_v2(raw);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  backend::testing::BackendEnv env;
  std::string dir, org;
  sqlite3* raw = nullptr;
  PGconn* pg = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawReads(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.raw, kLocalSql, -1, &stmt, nullptr);
  std::size_t local = 0;
  int remote = 0;
  std::string text;
  for (auto _ : state) {
    const char* params[] = {f.org.c_str()};
    PGresult* res = PQexecParams(f.pg, kBackendSql, 1, nullptr, params, nullptr, nullptr, 0);
    remote = PQntuples(res);
    for (int r = 0; r < remote; ++r)
      for (int c = 0; c < PQnfields(res); ++c) {
        text.assign(PQgetvalue(res, r, c), PQgetlength(res, r, c));
        benchmark::DoNotOptimize(text.data());
      }
    PQclear(res);
    local = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++local;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (sqlite3_column_type(stmt, c) != SQLITE_TEXT) continue;
        text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                    sqlite3_column_bytes(stmt, c));
        benchmark::DoNotOptimize(text.data());
      }
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  if (remote != kBackendParts || local != kLocalParts)
    state.SkipWithError("the raw reads found the wrong rows");
}
BENCHMARK(BM_RawReads)->Unit(benchmark::kMillisecond);

void BM_FindDuplicates(benchmark::State& state) {
  fixture();
  std::size_t found = 0;
  for (auto _ : state) {
    // One backend part has the number; no description holds the entered one.
    const auto matches = wait(app::PartDuplicateService::instance().findDuplicates(
        {.barcode = "4006381333931", .description = "Widget", .partNumber = "B-250"}));
    found = matches.size();
    benchmark::DoNotOptimize(matches.data());
  }
  if (found != 1) state.SkipWithError("the check found the wrong matches");
}
BENCHMARK(BM_FindDuplicates)->Unit(benchmark::kMillisecond);

void BM_PartNumberChange(benchmark::State& state) {
  fixture();
  ui::WidgetTester t;
  t.setWindowSize({1280, 2400});
  t.pumpWidget(ui::App({.localizationsDelegates = app::AppLocalizations::delegates(),
                        .home = ui::make<app::CreatePartScreen>(app::CreatePartScreenProps{})}));
  t.pumpUntil([&] { return t.exists(ui::find::byKey(ui::ValueKey("create-part-save"))); },
              "the form");
  const auto field = ui::find::byKey(ui::ValueKey("create-part-part-number"));
  int n = 0;
  for (auto _ : state) {
    // Alternate between two numbers, each matching one backend part.
    const std::string number = "B-" + std::to_string(250 + n++ % 2);
    const std::string line =
        "\u2022 " + number + " \u2014 Backend part " + number.substr(2) + " (part_number)";
    t.enterText(field, number);
    t.pumpUntil([&] { return t.exists(ui::find::text(line)); }, "the match");
  }
}
BENCHMARK(BM_PartNumberChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf("BALTRUNE_BACKEND_URL is not set: start the local backend first\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: on a shared machine the backend's and the database thread's share of the
  // cores comes and goes, and two runs back to back see about the same.
  return bench::runAndReport({}, {bench::forInformation("BM_FindDuplicates", "BM_RawReads",
                                                        "a REST read of the backend parts "
                                                        "against raw libpq"),
                                  {"BM_PartNumberChange", "BM_FindDuplicates", 1.2}},
                             5);
}
