// The imports against the local backend, each beside a bare baseline in the same run:
// - a migration file of 10,000 customers uploaded (chunks of 500) and applied (steps of 250)
//   through DataMigrationService, against inserting the same rows through raw libpq as the
//   signed-in owner, 500 to a statement (goal: at most 2 times);
// - the customer import of 1,000 rows, against a raw libpq insert and a raw SQLite insert of each
//   row one after another, as the import writes them (goal: at most 2 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/import/client_import_service.h"
#include "app/services/import/data_migration_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/main_loop_wait.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMigrationRows = 10'000;
constexpr int kImportRows = 1'000;

std::string customersText(int rows, const std::string& tag) {
  std::string text = "Customer ID,Company,First Name,Last Name,Email,Phone,Street,City,State,Zip\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    text += tag + n + ",Company " + n + ",Ann" + n + ",Lee,ann" + n + "@mail.example,480555" +
            std::to_string(1000000 + i) + "," + n + " Main St,Mesa,AZ,0" +
            std::to_string(5000 + i % 300) + "\n";
  }
  return text;
}

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "import-bench", "Bench Imports")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    app::AuthService::instance().setCurrentUser(*app::SupaLoom::client()->auth().currentUser());
    char pattern[] = "/tmp/baltrune_import_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    bench::wait(app::SQLiteManager::instance().initialize());
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
    sqlite3_busy_timeout(raw, 5000);
    migrationRows = app::CsvParseUtils::parsePreservingHeaders(customersText(kMigrationRows, "C-"));
    importRows = app::CsvParseUtils::parse(customersText(kImportRows, "I-"));
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
    sqlite3_close_v2(raw);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Every client, batch, link and local client of the organization goes.
  void clear() {
    const std::string org = "'" + owner.organizationId + "'::uuid";
    bench::check(PQexec(pg, ("delete from public.import_batches where organization_id = " + org +
                             "; delete from public.import_links where organization_id = " + org +
                             "; delete from public.clients where organization_id = " + org)
                                .c_str()),
                 PGRES_COMMAND_OK);
    sqlite3_exec(raw, "DELETE FROM local_clients", nullptr, nullptr, nullptr);
  }
  int clients() {
    return std::stoi(
        bench::scalar(pg, "select count(*) from public.clients where organization_id = '" +
                              owner.organizationId + "'"));
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string dir;
  sqlite3* raw = nullptr;
  std::vector<app::CsvRow> migrationRows, importRows;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The customer file's columns under the header rule, in the order the inserts take them.
const char* const kImportColumns[] = {"company", "first_name", "last_name", "email", "phone",
                                      "street",  "city",       "state",     "zip"};

void BM_UploadAndApply(benchmark::State& state) {
  auto& f = fixture();
  double uploadMs = 0, applyMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const auto id = bench::wait(app::DataMigrationService::instance().createBatch(
        app::MigrationSource::csv, app::MigrationEntity::clients, "bench.csv", f.migrationRows));
    if (!id) throw std::runtime_error("the upload failed");
    const auto uploaded = std::chrono::steady_clock::now();
    const auto result = bench::wait(app::DataMigrationService::instance().apply(*id));
    if (!result.ok || result.applied != kMigrationRows)
      throw std::runtime_error("the apply failed: " + result.error.value_or(""));
    uploadMs += std::chrono::duration<double, std::milli>(uploaded - start).count();
    applyMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - uploaded)
            .count();
  }
  // Where the time goes: the upload's share and the apply's.
  state.counters["upload_ms"] = uploadMs / static_cast<double>(state.iterations());
  state.counters["apply_ms"] = applyMs / static_cast<double>(state.iterations());
}

