// Creating a good / better / best estimate of 3 × 100 lines through the service (the save_estimate
// procedure over the REST interface, under the owner's row policies) against raw libpq writing the
// same row and lines in one transaction (the row, then all lines in one statement), in one run; and
// the procedure called over libpq as the owner, to tell its own cost from the REST layer's. Needs
// the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/services/estimates/tiered_estimate_service.h"
#include "backend/server/core/db.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

using bench::check;
using bench::wait;

// Lines in one tier, so the fixture holds 3 × 100 = 300. The factor 3 in kLines has to equal the
// number of tiers in app::kEstimateTiers: the items statement is prepared for kLines rows, while
// BM_RawTransaction binds one row for each line that tiers() made, and PostgreSQL rejects a
// differing parameter count.
constexpr int kPerTier = 100;
constexpr int kLines = 3 * kPerTier;

std::map<app::EstimateTier, app::TierItems> tiers() {
  std::map<app::EstimateTier, app::TierItems> out;
  for (app::EstimateTier tier : app::kEstimateTiers) {
    auto& items = out[tier];
    for (int i = 0; i < kPerTier; ++i) {
      app::DocumentLineInput l;
      l.description = std::string(app::tierKey(tier)) + " line " + std::to_string(i);
      l.quantity = app::Money::fromDouble(1 + i % 3);
      l.unitPrice = app::Money::fromDouble(19.5 + i);
      items.lines.push_back(std::move(l));
    }
  }
  return out;
}

const std::map<std::string, std::string> kNames{
    {"good", "Good"}, {"better", "Better"}, {"best", "Best"}};

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env) : env(env), lines(tiers()) {
    const auto owner = bench::signInOwner(env, "tiered-bench", "Bench Tiers");
    org = owner.organizationId;
    userId = owner.userId;
    backend::Db db(env.databaseUrl);
    client = std::string(db.exec("insert into public.clients (organization_id, client_id) "
                                 "values ($1, 'CL-bench-' || gen_random_uuid()) returning id",
                                 {org})
                             .text(0, 0));
    // The service is handed kNames as a map; the two libpq benchmarks need the names already
    // encoded in the notes text, which is done here, outside their timed loops.
    notes = app::TierMeta{.names = kNames, .selected = {}, .notes = "bench"}.encode();
    pg = bench::connect(env);
    // Both inserts are prepared once on this connection, so the timed loop pays for binding and
    // running them, not for parsing.
    PQclear(PQprepare(pg, "estimate",
                      "insert into public.estimates (organization_id, client_id, "
                      "estimate_number, status, amount, notes, deposit_type, valid_until) "
                      "values ($1, $2, 'RAW-' || gen_random_uuid(), 'draft', $3, $4, 'none', "
                      "null) returning id",
                      4, nullptr));
    // Parameters 1 and 2, the organization and the estimate, are shared by all rows; five more
    // follow for each line. BM_RawTransaction must list its texts in that same order. For 300
    // lines this makes 2 + 5 × 300 = 1,502 parameters, within the 65,535 that one statement can
    // take.
    const std::string itemSql =
        "insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
        "unit_price, sort_order, tier_key) values " +
        bench::valuesRows(kLines, 5, [](int, auto at) {
          return "$1, $2, " + at(1) + ", " + at(2) + "::float8, " + at(3) + "::float8, " + at(4) +
                 "::int, " + at(5);
        });
    PQclear(PQprepare(pg, "items", itemSql.c_str(), 2 + 5 * kLines, nullptr));
  }
  ~Fixture() {
    PQfinish(pg);
    if (member) PQfinish(member);
  }

  // Connects as the owner and builds both JSON arguments on the first call; later calls return the
  // same connection. estimateJson and itemsJson are empty until then, so call it before reading
  // them, and ahead of the timed loop to keep connecting and serializing out of the measurement.
  PGconn* ownerConnection() {
    if (member) return member;
    member = bench::connectAs(env, userId);
    base::Json items = base::Json::array();
    for (const auto& [tier, tierItems] : lines)
      for (const auto& l : tierItems.lines)
        items.push_back({{"description", l.description},
                         {"quantity", l.quantity.toJson()},
                         {"unit_price", l.unitPrice.toJson()},
                         {"part_id", nullptr},
                         {"tier_key", std::string(app::tierKey(tier))}});
    itemsJson = items.dump();
    // The client's id is kept as text for libpq, so it is parsed here to become a JSON number. The
    // amount, the notes and the null date repeat what the raw insert writes.
    estimateJson = base::Json{{"organization_id", org}, {"client_id", std::stoll(client)},
                              {"amount", 1000}, {"notes", notes}, {"valid_until", nullptr}}
                       .dump();
    return member;
  }

  backend::testing::BackendEnv env;
  std::map<app::EstimateTier, app::TierItems> lines;
  std::string org, client, userId, notes, estimateJson, itemsJson;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

