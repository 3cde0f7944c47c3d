// Receiving stock a receipt at a time, as the app posts one: 200 receipts, each one call of the
// receive_inventory procedure acting as the owner under the row policies, against raw libpq
// writing the same stock, purchase, move and layer rows (with the part's total and average cost)
// in one transaction of prepared statements sent in one round trip (goal: at most 2 times). An
// order's lines are received together by receive_purchase_order, benched in bench/purchasing.
// The same 200 receipts through the service, a request each, are measured too (for information).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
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

// Every statement takes a receipt's organization, location, part, quantity and unit cost.
const Oid kTypes[] = {2950 /* uuid */, 20 /* bigint */, 20, 1700 /* numeric */, 1700};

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
    // One receipt a call, as the app posts a receipt; an order goes through
    // receive_purchase_order (bench/purchasing).
    bench::check(PQprepare(member, "receive",
                           "select public.receive_inventory($1::uuid, $2::bigint, $3::bigint, "
                           "$4::numeric, $5::numeric, 'po_receive', p_notes => 'PO-1')",
                           5, kTypes), PGRES_COMMAND_OK);
    // The same rows as the procedure writes for a receipt, a statement per table, sent as one
    // transaction in one round trip.
    bench::check(PQprepare(member, "stock",
                           "update public.part_locations s set quantity = s.quantity + "
                           "$4::numeric, updated_at = now() where s.organization_id = $1::uuid "
                           "and s.part_id = $3::bigint and s.location_name = 'Warehouse'",
                           5, kTypes), PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "history",
                           "insert into public.purchase_history (organization_id, part_id, "
                           "purchase_price, purchase_qty, purchase_unit, price_per, unit_cost, "
                           "purchase_date, notes, user_id) select $1::uuid, $3::bigint, "
                           "$5::numeric * $4::numeric, $4::numeric, 'ea', $5::numeric, "
                           "$5::numeric, now(), 'PO-1', auth.uid()",
                           5, kTypes), PGRES_COMMAND_OK);
    // The move and its layer name each other: their ids are drawn first.
    bench::check(PQprepare(member, "move_layer",
                           "with ids as (select nextval('public.inventory_moves_id_seq') as move, "
                           "nextval('public.inventory_cost_layers_id_seq') as layer), "
                           "m as (insert into public.inventory_moves (id, organization_id, "
                           "part_id, move_type, to_location_id, quantity, notes, created_by, "
                           "unit_cost, extended_cost, cost_layer_id) select move, $1::uuid, "
                           "$3::bigint, 'receive', $2::bigint, $4::numeric, 'PO-1', auth.uid(), "
                           "$5::numeric, $5::numeric * $4::numeric, layer from ids) "
                           "insert into public.inventory_cost_layers (id, organization_id, "
                           "part_id, unit_cost, qty_received, qty_remaining, source_type, "
                           "inventory_move_id, notes, created_by) select layer, $1::uuid, "
                           "$3::bigint, $5::numeric, $4::numeric, $4::numeric, 'po_receive', "
                           "move, 'PO-1', auth.uid() from ids",
                           5, kTypes), PGRES_COMMAND_OK);
    bench::check(PQprepare(
        member, "parts",
        "update public.parts p set quantity = (select sum(s.quantity) from public.part_locations s "
        "where s.organization_id = $1::uuid and s.part_id = p.id), cost = coalesce((select "
        "sum(c.qty_remaining * c.unit_cost) / nullif(sum(c.qty_remaining), 0) from "
        "public.inventory_cost_layers c where c.organization_id = $1::uuid and c.part_id = p.id "
        "and c.qty_remaining > 0), p.cost), last_purchase_cost = $5::numeric, last_purchase_at = "
        "now(), updated_at = now() where p.organization_id = $1::uuid and p.id = $3::bigint",
        5, kTypes), PGRES_COMMAND_OK);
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

// Prepared statements sent as one transaction in one round trip (a pipeline up to its sync).
void oneTransaction(PGconn* c, const std::vector<const char*>& statements,
                    const char* const* params) {
  PQenterPipelineMode(c);
  for (const char* name : statements)
    PQsendQueryPrepared(c, name, 5, params, nullptr, nullptr, 0);
  PQpipelineSync(c);
  for (;;) {
    PGresult* r = PQgetResult(c);
    if (!r) {
      if (PQstatus(c) != CONNECTION_OK) break;
      continue;  // the end of one statement's results
    }
    const auto status = PQresultStatus(r);
    PQclear(r);
    if (status == PGRES_PIPELINE_SYNC) break;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error(PQerrorMessage(c));
  }
  PQexitPipelineMode(c);
}

// Each round: the 200 lines, a receipt each, in a transaction each.
template <typename Receive>
void receiveEachLine(benchmark::State& state, const std::vector<std::string>& parts,
                     Receive receive) {
  auto& f = fixture();
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      const char* params[] = {f.owner.organizationId.c_str(), f.warehouse.c_str(),
                              parts[i].c_str(), f.quantities[i].c_str(), f.costs[i].c_str()};
      receive(f.member, params);
    }
}

void BM_RawTransaction(benchmark::State& state) {
  receiveEachLine(state, fixture().rawParts, [](PGconn* c, const char* const* params) {
    oneTransaction(c, {"stock", "history", "move_layer", "parts"}, params);
  });
}
BENCHMARK(BM_RawTransaction)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

void BM_ReceiveProcedure(benchmark::State& state) {
  receiveEachLine(state, fixture().procedureParts, [](PGconn* c, const char* const* params) {
    bench::check(PQexecPrepared(c, "receive", 5, params, nullptr, nullptr, 0), PGRES_TUPLES_OK);
  });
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
                                  "200 receipts through the service, a request each, against "
                                  "the same receipts sent bare")},
                             3);
}
