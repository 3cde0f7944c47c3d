// The stock reports over an organization of 1,000 parts on the local backend, acting as its owner
// under the row policies. Availability over the 500 highest part numbers with 5,000 demand and
// order lines against one raw libpq statement that works out the same sums (goal: at most 2
// times); the valuation of the 1,000 parts with 5,000 open cost layers against a raw libpq read of
// those parts and layers (for information: REST against local). Needs the local backend's
// BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/inventory/inventory_costing_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// The size of the whole organization: the raw valuation read is limited to this number of parts
// and must return exactly as many.
constexpr int kParts = 1'000;
// The part numbers are padded to five digits, so their text order is their numeric order and the
// highest 500 are P-00501 to P-01000. Both the statement and the service must return exactly this
// many lines, or their benchmark is reported as an error.
constexpr int kReportedParts = 500;
// Five layers a part: 7919 shares no factor with 1,000, so each run of 1,000 consecutive layers
// lands on every part once.
constexpr int kLayers = 5'000;
// As many lines as there are parts, so each source gives every part exactly one line. The fifth
// source is the purchase order lines, which add to what is available where the other four take
// from it. Changing this or kParts changes how evenly the lines fall on the parts.
constexpr int kDemandLinesPerSource = 1'000;  // five sources

// Holds the seeded organization, a connection for seeding it, a second one that reads as its
// owner, and the SQL texts of the raw side. The texts are built once here, so the timed loops
// don't pay for joining strings.
struct Fixture {
  // The sign-in comes first because every insert below names its organization, and the member
  // connection needs its user id.
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "stock-reports-bench", "Bench Stock Reports")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string lines = std::to_string(kDemandLinesPerSource);
    // Part i of every source is a part of the organization picked by spreading i over them.
    const std::string anyPart = "(select id from public.parts where organization_id = " + org +
                                " order by id offset (i * 7919) % " + std::to_string(kParts) +
                                " limit 1)";
    // The order matters: lines find their parent row by its offset in the organization, so jobs,
    // estimates, bills and orders go in before their lines. Each offset is taken modulo the number
    // of parents, so it hits an existing row: 1,000 job lines over 200 jobs make five a job.
    // Statuses cycle with i so that some rows count and others must be filtered out: the 2nd job
    // is Done without a planning status and adds nothing, while the 6th is Done but at_risk and
    // still counts as build demand.
    for (const std::string& statement : {
             "insert into public.parts (organization_id, part_number, description, quantity, "
             "cost, safety_stock) select " +
                 org +
                 ", 'P-' || lpad(i::text, 5, '0'), 'Part ' || "
                 "i, i % 40, 2.5 + i % 9, i % 4 from generate_series(1, " +
                 std::to_string(kParts) + ") i",
             "insert into public.inventory_cost_layers (organization_id, part_id, unit_cost, "
             "qty_received, qty_remaining, source_type) select " +
                 org + ", " + anyPart +
                 ", 1.25 + i % 13, 10, 1 + i % 10, 'po_receive' from generate_series(1, " +
                 std::to_string(kLayers) + ") i",
             "insert into public.jobs (organization_id, job_id, title, status, planning_status) "
             "select " +
                 org +
                 ", 'J-' || i, 'Job', (array['Scheduled','In Progress','Done',"
                 "'Planned'])[1 + i % 4], (array['at_risk','waiting_parts',null])[1 + i % 3] from "
                 "generate_series(1, 200) i",
             "insert into public.job_parts (organization_id, job_id, part_id, quantity) select " +
                 org + ", (select id from public.jobs where organization_id = " + org +
                 " order by id offset i % 200 limit 1), " + anyPart +
                 ", 1 + i % 3 from generate_series(1, " + lines + ") i",
             "insert into public.estimates (organization_id, amount, estimate_number, status) "
             "select " +
                 org +
                 ", 0, 'E-' || i, (array['draft','sent','accepted'])[1 + i % 3] "
                 "from generate_series(1, 100) i",
             "insert into public.estimate_items (organization_id, estimate_id, description, "
             "part_id, quantity, unit_price) select " +
                 org +
                 ", (select id from "
                 "public.estimates where organization_id = " +
                 org +
                 " order by id offset i % 100 "
                 "limit 1), 'Line', " +
                 anyPart + ", 1 + i % 5, 0 from generate_series(1, " + lines + ") i",
             "insert into public.bom_records (organization_id, name, bom_type) select " + org +
                 ", 'Bill ' || i, (array['manufacturing','engineering'])[1 + i % 2] from "
                 "generate_series(1, 50) i",
             "insert into public.bom_record_items (organization_id, bom_record_id, part_id, "
             "quantity) select " +
                 org +
                 ", (select id from public.bom_records where "
                 "organization_id = " +
                 org + " order by id offset i % 50 limit 1), " + anyPart +
                 ", 1 + i % 2 from generate_series(1, " + lines + ") i",
             "insert into public.assembly_boms (organization_id, name) values (" + org +
                 ", 'Body')",
             "insert into public.build_orders (organization_id, bom_id, order_number, status) "
             "select " +
                 org + ", (select id from public.assembly_boms where organization_id = " + org +
                 " limit 1), 'B-' || i, (array['planned','in_progress','complete'])[1 + i % 3] "
                 "from generate_series(1, 50) i",
             "insert into public.build_order_materials (organization_id, build_order_id, "
             "part_id, required_qty, picked_qty, status) select " +
                 org +
                 ", (select id from "
                 "public.build_orders where organization_id = " +
                 org +
                 " order by id offset i % 50 "
                 "limit 1), " +
                 anyPart +
                 ", 4, i % 3, (array['pending','picked'])[1 + i % 2] from "
                 "generate_series(1, " +
                 lines + ") i",
             "insert into public.purchase_orders (organization_id, po_number, status) select " +
                 org +
                 ", 'PO-' || i, (array['sent','confirmed','draft','partially_received'])"
                 "[1 + i % 4] from generate_series(1, 100) i",
             "insert into public.purchase_order_items (organization_id, purchase_order_id, "
             "description, part_id, quantity, qty_received, uom_factor) select " +
                 org + ", (select id from public.purchase_orders where organization_id = " + org +
                 " order by id offset i % 100 limit 1), 'Line', " + anyPart +
                 ", 10, i % 4, (array[1, 12, null])[1 + i % 3] from generate_series(1, " + lines +
                 ") i",
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    // Gives the planner statistics on the rows just inserted. Without them its plans could rest on
    // outdated row counts and change between rounds once the server gathers statistics by itself.
    bench::check(PQexec(pg, "analyze"), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);

    // Also written straight after "l." in the joins below, where it reads as l.organization_id, so
    // it must keep starting with the bare column name.
    const std::string in = "organization_id = " + org;
    availabilityStatement =
        "with p as (select id, part_number, mfg_part_number, description, quantity, "
        "safety_stock from public.parts where " +
        in +
        " order by part_number desc nulls last "
        "limit " +
        std::to_string(kReportedParts) +
        "), "
        "d as (select l.part_id, case when j.status in ('Planned','In Progress','Scheduled') "
        "then 's' else 'b' end as kind, coalesce(l.quantity, 0) as q from public.job_parts l "
        "join public.jobs j on j.id = l.job_id where l." +
        in +
        " and (j.status in ('Planned',"
        "'In Progress','Scheduled') or j.planning_status in ('unknown','waiting_parts',"
        "'at_risk')) "
        "union all select l.part_id, 'q', coalesce(l.quantity, 0) from public.estimate_items l "
        "join public.estimates e on e.id = l.estimate_id where l." +
        in +
        " and e.status in ('draft','sent') "
        "union all select l.part_id, 'b', coalesce(l.quantity, 0) from public.bom_record_items "
        "l join public.bom_records r on r.id = l.bom_record_id where l." +
        in +
        " and r.bom_type = 'manufacturing' "
        "union all select l.part_id, 'b', coalesce(l.required_qty, 0) - coalesce(l.picked_qty, "
        "0) from public.build_order_materials l join public.build_orders o on o.id = "
        "l.build_order_id where l." +
        in +
        " and o.status in ('planned','in_progress','draft') "
        "and l.status is distinct from 'picked' and coalesce(l.required_qty, 0) - "
        "coalesce(l.picked_qty, 0) > 0 "
        "union all select l.part_id, 'o', (coalesce(l.quantity, 0) - coalesce(l.qty_received, "
        "0)) * coalesce(l.uom_factor, 1) from public.purchase_order_items l join "
        "public.purchase_orders o on o.id = l.purchase_order_id where l." +
        in +
        " and o.status in ('sent','confirmed','partially_received') and (coalesce(l.quantity, "
        "0) - coalesce(l.qty_received, 0)) * coalesce(l.uom_factor, 1) > 0), "
        "s as (select part_id, sum(q) filter (where kind = 'o') as on_order, sum(q) filter "
        "(where kind = 'b') as build, sum(q) filter (where kind = 's') as service, sum(q) "
        "filter (where kind = 'q') as quoted from d group by part_id) "
        "select p.id, coalesce(p.part_number, p.mfg_part_number, '#' || p.id) as label, "
        "p.description, coalesce(p.quantity, 0) as on_hand, coalesce(s.on_order, 0) as "
        "on_order, coalesce(p.safety_stock, 0) as safety, coalesce(s.build, 0) as build, "
        "coalesce(s.service, 0) as service, coalesce(s.quoted, 0) as quoted, "
        "coalesce(p.quantity, 0) + coalesce(s.on_order, 0) - coalesce(s.build, 0) - "
        "coalesce(s.service, 0) - coalesce(s.quoted, 0) - coalesce(p.safety_stock, 0) as "
        "available from p left join s on s.part_id = p.id order by available";
    partsRead =
        "select id, part_number, mfg_part_number, description, quantity, cost from "
        "public.parts where " +
        in + " order by part_number desc nulls last limit " + std::to_string(kParts);
    // Every seeded layer has 1 to 10 left, so the filter on open layers keeps all 5,000 and the
    // row count can be checked exactly.
    layersRead =
        "select id, part_id, qty_remaining, unit_cost from "
        "public.inventory_cost_layers where " +
        in + " and qty_remaining > 0";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string availabilityStatement, partsRead, layersRead;
};

// Empty until main fills it; fixture() dereferences it unchecked, so no benchmark may run before
// that.
std::optional<backend::testing::BackendEnv> env;

// Built on the first call and shared by all the benchmarks. Each one calls it ahead of its timed
// loop, which keeps the seeding out of the measurement.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_AvailabilityOneStatement(benchmark::State& state) {
  auto& f = fixture();
  std::size_t read = 0;
  for (auto _ : state)
    read = bench::rowTexts(f.member, f.availabilityStatement, {"label", "available"}).size();
  // A statement that returned too few rows would look fast, so a wrong count becomes an error
  // instead of a time.
  if (read != kReportedParts) state.SkipWithError("the statement missed parts");
}
// The warm-up lets caches and connections settle before timing starts. It also becomes part of the
// benchmark's reported name, which main has to repeat.
BENCHMARK(BM_AvailabilityOneStatement)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// "label · available" of each part, sorted, as both sides work it out.
std::vector<std::string> availableByPart(const std::vector<app::InventoryAvailabilityLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    char available[32];
    // The figures are compared as text, so the format matters: %g writes 108.0 as 108, without
    // trailing zeros. It keeps six significant digits, enough here, as the seeded quantities keep
    // every result between -17 and 159.
    std::snprintf(available, sizeof available, "%g", line.available());
    out.push_back(line.partNumber + " · " + available);
  }
  // The statement orders by the available quantity, which leaves ties in no fixed order. Sorting
  // both sides by text makes the comparison independent of row order, while a part listed twice
  // would still show as a difference.
  std::sort(out.begin(), out.end());
  return out;
}

