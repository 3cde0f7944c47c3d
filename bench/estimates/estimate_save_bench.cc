// Saving a new 200-line estimate through the service (the save_estimate procedure over the REST
// interface, under the member's row policies, and the re-read of the row) against raw libpq writing
// the same estimate and lines in one transaction (the row, then all lines in one statement), in one
// run; and the procedure called over libpq as the member, to tell its own cost from the REST
// layer's. The phases of a save are measured once each beside them: the procedure's call over REST,
// the re-read of the row, and an empty call. Needs the local backend's BALTRUNE_* variables;
// without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/estimates/estimate_service.h"
#include "backend/server/core/db.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

using bench::check;
using bench::wait;

constexpr int kLines = 200;

std::vector<app::DocumentLineInput> lines() {
  std::vector<app::DocumentLineInput> out;
  for (int i = 0; i < kLines; ++i) {
    app::DocumentLineInput l;
    l.description = "Line " + std::to_string(i) + " - labour and parts";
    l.quantity = app::Money::fromDouble(1.5 + i % 4);
    l.unitPrice = app::Money::fromDouble(12.25 + i);
    if (i % 3 == 0) l.listPrice = app::Money::fromDouble(20 + i);
    if (i % 3 == 0) l.discountPercent = app::Money::fromInt(10);
    l.isOptional = i % 10 == 9;
    out.push_back(std::move(l));
  }
  return out;
}

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env) : env(env), items(lines()) {
    // A signed-in owner, so that the row policies are part of what is measured.
    const auto owner = bench::signInOwner(env, "estimate-bench", "Bench Estimates");
    org = owner.organizationId;
    userId = owner.userId;
    backend::Db db(env.databaseUrl);
    client = std::string(db.exec("insert into public.clients (organization_id, client_id) "
                                 "values ($1, 'CL-bench-' || gen_random_uuid()) returning id",
                                 {org})
                             .text(0, 0));
    pg = bench::connect(env);
    PQclear(PQprepare(pg, "estimate",
                      "insert into public.estimates (organization_id, client_id, "
                      "estimate_number, status, amount, notes, deposit_type, valid_until) "
                      "values ($1, $2, 'RAW-' || gen_random_uuid(), 'draft', $3, $4, 'none', "
                      "'2026-12-31') returning id",
                      4, nullptr));
    // All lines in one statement, as the procedure writes them.
    const std::string itemSql =
        "insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
        "unit_price, sort_order, part_id, list_price, discount_percent, service_item_id, "
        "is_optional) values " +
        bench::valuesRows(kLines, 7, [](int, auto at) {
          return "$1, $2, " + at(1) + ", " + at(2) + "::float8, " + at(3) + "::float8, " + at(4) +
                 "::int, null, " + at(5) + "::float8, " + at(6) + "::float8, null, " + at(7) +
                 "::boolean";
        });
    PQclear(PQprepare(pg, "items", itemSql.c_str(), 2 + 7 * kLines, nullptr));
  }
  ~Fixture() {
    PQfinish(pg);
    if (member) PQfinish(member);
  }

  // A connection acting as the signed-in member, as the backend's workers run a request, and the
  // procedure's arguments as the service sends them.
  PGconn* memberConnection() {
    if (member) return member;
    member = bench::connectAs(env, userId);
    base::Json lines = base::Json::array();
    for (const auto& l : items) {
      base::Json line{{"description", l.description},
                      {"quantity", l.quantity.toJson()},
                      {"unit_price", l.unitPrice.toJson()},
                      {"part_id", nullptr}};
      if (l.listPrice) line["list_price"] = l.listPrice->toJson();
      if (l.discountPercent) line["discount_percent"] = l.discountPercent->toJson();
      if (l.isOptional) line["is_optional"] = true;
      lines.push_back(std::move(line));
    }
    itemsJson = lines.dump();
    estimateJson = base::Json{{"organization_id", org}, {"client_id", std::stoll(client)},
                              {"amount", 1000},         {"notes", "bench"},
                              {"deposit_type", "none"}, {"valid_until", "2026-12-31"}}
                       .dump();
    return member;
  }

  backend::testing::BackendEnv env;
  std::vector<app::DocumentLineInput> items;
  std::string org, client, userId, estimateJson, itemsJson;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawTransaction(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    check(PQexec(f.pg, "begin"), PGRES_COMMAND_OK);
    const char* header[] = {f.org.c_str(), f.client.c_str(), "1000", "bench"};
    PGresult* res = PQexecPrepared(f.pg, "estimate", 4, header, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) check(res, PGRES_TUPLES_OK);
    const std::string id = PQgetvalue(res, 0, 0);
    PQclear(res);
    std::vector<std::string> texts{f.org, id};
    std::vector<bool> isNull{false, false};
    for (int i = 0; i < kLines; ++i) {
      const auto& l = f.items[i];
      texts.insert(texts.end(), {l.description, l.quantity.toString(), l.unitPrice.toString(),
                                 std::to_string(i), l.listPrice ? l.listPrice->toString() : "",
                                 l.discountPercent ? l.discountPercent->toString() : "",
                                 l.isOptional ? "true" : "false"});
      isNull.insert(isNull.end(),
                    {false, false, false, false, !l.listPrice, !l.discountPercent, false});
    }
    std::vector<const char*> values;
    for (std::size_t i = 0; i < texts.size(); ++i)
      values.push_back(isNull[i] ? nullptr : texts[i].c_str());
    check(PQexecPrepared(f.pg, "items", static_cast<int>(values.size()), values.data(), nullptr,
                         nullptr, 0),
          PGRES_COMMAND_OK);
    check(PQexec(f.pg, "commit"), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawTransaction)->Unit(benchmark::kMillisecond);

void BM_SaveEstimate(benchmark::State& state) {
  auto& f = fixture();
  app::CreateEstimateOptions options;
  options.ensurePhotoJob = false;
  options.validUntil = base::DateTime::local(2026, 12, 31);
  const std::int64_t client = std::stoll(f.client);
  for (auto _ : state) {
    const auto saved =
        wait(app::EstimateService::instance().createEstimate(client, f.items, "bench", options));
    benchmark::DoNotOptimize(saved.id());
  }
}
BENCHMARK(BM_SaveEstimate)->Unit(benchmark::kMillisecond);

// The phases of a service save: the procedure's call over the REST interface, the re-read of the
// row, and a call that does nothing, for the REST layer's own cost.
void BM_SaveCallOverRest(benchmark::State& state) {
  auto& f = fixture();
  f.memberConnection();
  const base::Json params{{"p_estimate", base::Json::parse(f.estimateJson)},
                          {"p_items", base::Json::parse(f.itemsJson)},
                          {"p_estimate_id", nullptr},
                          {"p_year", 2026}};
  for (auto _ : state) {
    const auto saved = wait(app::SupaLoom::client()->rpc("save_estimate", params));
    benchmark::DoNotOptimize(saved.size());
  }
}
BENCHMARK(BM_SaveCallOverRest)->Unit(benchmark::kMillisecond);

void BM_RereadOverRest(benchmark::State& state) {
  auto& f = fixture();
  f.memberConnection();
  const base::Json params{{"p_estimate", base::Json::parse(f.estimateJson)},
                          {"p_items", base::Json::array()}};
  const std::int64_t id =
      wait(app::SupaLoom::client()->rpc("save_estimate", params)).at("id").get<std::int64_t>();
  for (auto _ : state) {
    const auto row = wait(app::EstimateService::instance().getEstimate(id));
    benchmark::DoNotOptimize(row.has_value());
  }
}
BENCHMARK(BM_RereadOverRest)->Unit(benchmark::kMillisecond);

void BM_EmptyCallOverRest(benchmark::State& state) {
  fixture();
  const base::Json params{{"p_year", 2026}, {"p_sequence", 1}};
  for (auto _ : state) {
    const auto number = wait(app::SupaLoom::client()->rpc("estimate_number", params));
    benchmark::DoNotOptimize(number.size());
  }
}
BENCHMARK(BM_EmptyCallOverRest)->Unit(benchmark::kMillisecond);

// The procedure alone, without the REST layer: its own cost over the raw writes.
void BM_ProcedureOverLibpq(benchmark::State& state) {
  auto& f = fixture();
  PGconn* member = f.memberConnection();
  for (auto _ : state) {
    const char* params[] = {f.estimateJson.c_str(), f.itemsJson.c_str()};
    check(PQexecParams(member, "select public.save_estimate($1::jsonb, $2::jsonb, null, 2026)", 2,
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
                             {bench::forInformation("BM_SaveEstimate", "BM_RawTransaction",
                                                    "a REST call, its JSON body and the re-read "
                                                    "against raw libpq writes"),
                              {"BM_ProcedureOverLibpq", "BM_RawTransaction", 2.0}},
                             5);
}
