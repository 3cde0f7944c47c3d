// A 5,000-row legacy parts import (half the parts new, half updated) through the app's client
// against the same inserts and updates as raw libpq statements in one transaction (goal: at most
// 2 times); and the change summary over 24 months of 20,000 change orders and 20,000 requests
// against raw libpq reads of the same columns (for information: REST against local). Needs the
// local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/services/engineering/engineering_change_report_service.h"
#include "app/services/engineering/zoziv_import_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kParts = 5000;
constexpr int kChanges = 20000;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "ecrep-bench", "Bench Reports")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    org = "'" + owner.organizationId + "'::uuid";
    // Spread over the last 23 months, so every row falls in the window of 24.
    for (const char* table : {"engineering_change_orders", "engineering_change_requests"}) {
      const std::string number = table[19] == 'o' ? "eco_number" : "ecr_number";
      run(std::string("insert into public.") + table + " (organization_id, " + number +
          ", status, created_at) select " + org + ", '', (array['draft', 'applied', 'rejected', "
          "'converted', 'open'])[1 + g % 5], now() - make_interval(days => g % 690) from "
          "generate_series(1, " + std::to_string(kChanges) + ") g");
    }
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  void run(const std::string& sql) const {
    bench::check(PQexec(pg, sql.c_str()), PGRES_COMMAND_OK);
  }
  // A fresh run: the first half of the file's parts on file already, the rest new. Nothing
  // refers to this organization's parts, so their delete skips the foreign keys' checks, which
  // scan the other benches' unindexed BOM and change lines once a part.
  void resetParts() const {
    run("set session_replication_role = replica; delete from public.parts where "
        "organization_id = " + org + "; set session_replication_role = origin");
    run("insert into public.parts (organization_id, part_number, quantity) select " + org +
        ", 'LP-' || g, 0 from generate_series(1, " + std::to_string(kParts / 2) + ") g");
  }
  std::string partsCsv() const {
    std::string csv = "part_number,description,unit_cost,costing_method\n";
    for (int i = 1; i <= kParts; ++i)
      csv += "LP-" + std::to_string(i) + ",Legacy part " + std::to_string(i) + ",$" +
             std::to_string(i % 90 + 1) + ".25,FIFO\n";
    return csv;
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string org;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The import's reads and writes as a server-side client would send them, in one transaction: the
// file's numbers looked up at once, then an insert or an update per row.
void BM_RawPartsTransaction(benchmark::State& state) {
  auto& f = fixture();
  const std::string orgId = f.owner.organizationId;
  std::vector<std::string> numbers;
  for (int i = 1; i <= kParts; ++i) numbers.push_back("LP-" + std::to_string(i));
  const std::string numberArray = bench::arrayOf(numbers);
  for (auto _ : state) {
    state.PauseTiming();
    f.resetParts();
    state.ResumeTiming();
    bench::check(PQexec(f.member, "begin"), PGRES_COMMAND_OK);
    const char* lookup[] = {orgId.c_str(), numberArray.c_str()};
    PGresult* found = PQexecParams(f.member,
                                   "select part_number, id from public.parts where "
                                   "organization_id = $1 and part_number = any($2::text[])",
                                   2, nullptr, lookup, nullptr, nullptr, 0);
    std::unordered_map<std::string, std::string> ids;
    for (int r = 0; r < PQntuples(found); ++r) ids[PQgetvalue(found, r, 0)] = PQgetvalue(found, r, 1);
    PQclear(found);
    for (int i = 1; i <= kParts; ++i) {
      const std::string& number = numbers[i - 1];
      const std::string description = "Legacy part " + std::to_string(i);
      const std::string cost = std::to_string(i % 90 + 1) + ".25";
      if (const auto it = ids.find(number); it != ids.end()) {
        const char* values[] = {description.c_str(), cost.c_str(), it->second.c_str()};
        bench::check(PQexecParams(f.member,
                                  "update public.parts set description = $1, last_purchase_cost = "
                                  "$2, standard_cost = $2, average_cost = $2, costing_method = "
                                  "'fifo', updated_at = now() where id = $3",
                                  3, nullptr, values, nullptr, nullptr, 0),
                     PGRES_COMMAND_OK);
      } else {
        const char* values[] = {orgId.c_str(), number.c_str(), description.c_str(), cost.c_str()};
        bench::check(PQexecParams(f.member,
                                  "insert into public.parts (organization_id, part_number, "
                                  "description, quantity, last_purchase_cost, standard_cost, "
                                  "average_cost, costing_method, updated_at) values ($1, $2, $3, "
                                  "0, $4, $4, $4, 'fifo', now()) returning id",
                                  4, nullptr, values, nullptr, nullptr, 0),
                     PGRES_TUPLES_OK);
      }
    }
    bench::check(PQexec(f.member, "commit"), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawPartsTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportParts(benchmark::State& state) {
  auto& f = fixture();
  const std::string csv = f.partsCsv();
  for (auto _ : state) {
    state.PauseTiming();
    f.resetParts();
    state.ResumeTiming();
    const auto result = bench::wait(
        app::ZozivImportService::instance().importCsv(csv, app::ZozivImportKind::parts));
    if (result.created != kParts / 2 || result.updated != kParts / 2)
      state.SkipWithError(result.summary().c_str());
  }
}
BENCHMARK(BM_ImportParts)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RawSummaryReads(benchmark::State& state) {
  auto& f = fixture();
  const std::string since = app::EngineeringChangeReportService::windowStart(24, base::DateTime::now())
                                .toUtc()
                                .toIso8601String();
  const std::string where = " where organization_id = " + f.org + " and created_at >= '" + since + "'";
  for (auto _ : state) {
    const std::size_t n = bench::readEveryValue(
        f.member,
        "select id, status, created_at, applied_at, closed_at from "
        "public.engineering_change_orders" + where +
            "; select id, status, created_at, reviewed_at, eco_id from "
            "public.engineering_change_requests" + where);
    if (n != 2 * kChanges) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_RawSummaryReads)->Unit(benchmark::kMillisecond);

void BM_Summary(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    const auto summary = bench::wait(app::EngineeringChangeReportService::instance().summary(24));
    if (summary.orders.raised != kChanges || summary.requests.raised != kChanges)
      state.SkipWithError("wrong counts");
  }
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {bench::forInformation("BM_Summary", "BM_RawSummaryReads",
                                                        "paged REST reads against raw libpq "
                                                        "reads of the same columns"),
                                  {bench::withIterations("BM_ImportParts", 2),
                                   bench::withIterations("BM_RawPartsTransaction", 2), 2.0}},
                             3);
}