// Only the service call is timed. The statement runs once more after the loop, and its rows are
// compared with the lines of the last iteration.
void BM_ComputeAvailability(benchmark::State& state) {
  auto& f = fixture();
  std::vector<app::InventoryAvailabilityLine> lines;
  for (auto _ : state)
    lines = bench::wait(app::InventoryAvailabilityService::instance().computeAvailability());
  // The service must reach the same figures as the statement it is measured against.
  auto raw = bench::rowTexts(f.member, f.availabilityStatement, {"label", "available"});
  std::sort(raw.begin(), raw.end());
  if (lines.size() != kReportedParts) state.SkipWithError("the service missed parts");
  if (availableByPart(lines) != raw) state.SkipWithError("the service and the statement differ");
}
BENCHMARK(BM_ComputeAvailability)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// The time is that of both reads, one after the other on the same connection; nothing is
// multiplied or summed on this side.
void BM_ValuationRawRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t parts = 0, layers = 0;
  for (auto _ : state) {
    parts = bench::rowTexts(f.member, f.partsRead, {"part_number", "quantity", "cost"}).size();
    layers =
        bench::rowTexts(f.member, f.layersRead, {"part_id", "qty_remaining", "unit_cost"}).size();
  }
  if (parts != kParts || layers != kLayers) state.SkipWithError("the raw read missed rows");
}
BENCHMARK(BM_ValuationRawRead)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_ComputeValuation(benchmark::State& state) {
  // Called only for its effect: it seeds the organization when this benchmark is the first or only
  // one to run.
  fixture();
  std::size_t read = 0;
  for (auto _ : state)
    read = bench::wait(app::InventoryCostingService::instance().computeValuation()).size();
  // An empty list would come back quickly and pass for a good time.
  if (read == 0) state.SkipWithError("the valuation listed nothing");
}
BENCHMARK(BM_ComputeValuation)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Without a backend the run ends as a success, before any benchmark or the fixture is touched.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // The names must match the reported ones in full, including the suffix that the one-second
  // warm-up adds; changing MinWarmUpTime above means changing them here. Only the availability
  // pair has a limit, 2.0.
  return bench::runAndReport({},
                             {{"BM_ComputeAvailability/min_warmup_time:1.000",
                               "BM_AvailabilityOneStatement/min_warmup_time:1.000", 2.0},
                              bench::forInformation("BM_ComputeValuation/min_warmup_time:1.000",
                                                    "BM_ValuationRawRead/min_warmup_time:1.000",
                                                    "paged REST reads against a raw libpq "
                                                    "read")},
                             5);
}
