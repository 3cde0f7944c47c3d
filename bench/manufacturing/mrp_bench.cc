// Material planning's regeneration over an organization of 500 parts, 300 open builds with 6,000
// material lines, 2,000 sales-order lines it allocates afresh each run, and 400 open order lines,
// acting as its owner under the row policies, against one raw libpq statement that works out the
// same sums from the allocations as they stand. Needs the local backend's BALTRUNE_* variables;
// without them it says so and exits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/services/inventory/inventory_allocation_service.h"
#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/planning/mrp_planning_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// Seeds one organization on first use, then times the planning service and a hand-written SQL
// statement over the same rows. One connection does the seeding, and a second one, opened for the
// signed-in owner, runs the statement. main has to fill the environment before a benchmark asks
// for the fixture. The regeneration case ends by comparing its shortages with the statement's and
// reports an error if they differ, and two further cases time parts of that work alone.
constexpr int kParts = 500;
constexpr int kBuilds = 300;
constexpr int kMaterialLines = 6'000;
constexpr int kSalesLines = 2'000;
constexpr int kOrderLines = 400;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "mrp-bench", "Bench MRP")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    // A subquery tied to the generated row i. 7919 shares no factor with 500, so 500 consecutive
    // rows reach each part once: i = 1 takes offset 419, i = 2 takes 338. The material lines thus
    // come to 12 per part, while the 400 order lines leave 100 parts with nothing on order.
    const std::string anyPart = "(select id from public.parts where organization_id = " + org +
                                " order by id offset (i * 7919) % " + std::to_string(kParts) +
                                " limit 1)";
    const auto nth = [&](const std::string& table, int count) {
      return "(select id from public." + table + " where organization_id = " + org +
             " order by id offset i % " + std::to_string(count) + " limit 1)";
    };
    for (const std::string& statement : {
             "insert into public.parts (organization_id, part_number, description, quantity) "
             "select " + org + ", 'P-' || lpad(i::text, 5, '0'), 'Part ' || i, i % 60 from "
             "generate_series(1, " + std::to_string(kParts) + ") i",
             "insert into public.assembly_boms (organization_id, name) values (" + org + ", 'Body')",
             "insert into public.build_orders (organization_id, bom_id, order_number, status, "
             "required_date) select " + org + ", (select id from public.assembly_boms where "
             "organization_id = " + org + " limit 1), 'B-' || i, (array['planned','in_progress',"
             "'draft'])[1 + i % 3], current_date + (i % 40) from generate_series(1, " +
                 std::to_string(kBuilds) + ") i",
             "insert into public.build_order_materials (organization_id, build_order_id, part_id, "
             "required_qty, picked_qty, status, order_by_date) select " +
                 org + ", " + nth("build_orders", kBuilds) + ", " + anyPart + ", "
                 "1 + i % 7, i % 3, (array['pending','pending','picked'])[1 + i % 3], "
                 "case when i % 4 = 0 then null else current_date + (i % 30) end from "
                 "generate_series(1, " + std::to_string(kMaterialLines) + ") i",
             "insert into public.sales_orders (organization_id, status) select " + org +
                 ", (array['open','in_production'])[1 + i % 2] from generate_series(1, 200) i",
             "insert into public.sales_order_items (organization_id, sales_order_id, part_id, "
             "quantity, shipped_qty) select " + org + ", " + nth("sales_orders", 200) + ", " +
                 anyPart + ", 2 + i % 5, i % 2 from generate_series(1, " +
                 std::to_string(kSalesLines) + ") i",
             "insert into public.purchase_orders (organization_id, po_number, status) select " +
                 org + ", 'PO-' || i, (array['sent','confirmed','partially_received'])[1 + i % 3] "
                 "from generate_series(1, 80) i",
             "insert into public.purchase_order_items (organization_id, purchase_order_id, "
             "description, part_id, quantity, qty_received, uom_factor) select " + org + ", " +
                 nth("purchase_orders", 80) + ", 'Line', " + anyPart +
                 ", 10, i % 4, (array[1, 12, null])[1 + i % 3] from generate_series(1, " +
                 std::to_string(kOrderLines) + ") i",
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    // Gives the planner statistics for the rows just inserted, so the timings do not rest on plans
    // chosen from outdated estimates.
    bench::check(PQexec(pg, "analyze"), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);

    // Has no table prefix, so it serves alone for the allocations and after "o." in the joins,
    // where the bare column would be ambiguous. In the statement, the full join keeps parts wanted
    // only by builds or only by allocations. With 12 unpicked, 8 allocated, 5 on hand and 4 on
    // order, gross is 12 and 12 - 5 - 4 = 3 are short; with 10 on hand the negative result is
    // raised to 0.
    const std::string in = "organization_id = " + org;
    // Gross: the larger of the unpicked build materials and the open allocations; on hand from
    // the part; on order in stock units; the rest short.
    statement =
        "with m as (select l.part_id, sum(greatest(coalesce(l.required_qty, 0) - "
        "coalesce(l.picked_qty, 0), 0)) as q, min(coalesce(l.order_by_date, o.required_date)) as "
        "need_by from public.build_order_materials l join public.build_orders o on o.id = "
        "l.build_order_id where o." + in + " and o.status in ('planned','in_progress','draft') "
        "and l.status is distinct from 'picked' and l.part_id is not null group by l.part_id), "
        "a as (select part_id, sum(quantity) as q from public.inventory_allocations where " + in +
        " and status = 'open' group by part_id), "
        "oo as (select i.part_id, sum(greatest((coalesce(i.quantity, 0) - "
        "coalesce(i.qty_received, 0)) * coalesce(i.uom_factor, 1), 0)) as q from "
        "public.purchase_order_items i join public.purchase_orders o on o.id = "
        "i.purchase_order_id where o." + in + " and o.status in ('sent','confirmed',"
        "'partially_received') and i.part_id is not null group by i.part_id), "
        "g as (select coalesce(m.part_id, a.part_id) as part_id, greatest(coalesce(m.q, 0), "
        "coalesce(a.q, 0)) as gross, m.need_by from m full join a on a.part_id = m.part_id) "
        "select '#' || p.id as label, g.gross, coalesce(p.quantity, 0) as on_hand, "
        "coalesce(oo.q, 0) as on_order, greatest(g.gross - coalesce(p.quantity, 0) - "
        "coalesce(oo.q, 0), 0) as net_short, g.need_by from g join public.parts p on p.id = "
        "g.part_id left join oo on oo.part_id = g.part_id where g.gross > 0 order by net_short desc";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string statement;
};

std::optional<backend::testing::BackendEnv> env;

// Built on the first call and then shared, so seeding happens once per process. Benchmarks call it
// ahead of their timed loop, which keeps that cost out of the figures.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_MrpOneStatement(benchmark::State& state) {
  auto& f = fixture();
  std::size_t read = 0;
  for (auto _ : state) read = bench::rowTexts(f.member, f.statement, {"label", "net_short"}).size();
  // An empty result would be quick but meaningless, so it is reported as an error and not as a
  // time.
  if (read == 0) state.SkipWithError("the statement found no demand");
}
// The warm-up setting becomes part of the registered name, as "/min_warmup_time:1.000", and main
// has to spell it the same way.
BENCHMARK(BM_MrpOneStatement)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_RegenerateMrp(benchmark::State& state) {
  auto& f = fixture();
  std::vector<app::MrpRequirementLine> lines;
  for (auto _ : state) lines = bench::wait(app::MrpPlanningService::instance().regenerateMrp());
  // The service must reach the statement's figures (its allocations just made).
  std::vector<std::string> ours, raw = bench::rowTexts(f.member, f.statement, {"label", "net_short"});
  for (const auto& l : lines) {
    // Matches the statement's own "gross > 0" condition.
    if (!(l.gross > 0)) continue;
    char net[32];
    // %g writes 3.0 as "3" but turns to exponent form from 1,000,000 up, which would no longer
    // match plain digits. The seeded material need stays far below that, at 12 lines of at most 7
    // per part.
    std::snprintf(net, sizeof net, "%g", l.netShort);
    ours.push_back(l.partNumber + " · " + net);
  }
  // The statement orders by shortage alone and leaves ties in no fixed order, so both lists are
  // sorted first. Repeated entries stay, so a doubled line also counts as a difference.
  std::sort(ours.begin(), ours.end());
  std::sort(raw.begin(), raw.end());
  if (ours != raw) state.SkipWithError("the service and the statement differ");
}
BENCHMARK(BM_RegenerateMrp)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Where the regeneration's time goes: its allocation refresh and the availability report it reads.
void BM_AllocationRefresh(benchmark::State& state) {
  // Called for its effects, the sign-in and the seeded rows, which a run filtered to this case
  // alone would otherwise lack.
  fixture();
  auto& allocations = app::InventoryAllocationService::instance();
  for (auto _ : state) {
    bench::wait(allocations.syncFromOpenSalesOrders());
    bench::wait(allocations.syncFromOpenJobs());
  }
}
BENCHMARK(BM_AllocationRefresh)->Unit(benchmark::kMillisecond);

void BM_AvailabilityRead(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::InventoryAvailabilityService::instance().computeAvailability()));
}
BENCHMARK(BM_AvailabilityRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({},
                             {bench::forInformation("BM_RegenerateMrp/min_warmup_time:1.000",
                                                    "BM_MrpOneStatement/min_warmup_time:1.000",
                                                    "rebuilds the allocations every run, which "
                                                    "the statement takes as they stand")},
                             5);
}