// Filled by main before a benchmark runs; fixture() dereferences it without a check.
std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// Each iteration commits a new estimate with its 300 lines and nothing is deleted, so the tables
// grow during the run.
void BM_RawTransaction(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    check(PQexec(f.pg, "begin"), PGRES_COMMAND_OK);
    const char* header[] = {f.org.c_str(), f.client.c_str(), "1000", f.notes.c_str()};
    PGresult* res = PQexecPrepared(f.pg, "estimate", 4, header, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) check(res, PGRES_TUPLES_OK);
    // Copied out before PQclear frees the memory that the returned pointer refers to.
    const std::string id = PQgetvalue(res, 0, 0);
    PQclear(res);
    std::vector<std::string> texts{f.org, id};
    for (const auto& [tier, tierItems] : f.lines) {
      // Positions count up from the tier's own band: a band starting at b gives its 100 lines the
      // positions b to b + 99.
      int position = app::tierBand(tier);
      for (const auto& l : tierItems.lines)
        texts.insert(texts.end(), {l.description, l.quantity.toString(), l.unitPrice.toString(),
                                   std::to_string(position++), std::string(app::tierKey(tier))});
    }
    // Pointers are taken only once texts is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<const char*> values;
    for (const auto& t : texts) values.push_back(t.c_str());
    check(PQexecPrepared(f.pg, "items", static_cast<int>(values.size()), values.data(), nullptr,
                         nullptr, 0),
          PGRES_COMMAND_OK);
    check(PQexec(f.pg, "commit"), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawTransaction)->Unit(benchmark::kMillisecond);

void BM_CreateTieredEstimate(benchmark::State& state) {
  auto& f = fixture();
  const std::int64_t client = std::stoll(f.client);
  for (auto _ : state) {
    const std::int64_t id = wait(app::TieredEstimateService::instance().createTieredEstimate(
        client, std::nullopt, "bench", kNames, f.lines, std::nullopt));
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_CreateTieredEstimate)->Unit(benchmark::kMillisecond);

// The procedure alone, without the REST layer.
void BM_ProcedureOverLibpq(benchmark::State& state) {
  auto& f = fixture();
  PGconn* owner = f.ownerConnection();
  for (auto _ : state) {
    // Both documents go as text and are cast to jsonb by the server. A single statement is its own
    // transaction, so no begin and commit are needed around it.
    const char* params[] = {f.estimateJson.c_str(), f.itemsJson.c_str()};
    check(PQexecParams(owner, "select public.save_estimate($1::jsonb, $2::jsonb, null, 2026)", 2,
                       nullptr, params, nullptr, nullptr, 0),
          PGRES_TUPLES_OK);
  }
}
BENCHMARK(BM_ProcedureOverLibpq)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport({},
                             {bench::forInformation(
                                  "BM_CreateTieredEstimate", "BM_RawTransaction",
                                  "a REST call and its JSON body against raw libpq writes"),
                              {"BM_ProcedureOverLibpq", "BM_RawTransaction", 2.0}},
                             5);
}
