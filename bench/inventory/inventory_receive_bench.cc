// Receiving a 200-line order: every line through the receive_inventory procedure in one
// statement and one transaction, acting as the owner under the row policies, against raw libpq
// writing the same stock, move and layer rows (with the parts' totals and average costs) in one
// transaction of set-wise statements, in one run (goal: at most 2 times). The 200 receipts made
// one by one through the service, a request each, are measured too (for information), to show
// what a caller that posts a whole order in one procedure saves.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/services/inventory/inventory_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kLines = 200;
// Every receipt leaves each of its side's parts one more open cost layer, which every later
// receipt's rolled cost reads: both sides make the same number of receipts, so that neither is
// measured on heavier parts than the other.
constexpr int kReceipts = 10;

using bench::arrayOf;
using bench::scalar;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "receive-bench", "Bench Stock")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    warehouse = scalar(pg, "insert into public.storage_locations (organization_id, name, "
                           "location_type) values (" + org + ", 'Warehouse', 'warehouse') "
                           "returning id::text");
    // Two sets of parts, one per way of writing, each with its stock row.
    for (auto* parts : {&procedureParts, &rawParts}) {
      const std::string ids = scalar(
          pg, "with p as (insert into public.parts (organization_id, part_number, cost, quantity) "
              "select " + org + ", 'B-' || gen_random_uuid(), 5, 0 from generate_series(1, " +
              std::to_string(kLines) + ") returning id) select string_agg(id::text, ',' order "
              "by id) from p");
      std::size_t start = 0;
      while (start < ids.size()) {
        const auto comma = ids.find(',', start);
        parts->push_back(ids.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    for (int i = 0; i < kLines; ++i) {
      quantities.push_back(std::to_string(1 + i % 3));
      costs.push_back(std::to_string(10 + i % 7) + ".25");
    }
    bench::check(PQexec(pg, ("insert into public.part_locations (organization_id, part_id, "
                             "location_name, quantity) select " + org +
                             ", unnest('" + arrayOf(rawParts) + "'::bigint[]), 'Warehouse', 0")
                                .c_str()),
                 PGRES_COMMAND_OK);
    bench::check(PQprepare(
        member, "receive",
        "select count(public.receive_inventory($1::uuid, $2::bigint, l.part, l.qty, l.cost, "
        "'po_receive', p_notes => 'PO-1')) from unnest($3::bigint[], $4::numeric[], "
        "$5::numeric[]) as l(part, qty, cost)",
        5, nullptr), PGRES_COMMAND_OK);
    // The same rows as the procedure writes for each line, a statement per table.
    const char* lines =
        "with l as (select l.*, $2::bigint as location_id from unnest($3::bigint[], "
        "$4::numeric[], $5::numeric[]) as l(part, qty, cost)) ";
    bench::check(PQprepare(member, "stock",
                      (std::string(lines) +
                       "update public.part_locations s set quantity = s.quantity + l.qty, "
                       "updated_at = now() from l where s.organization_id = $1::uuid and "
                       "s.part_id = l.part and s.location_name = 'Warehouse'")
                          .c_str(),
                      5, nullptr), PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "history",
                      (std::string(lines) +
                       "insert into public.purchase_history (organization_id, part_id, "
                       "purchase_price, purchase_qty, purchase_unit, price_per, unit_cost, "
                       "purchase_date, notes, user_id) select $1::uuid, part, cost * qty, qty, "
                       "'ea', cost, cost, now(), 'PO-1', auth.uid() from l")
                          .c_str(),
                      5, nullptr), PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "moves_layers",
                      (std::string(lines) +
                       ", m as (insert into public.inventory_moves (organization_id, part_id, "
                       "move_type, to_location_id, quantity, notes, created_by, unit_cost, "
                       "extended_cost) select $1::uuid, part, 'receive', location_id, qty, 'PO-1', "
                       "auth.uid(), cost, cost * qty from l returning id, part_id, quantity, "
                       "unit_cost) "
                       "insert into public.inventory_cost_layers (organization_id, part_id, "
                       "unit_cost, qty_received, qty_remaining, source_type, inventory_move_id, "
                       "notes, created_by) select $1::uuid, part_id, unit_cost, quantity, "
                       "quantity, 'po_receive', id, 'PO-1', auth.uid() from m")
                          .c_str(),
                      5, nullptr), PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "move_layers",
                      "update public.inventory_moves m set cost_layer_id = c.id from "
                      "public.inventory_cost_layers c where c.inventory_move_id = m.id and "
                      "m.organization_id = $1::uuid and m.cost_layer_id is null",
                      1, nullptr), PGRES_COMMAND_OK);
    bench::check(PQprepare(
        member, "parts",
        "update public.parts p set quantity = (select sum(s.quantity) from public.part_locations s "
        "where s.organization_id = $1::uuid and s.part_id = p.id), cost = coalesce((select "
        "sum(c.qty_remaining * c.unit_cost) / nullif(sum(c.qty_remaining), 0) from "
        "public.inventory_cost_layers c where c.organization_id = $1::uuid and c.part_id = p.id "
        "and c.qty_remaining > 0), p.cost), last_purchase_cost = l.cost, last_purchase_at = now(), "
        "updated_at = now() from unnest($2::bigint[], $3::numeric[]) as l(part, cost) where "
        "p.organization_id = $1::uuid and p.id = l.part",
        3, nullptr), PGRES_COMMAND_OK);
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string warehouse;
  std::vector<std::string> procedureParts, rawParts, quantities, costs;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawTransaction(benchmark::State& state) {
  auto& f = fixture();
  const std::string parts = arrayOf(f.rawParts), qty = arrayOf(f.quantities),
                    cost = arrayOf(f.costs);
  const char* params[] = {f.owner.organizationId.c_str(), f.warehouse.c_str(), parts.c_str(),
                          qty.c_str(), cost.c_str()};
  for (auto _ : state) {
    bench::check(PQexec(f.member, "begin"), PGRES_COMMAND_OK);
    for (const char* statement : {"stock", "history", "moves_layers"})
      bench::check(PQexecPrepared(f.member, statement, 5, params, nullptr, nullptr, 0),
                   PGRES_COMMAND_OK);
    bench::check(PQexecPrepared(f.member, "move_layers", 1, params, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    const char* partParams[] = {params[0], parts.c_str(), cost.c_str()};
    bench::check(PQexecPrepared(f.member, "parts", 3, partParams, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    bench::check(PQexec(f.member, "commit"), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawTransaction)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

void BM_ReceiveProcedure(benchmark::State& state) {
  auto& f = fixture();
  const std::string parts = arrayOf(f.procedureParts), qty = arrayOf(f.quantities),
                    cost = arrayOf(f.costs);
  const char* params[] = {f.owner.organizationId.c_str(), f.warehouse.c_str(), parts.c_str(),
                          qty.c_str(), cost.c_str()};
  for (auto _ : state)
    bench::check(PQexecPrepared(f.member, "receive", 5, params, nullptr, nullptr, 0),
                 PGRES_TUPLES_OK);
}
BENCHMARK(BM_ReceiveProcedure)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

void BM_ReceiptsThroughTheService(benchmark::State& state) {
  auto& f = fixture();
  const auto location = std::stoll(f.warehouse);
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      const auto refusal = bench::wait(app::InventoryService::instance().receiveInventory(
          location, std::stoll(f.procedureParts[i]), 1 + i % 3,
          {.notes = "PO-1", .sourceType = "po_receive", .unitCost = 10.25 + i % 7}));
      if (refusal) state.SkipWithError(refusal->c_str());
    }
  }
}
BENCHMARK(BM_ReceiptsThroughTheService)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

std::string named(const std::string& benchmark) {
  return bench::withIterations(benchmark, kReceipts);
}

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport({},
                             {{named("BM_ReceiveProcedure"), named("BM_RawTransaction"), 2.0},
                              bench::forInformation(
                                  named("BM_ReceiptsThroughTheService"), named("BM_RawTransaction"),
                                  "200 receipts, a request each, against the order's one "
                                  "transaction: what posting it in one procedure saves")},
                             3);
}