void BM_RawLibpqInserts(benchmark::State& state) {
  auto& f = fixture();
  constexpr int kPerStatement = 500;
  const int perRow = 10;  // the client key and the nine columns
  std::string statement =
      "insert into public.clients (organization_id, client_id, company_name, first_name, "
      "last_name, email, phone, street, city, state, zip) values ";
  for (int r = 0; r < kPerStatement; ++r) {
    statement += r ? ", ($1::uuid" : "($1::uuid";
    for (int c = 0; c < perRow; ++c) statement += ", $" + std::to_string(2 + r * perRow + c);
    statement += ")";
  }
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    for (int start = 0; start < kMigrationRows; start += kPerStatement) {
      std::vector<std::string> values = {f.owner.organizationId};
      for (int i = start; i < start + kPerStatement; ++i) {
        values.push_back("CL-" + std::to_string(i));
        const auto& row = f.migrationRows[static_cast<std::size_t>(i)];
        for (const char* header : {"Company", "First Name", "Last Name", "Email", "Phone", "Street",
                                   "City", "State", "Zip"})
          values.emplace_back(*row.find(header));
      }
      std::vector<const char*> params;
      for (const auto& v : values) params.push_back(v.c_str());
      bench::check(PQexecParams(f.member, statement.c_str(), static_cast<int>(params.size()),
                                nullptr, params.data(), nullptr, nullptr, 0),
                   PGRES_COMMAND_OK);
    }
  }
  if (f.clients() != kMigrationRows) state.SkipWithError("the inserts lost rows");
}

void BM_ClientImport(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    const auto result = bench::wait(app::ClientImportService::instance().importRows(f.importRows));
    if (result.imported != kImportRows) throw std::runtime_error("the import lost rows");
  }
}

void BM_RawLibpqAndSqliteInserts(benchmark::State& state) {
  auto& f = fixture();
  const char* remote =
      "insert into public.clients (client_id, organization_id, company_name, first_name, "
      "last_name, email, phone, street, city, state, zip, notes, preferred_contact_method, "
      "created_at, updated_at) values ($1, $2::uuid, $3, $4, $5, $6, $7, $8, $9, $10, $11, null, "
      "'any', now(), now())";
  sqlite3_stmt* local = nullptr;
  sqlite3_prepare_v2(f.raw,
                     "INSERT INTO local_clients (client_id, first_name, last_name, company_name, "
                     "street, city, state, zip, phone, email, created_at, updated_at, synced) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                     -1, &local, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    for (int i = 0; i < kImportRows; ++i) {
      const auto& row = f.importRows[static_cast<std::size_t>(i)];
      const std::string key = "CL-" + std::to_string(i);
      std::vector<std::string> v = {key, f.owner.organizationId};
      for (const char* column : kImportColumns) v.emplace_back(*row.find(column));
      std::vector<const char*> params;
      for (const auto& s : v) params.push_back(s.c_str());
      bench::check(PQexecParams(f.member, remote, static_cast<int>(params.size()), nullptr,
                                params.data(), nullptr, nullptr, 0),
                   PGRES_COMMAND_OK);
      sqlite3_reset(local);
      sqlite3_bind_text(local, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      const int order[] = {1, 2, 0, 5, 6, 7, 8, 4, 3};  // the local statement's order
      for (int c = 0; c < 9; ++c)
        sqlite3_bind_text(local, c + 2, v[static_cast<std::size_t>(order[c] + 2)].c_str(), -1,
                          SQLITE_TRANSIENT);
      sqlite3_bind_int64(local, 11, i);
      sqlite3_bind_int64(local, 12, i);
      if (sqlite3_step(local) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
    }
  }
  sqlite3_finalize(local);
  if (f.clients() != kImportRows) state.SkipWithError("the inserts lost rows");
}

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_UploadAndApply", BM_UploadAndApply},
           {"BM_RawLibpqInserts", BM_RawLibpqInserts},
           {"BM_ClientImport", BM_ClientImport},
           {"BM_RawLibpqAndSqliteInserts", BM_RawLibpqAndSqliteInserts}})
    benchmark::RegisterBenchmark(name, fn)->Iterations(3)->UseRealTime()->Unit(
        benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {{bench::withIterations("BM_UploadAndApply", 3) + "/real_time",
        bench::withIterations("BM_RawLibpqInserts", 3) + "/real_time", 2.0},
       {bench::withIterations("BM_ClientImport", 3) + "/real_time",
        bench::withIterations("BM_RawLibpqAndSqliteInserts", 3) + "/real_time", 2.0}});
}
