// The imports against the local backend, each beside a bare baseline in the same run:
// - a migration file of 10,000 customers uploaded and applied through DataMigrationService,
//   against raw libpq doing the same staged migration as the signed-in owner: the batch and its
//   rows staged 500 to a statement, then steps of 1,000 rows, each one statement that checks the
//   rows (a name, the record an old id became), inserts the new customers, links their old ids
//   and marks the rows (goal: at most 1.5 times);
// - the customer import of 1,000 rows, against a raw libpq insert and a raw SQLite insert of each
//   row one after another, as the import writes them (for information: REST against local).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/import/client_import_service.h"
#include "app/services/import/data_migration_service.h"
#include "base/json.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/main_loop_wait.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMigrationRows = 10'000;
constexpr int kImportRows = 1'000;

// Builds rows that differ in id, names, email, phone and street, while the zip repeats every 300
// rows. No value holds a comma or quote, so none needs quoting. With the tag "C-", row 301 gets
// the id C-301, the phone 4805551000301 and the zip 05001, whose leading zero survives only as
// text.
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

// Holds what the four benchmarks share: the signed-in owner, one connection for clearing and
// counting (pg), one that works as the owner (member), a temporary SQLite directory and the parsed
// input. The benchmarks use the same organization, so each round calls clear() before it writes.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "import-bench", "Bench Imports")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    // Hands the session's user to the app's services. The user is dereferenced, so this relies on
    // the sign-in already done in the initializer list.
    app::AuthService::instance().setCurrentUser(*app::SupaLoom::client()->auth().currentUser());
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/baltrune_import_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    // The override has to come before initialize(), so that the databases are opened in the
    // temporary directory.
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    bench::wait(app::SQLiteManager::instance().initialize());
    // Opened without SQLITE_OPEN_CREATE, so client_list.db must already exist: initialize() has to
    // finish first, and a missing file is an error here instead of a new empty database.
    if (sqlite3_open_v2((dir + "/client_list.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("raw open failed");
    // The app holds this database as well; a lock met here is waited for up to five seconds before
    // the call gives up.
    sqlite3_busy_timeout(raw, 5000);
    // The two parses differ in their keys. The migration keeps the file's own headers, such as
    // "Customer ID", which the staged SQL looks up by name; the import rows are looked up by keys
    // such as first_name. Parsing here keeps it out of every timing.
    migrationRows = app::CsvParseUtils::parsePreservingHeaders(customersText(kMigrationRows, "C-"));
    importRows = app::CsvParseUtils::parse(customersText(kImportRows, "I-"));
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
    // Both users of the database files let go of them before the directory is removed. The
    // error_code overload keeps a failed removal from throwing out of a destructor.
    sqlite3_close_v2(raw);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Every client, batch, link and local client of the organization goes.
  void clear() {
    // Without this a second round would find the links of the first and update its clients instead
    // of inserting new ones. The three deletes go in one PQexec call, which runs them as one
    // transaction and stops at the first error, so the single check covers them all.
    const std::string org = "'" + owner.organizationId + "'::uuid";
    bench::check(PQexec(pg, ("delete from public.import_batches where organization_id = " + org +
                             "; delete from public.import_links where organization_id = " + org +
                             "; delete from public.clients where organization_id = " + org)
                                .c_str()),
                 PGRES_COMMAND_OK);
    // Needs no organization filter, since the database lies in this run's own directory.
    sqlite3_exec(raw, "DELETE FROM local_clients", nullptr, nullptr, nullptr);
  }
  // Counts through pg what the organization holds in the server, not what a benchmark believes it
  // wrote. The number equals one round's inserts only because clear() emptied the table before
  // that round.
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

// The first benchmark to call this pays for the sign-in and the parsing, ahead of its timed loop.
// env must be set by then.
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
    // A clock of its own splits the round in two, which the benchmark's timer cannot do; it starts
    // after the clearing, as that timer does.
    const auto start = std::chrono::steady_clock::now();
    const auto id = bench::wait(app::DataMigrationService::instance().createBatch(
        app::MigrationSource::csv, app::MigrationEntity::clients, "bench.csv", f.migrationRows));
    if (!id) throw std::runtime_error("the upload failed");
    const auto uploaded = std::chrono::steady_clock::now();
    const auto result = bench::wait(app::DataMigrationService::instance().apply(*id));
    // Checks the count as well as ok, so a round that applied only part of the file is not
    // reported as a fast one.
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

// The staged migration done bare. The file's old ids are all distinct, so a step needs no care
// for an id met twice.
void BM_RawLibpqStagedMigration(benchmark::State& state) {
  auto& f = fixture();
  // 10,000 rows make 20 staging statements of 500, then ten steps of 1,000 and an eleventh that
  // finds nothing left and closes the batch.
  constexpr int kChunk = 500;
  constexpr int kStep = 1'000;
  // Ordinality counts from 1 and $3 is the chunk's zero-based start, so the first chunk gets row
  // numbers 1 to 500 and the second, starting at 500, gets 501 to 1,000. The steps take the rows
  // in this order.
  const char* stage =
      "insert into public.import_rows (organization_id, batch_id, row_number, raw) "
      "select $1::uuid, $2::uuid, $3::int + r.n, r.raw "
      "from jsonb_array_elements($4::jsonb) with ordinality r (raw, n)";
  // Values trimmed as the checks trim them; an empty one is none.
  const char* apply = R"(
    with step as (
      select ir.id, ir.row_number, nullif(btrim(ir.raw ->> 'Customer ID'), '') as ext,
             nullif(btrim(ir.raw ->> 'Company'), '') as company,
             nullif(btrim(ir.raw ->> 'First Name'), '') as first_name,
             nullif(btrim(ir.raw ->> 'Last Name'), '') as last_name,
             nullif(btrim(ir.raw ->> 'Email'), '') as email,
             nullif(btrim(ir.raw ->> 'Phone'), '') as phone,
             nullif(btrim(ir.raw ->> 'Street'), '') as street,
             nullif(btrim(ir.raw ->> 'City'), '') as city,
             nullif(btrim(ir.raw ->> 'State'), '') as state,
             nullif(btrim(ir.raw ->> 'Zip'), '') as zip
        from public.import_rows ir
       where ir.batch_id = $1 and ir.status = 'pending'
       order by ir.row_number limit $3
         for update),
    -- The record an old id became, if it is still there, looked up by its key.
    looked as (
      select s.*,
             (select t.id from public.import_links l
                join public.clients t on t.id = l.record_id and t.organization_id = $2
               where l.organization_id = $2 and l.entity_type = 'clients'
                 and l.external_id = s.ext) as existing,
             s.company is null and s.first_name is null and s.last_name is null as nameless
        from step s),
    -- A new id for every other named row.
    checked as (
      select l.*,
             case when l.existing is null and not l.nameless
                  then nextval(pg_get_serial_sequence('public.clients', 'id')) end as new_id
        from looked l),
    -- The customer number from the record's own id: random ones can meet in 10,000 rows.
    made as (
      insert into public.clients (id, organization_id, client_id, company_name, first_name,
                                  last_name, email, phone, street, city, state, zip)
      select c.new_id, $2, 'CL-' || lpad(to_hex(c.new_id), 8, '0'),
             c.company, c.first_name, c.last_name, c.email, c.phone, c.street, c.city, c.state,
             c.zip
        from checked c where c.new_id is not null),
    changed as (
      update public.clients t
         set company_name = coalesce(c.company, t.company_name),
             first_name = coalesce(c.first_name, t.first_name),
             last_name = coalesce(c.last_name, t.last_name), email = coalesce(c.email, t.email),
             phone = coalesce(c.phone, t.phone), street = coalesce(c.street, t.street),
             city = coalesce(c.city, t.city), state = coalesce(c.state, t.state),
             zip = coalesce(c.zip, t.zip)
        from checked c
       where not c.nameless and t.id = c.existing),
    linked as (
      insert into public.import_links (organization_id, entity_type, external_id, record_id,
                                       batch_id)
      select $2, 'clients', c.ext, coalesce(c.new_id, c.existing), $1
        from checked c where not c.nameless and c.ext is not null
      on conflict (organization_id, entity_type, external_id)
      do update set record_id = excluded.record_id, batch_id = excluded.batch_id,
                    updated_at = now()),
    marked as (
      update public.import_rows ir
         set status = case when c.nameless then 'failed' else 'applied' end,
             problems = case when c.nameless
                             then '["No name: needs a company, first or last name."]'::jsonb
                             else '[]' end,
             external_id = c.ext, record_id = coalesce(c.new_id, c.existing),
             created_record = c.new_id is not null
        from checked c
       where ir.id = c.id
      returning not c.nameless as applied),
    counted as (
      select count(*) filter (where applied) as applied, count(*) filter (where not applied) as failed,
             count(*) as taken
        from marked)
    update public.import_batches b
       set applied_rows = b.applied_rows + c.applied, failed_rows = b.failed_rows + c.failed,
           status = case when c.taken < $3 then 'applied' else 'applying' end,
           applied_at = case when c.taken < $3 then now() else b.applied_at end
      from counted c
     where b.id = $1
    returning c.applied, c.taken)";
  // libpq takes its parameters as C strings, so the numbers are turned into text once; these
  // strings must outlive the calls that point into them.
  const std::string total = std::to_string(kMigrationRows), step = std::to_string(kStep);
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    // The batch comes first because its id goes into every staged row. Creating it is timed, as
    // createBatch is on the other side.
    const std::string batch =
        bench::scalar(f.member,
                      "insert into public.import_batches (organization_id, source, entity_type, "
                      "file_name, status, total_rows) values ('" +
                          f.owner.organizationId + "', 'csv', 'clients', 'bench.csv', 'mapping', " +
                          total + ") returning id");
    for (int start = 0; start < kMigrationRows; start += kChunk) {
      base::Json chunk = base::Json::array();
      // The min would cut short a last chunk if the row count were not a multiple of 500.
      for (int i = start; i < std::min(kMigrationRows, start + kChunk); ++i) {
        const auto& row = f.migrationRows[static_cast<std::size_t>(i)];
        base::Json raw = base::Json::object();
        // The JSON keys are the file's headers, and the apply statement reads them by exactly
        // these names; a header changed in customersText would come out as null there. Building
        // the JSON is part of the measured work.
        for (std::size_t c = 0; c < row.size(); ++c) raw[row.key(c)] = std::string(row.value(c));
        chunk.push_back(std::move(raw));
      }
      // Named variables, since params keeps bare pointers into both until the statement has run.
      const std::string first = std::to_string(start), rows = chunk.dump();
      const char* params[] = {f.owner.organizationId.c_str(), batch.c_str(), first.c_str(),
                              rows.c_str()};
      bench::check(PQexecParams(f.member, stage, 4, nullptr, params, nullptr, nullptr, 0),
                   PGRES_COMMAND_OK);
    }
    int applied = 0;
    // Starts as if a full step had just been taken, so the body runs at least once. It goes on
    // while steps come back full: 1,000 ten times, then 0. The exit follows the rows taken, not
    // those applied, so failed rows would not end it early.
    for (int taken = kStep; taken == kStep;) {
      const char* params[] = {batch.c_str(), f.owner.organizationId.c_str(), step.c_str()};
      // The ids are drawn with nextval in "checked", so the insert, the link and the row's mark
      // share one id without reading the new client back, which parts of one statement could not
      // do. Marked rows are no longer pending, so the next step picks up after them. An id of 255
      // gives the customer number CL-000000ff.
      PGresult* r = PQexecParams(f.member, apply, 3, nullptr, params, nullptr, nullptr, 0);
      // The count in the statement yields a row even when nothing was pending, so a step without
      // an answer means the batch row itself was not updated. The check reports a wrong status;
      // the throw covers a right status with no row.
      if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
        bench::check(r, PGRES_TUPLES_OK);
        throw std::runtime_error("the step answered no row");
      }
      // Columns 0 and 1 are the applied and taken counts, in the order of the statement's
      // returning list. Both are read before the result is cleared.
      applied += std::atoi(PQgetvalue(r, 0, 0));
      taken = std::atoi(PQgetvalue(r, 0, 1));
      PQclear(r);
    }
    if (applied != kMigrationRows) state.SkipWithError("the raw apply lost rows");
  }
  // Looks at the table itself after the last round, beside the per-round check of what the
  // statements reported.
  if (f.clients() != kMigrationRows) state.SkipWithError("the raw apply lost clients");
}

