// Receiving a 200-line purchase order: the receive_purchase_order procedure, acting as the owner
// under the row policies, against raw libpq writing the same rows in one transaction of set-wise
// statements (the order marked received; the lines' stock, purchase history, moves and cost
// layers; the parts' totals and average costs), in one run (goal: at most 2 times). Receiving
// through the service (the status set to "received" over the REST interface) is measured too.
// Every round receives a new order, written while the clock is stopped: an order posts once.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/services/purchasing/purchase_order_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kLines = 200;
// Every receipt leaves each of its side's parts one more open cost layer, which every later
// receipt's rolled cost reads: both sides make the same number of receipts, so that neither is
// measured on heavier parts than the other.
constexpr int kReceipts = 10;

// The order's catalog lines, read as the procedure reads them. Read once: the row policy's
// check is a function call a row, and new rows have no planner figures yet.
constexpr const char* kLinesOfOrder =
    "with l as materialized (select i.id as item, i.part_id as part, "
    "round(coalesce(i.quantity, 1)::numeric) as qty, coalesce(i.unit_price, 0)::numeric as cost "
    "from public.purchase_order_items i "
    "where i.purchase_order_id = $2::bigint and i.part_id is not null "
    "and coalesce(i.quantity, 1) > 0) ";

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "po-receive-bench", "Bench Purchasing")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    warehouse = bench::scalar(pg, "insert into public.storage_locations (organization_id, name, "
                                  "location_type) values (" + org + ", 'Warehouse', "
                                  "'warehouse') returning id::text");
    supplier = bench::scalar(pg, "insert into public.supplier (organization_id, supplier_name) "
                                 "values (" + org + ", 'Bench Supply') returning id::text");
    // Two sets of parts, one per way of writing, each with its stock row.
    for (auto* items : {&procedureItems, &rawItems}) {
      *items = bench::scalar(
          pg, "with p as (insert into public.parts (organization_id, part_number, cost, quantity) "
              "select " + org + ", 'B-' || gen_random_uuid(), 5, 0 from generate_series(1, " +
              std::to_string(kLines) + ") returning id), s as (insert into "
              "public.part_locations (organization_id, part_id, location_name, quantity) "
              "select " + org + ", id, 'Warehouse', 0 from p) select jsonb_agg(jsonb_build_"
              "object('description', 'Line ' || n, 'quantity', 1 + n % 3, 'unit_price', "
              "10.25 + n % 7, 'part_id', id) order by n)::text from (select id, row_number() "
              "over (order by id) as n from p) x");
    }
    bench::check(PQprepare(member, "order",
                           "select (public.create_purchase_order($1::uuid, $2::bigint, "
                           "$3::jsonb) ->> 'id')",
                           3, nullptr),
                 PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "receive", "select public.receive_purchase_order($1::bigint)",
                           1, nullptr),
                 PGRES_COMMAND_OK);
    // The same rows as the procedure writes, a statement per step.
    bench::check(PQprepare(member, "mark",
                           "update public.purchase_orders set status = 'received', received_at "
                           "= now(), updated_at = now() where id = $1::bigint",
                           1, nullptr),
                 PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "stock",
                           (std::string(kLinesOfOrder) +
                            "update public.part_locations s set quantity = s.quantity + l.qty, "
                            "updated_at = now() from l where s.organization_id = $1::uuid and "
                            "s.part_id = l.part and s.location_name = 'Warehouse'")
                               .c_str(),
                           2, nullptr),
                 PGRES_COMMAND_OK);
    // Answers the layers' and their moves' ids, for the moves to point back at their layers.
    bench::check(
        PQprepare(member, "history_moves_layers",
                  (std::string(kLinesOfOrder) +
                   ", h as (insert into public.purchase_history (organization_id, part_id, "
                   "supplier_id, purchase_price, purchase_qty, purchase_unit, price_per, "
                   "unit_cost, purchase_date, notes, user_id, purchase_order_id, "
                   "purchase_order_item_id) select $1::uuid, part, $4::bigint, cost * qty, qty, "
                   "'ea', cost, cost, now(), 'PO #' || $2::bigint || ' received', auth.uid(), "
                   "$2::bigint, item from l returning id, purchase_order_item_id), "
                   "m as (insert into public.inventory_moves (organization_id, part_id, "
                   "move_type, to_location_id, quantity, notes, created_by, unit_cost, "
                   "extended_cost, purchase_order_id, purchase_history_id) select $1::uuid, "
                   "l.part, 'receive', $3::bigint, l.qty, 'PO #' || $2::bigint || ' received', "
                   "auth.uid(), l.cost, l.cost * l.qty, $2::bigint, h.id from l join h on "
                   "h.purchase_order_item_id = l.item returning id, part_id, quantity, "
                   "unit_cost, purchase_history_id), "
                   "c as (insert into public.inventory_cost_layers (organization_id, part_id, "
                   "received_at, unit_cost, qty_received, qty_remaining, source_type, "
                   "purchase_order_id, purchase_order_item_id, purchase_history_id, "
                   "inventory_move_id, notes, created_by) select $1::uuid, m.part_id, "
                   "clock_timestamp(), m.unit_cost, m.quantity, m.quantity, 'po_receive', "
                   "$2::bigint, h.purchase_order_item_id, m.purchase_history_id, m.id, "
                   "'PO #' || $2::bigint || ' received', auth.uid() from m join h on h.id = "
                   "m.purchase_history_id returning id, inventory_move_id) "
                   "select array_agg(id)::text, array_agg(inventory_move_id)::text from c")
                      .c_str(),
                  4, nullptr),
        PGRES_COMMAND_OK);
    bench::check(PQprepare(member, "move_layers",
                           "update public.inventory_moves m set cost_layer_id = x.layer from "
                           "unnest($1::bigint[], $2::bigint[]) as x(layer, move) where m.id = "
                           "x.move",
                           2, nullptr),
                 PGRES_COMMAND_OK);
    // The parts' totals and rolled costs, looked up a line at a time through the indexes.
    bench::check(
        PQprepare(member, "parts",
                  (std::string(kLinesOfOrder) +
                   "update public.parts p set quantity = q.quantity, cost = coalesce(c.cost, "
                   "p.cost), last_purchase_cost = l.cost, last_purchase_at = now(), updated_at "
                   "= now() from l cross join lateral (select coalesce(sum(s.quantity), 0) as "
                   "quantity from public.part_locations s where s.organization_id = $1::uuid "
                   "and s.part_id = l.part) q cross join lateral (select sum(c.qty_remaining * "
                   "c.unit_cost) / nullif(sum(c.qty_remaining), 0) as cost from "
                   "public.inventory_cost_layers c where c.organization_id = $1::uuid and "
                   "c.part_id = l.part and c.qty_remaining > 0) c where p.organization_id = "
                   "$1::uuid and p.id = l.part")
                      .c_str(),
                  2, nullptr),
        PGRES_COMMAND_OK);
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  // A new draft of the 200 lines, as the owner.
  std::string newOrder(const std::string& items) {
    const char* params[] = {owner.organizationId.c_str(), supplier.c_str(), items.c_str()};
    PGresult* res = PQexecPrepared(member, "order", 3, params, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) bench::check(res, PGRES_TUPLES_OK);
    std::string id = PQgetvalue(res, 0, 0);
    PQclear(res);
    return id;
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string warehouse, supplier;
  std::string procedureItems, rawItems;  // create_purchase_order's lines, as JSON
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawTransaction(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string order = f.newOrder(f.rawItems);
    state.ResumeTiming();
    const char* params[] = {f.owner.organizationId.c_str(), order.c_str(), f.warehouse.c_str(),
                            f.supplier.c_str()};
    bench::check(PQexec(f.member, "begin"), PGRES_COMMAND_OK);
    bench::check(PQexecPrepared(f.member, "mark", 1, params + 1, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    bench::check(PQexecPrepared(f.member, "stock", 2, params, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    PGresult* layers =
        PQexecPrepared(f.member, "history_moves_layers", 4, params, nullptr, nullptr, 0);
    if (PQresultStatus(layers) != PGRES_TUPLES_OK) bench::check(layers, PGRES_TUPLES_OK);
    const char* pairs[] = {PQgetvalue(layers, 0, 0), PQgetvalue(layers, 0, 1)};
    bench::check(PQexecPrepared(f.member, "move_layers", 2, pairs, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    PQclear(layers);
    bench::check(PQexecPrepared(f.member, "parts", 2, params, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    bench::check(PQexec(f.member, "commit"), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawTransaction)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

void BM_ReceiveProcedure(benchmark::State& state) {
  auto& f = fixture();
  const std::string posted = "\"posted\": " + std::to_string(kLines);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string order = f.newOrder(f.procedureItems);
    state.ResumeTiming();
    const char* params[] = {order.c_str()};
    PGresult* res = PQexecPrepared(f.member, "receive", 1, params, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) bench::check(res, PGRES_TUPLES_OK);
    if (!std::strstr(PQgetvalue(res, 0, 0), posted.c_str()))
      state.SkipWithError(PQgetvalue(res, 0, 0));
    PQclear(res);
  }
}
BENCHMARK(BM_ReceiveProcedure)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

void BM_ReceivedThroughTheService(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const auto order = std::stoll(f.newOrder(f.procedureItems));
    state.ResumeTiming();
    const auto notPosted = bench::wait(
        app::PurchaseOrderService::instance().updatePurchaseOrderStatus(order, "received"));
    if (!notPosted.empty()) state.SkipWithError(notPosted.front().c_str());
  }
}
BENCHMARK(BM_ReceivedThroughTheService)->Unit(benchmark::kMillisecond)->Iterations(kReceipts);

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
                              {named("BM_ReceivedThroughTheService"), named("BM_RawTransaction"),
                               2.0}},
                             3);
}