void BM_ClientImport(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    const auto result = bench::wait(app::ClientImportService::instance().importRows(f.importRows));
    // One row fewer than the file holds ends the benchmark, as its time would no longer stand for
    // 1,000 rows.
    if (result.imported != kImportRows) throw std::runtime_error("the import lost rows");
  }
}

void BM_RawLibpqAndSqliteInserts(benchmark::State& state) {
  auto& f = fixture();
  // $1 and $2 are the client's key and the organization; $3 to $11 follow kImportColumns in order,
  // so the two have to change together.
  const char* remote =
      "insert into public.clients (client_id, organization_id, company_name, first_name, "
      "last_name, email, phone, street, city, state, zip, notes, preferred_contact_method, "
      "created_at, updated_at) values ($1, $2::uuid, $3, $4, $5, $6, $7, $8, $9, $10, $11, null, "
      "'any', now(), now())";
  sqlite3_stmt* local = nullptr;
  // Prepared once outside the timed loop and reused for each row, so its parsing is not measured.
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
      // find() is dereferenced unchecked, so every name in kImportColumns must be a key of the
      // parsed rows.
      for (const char* column : kImportColumns) v.emplace_back(*row.find(column));
      // The pointers are taken only once v is complete: a later push into v could move its strings
      // and leave them dangling.
      std::vector<const char*> params;
      for (const auto& s : v) params.push_back(s.c_str());
      bench::check(PQexecParams(f.member, remote, static_cast<int>(params.size()), nullptr,
                                params.data(), nullptr, nullptr, 0),
                   PGRES_COMMAND_OK);
      // A statement that has been stepped must be reset before it takes new bindings. On the first
      // row this does nothing.
      sqlite3_reset(local);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how long
      // key lives.
      sqlite3_bind_text(local, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      // Each entry is an index into kImportColumns, and v holds two values ahead of those columns.
      // For c = 3 the entry is 5, the street: v[7] is bound to parameter 5, which is street in the
      // local statement.
      const int order[] = {1, 2, 0, 5, 6, 7, 8, 4, 3};  // the local statement's order
      for (int c = 0; c < 9; ++c)
        sqlite3_bind_text(local, c + 2, v[static_cast<std::size_t>(order[c] + 2)].c_str(), -1,
                          SQLITE_TRANSIENT);
      // Parameters 11 and 12 are created_at and updated_at; the row's index serves for both.
      sqlite3_bind_int64(local, 11, i);
      sqlite3_bind_int64(local, 12, i);
      // No transaction is opened around the loop, so each row commits by itself here and on the
      // server.
      if (sqlite3_step(local) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
    }
  }
  sqlite3_finalize(local);
  // Counts the server's rows only; each local insert has already been checked by its SQLITE_DONE.
  if (f.clients() != kImportRows) state.SkipWithError("the inserts lost rows");
}

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  // Registered here with a fixed three iterations and wall-clock time, because most of the work is
  // waiting for the server, which CPU time would miss. The library adds both settings to the
  // reported name, so the names given to runAndReport below must carry the same 3 and "/real_time"
  // to be found.
  for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_UploadAndApply", BM_UploadAndApply},
           {"BM_RawLibpqStagedMigration", BM_RawLibpqStagedMigration},
           {"BM_ClientImport", BM_ClientImport},
           {"BM_RawLibpqAndSqliteInserts", BM_RawLibpqAndSqliteInserts}})
    benchmark::RegisterBenchmark(name, fn)->Iterations(3)->UseRealTime()->Unit(
        benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  // The first list holds the pair with a goal, the second the pair that is only reported.
  return bench::runAndReport(
      {{bench::withIterations("BM_UploadAndApply", 3) + "/real_time",
        bench::withIterations("BM_RawLibpqStagedMigration", 3) + "/real_time", 1.5},
       bench::forInformation(bench::withIterations("BM_ClientImport", 3) + "/real_time",
                             bench::withIterations("BM_RawLibpqAndSqliteInserts", 3) + "/real_time",
                             "a REST insert a row against a raw libpq insert a row")});
}
