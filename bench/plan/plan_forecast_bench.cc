// The demand forecast's compute over 800 parts, 2,000 build-order materials and 5,000 estimate
// lines against the same reads through raw libpq as the same member. Needs the local backend's
// BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/services/plan/plan_forecast_service.h"
#include "app/services/plan/plan_settings_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// Seeds one organization with parts, suppliers, a bill of materials, build orders, estimates and
// purchases, then times the forecast service against a list of plain SQL reads over the same rows.
// The fixture is built on the first call to fixture(), which both benchmarks make before their
// timed loops, so signing in and seeding are not measured and either benchmark can run alone. main
// must set env before that. Seeding goes through one connection and the raw reads through another,
// opened for the signed-in owner.
constexpr int kParts = 800;
constexpr int kBuildOrders = 100;
// 100 orders with 20 materials each make 2,000 material rows.
constexpr int kMaterialsPerOrder = 20;
constexpr int kEstimates = 250;
// 250 estimates with 20 lines each make 5,000 lines.
constexpr int kLinesPerEstimate = 20;

// Seeds in its constructor, in an order that matters: later inserts select from the parts,
// suppliers, orders and estimates written before them, and would add no rows if those were
// missing.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "plan-forecast-bench", "Bench Forecast")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    // A quoted SQL literal with its cast, ready to be pasted into a statement; it is not the bare
    // id.
    org = "'" + owner.organizationId + "'::uuid";
    const std::string n = std::to_string(kParts);
    // Quantities cycle through 0 to 6, so every seventh part has no stock.
    run("insert into public.parts (organization_id, part_number, description, quantity, cost, "
        "is_active) select " +
        org +
        ", 'P-' || lpad(g::text, 4, '0'), 'Part ' || g, g % 7, 2.5, "
        "true from generate_series(1, " +
        n + ") g");
    run("insert into public.supplier (organization_id, supplier_name) select " + org +
        ", 'Supplier ' || g from generate_series(1, 2) g");
    // The cross join gives each part both suppliers, 800 × 2 = 1,600 rows, of which only the one
    // for Supplier 1 is preferred.
    run("insert into public.part_suppliers (organization_id, part_id, supplier_id, lead_time_days, "
        "min_order_qty, preferred) select " +
        org +
        ", p.id, s.id, 14, 5, s.supplier_name = "
        "'Supplier 1' from public.parts p cross join public.supplier s where p.organization_id = " +
        org + " and s.organization_id = " + org);
    // The id is needed twice below, for the lines of this assembly and for the build orders that
    // make it.
    const std::string bom =
        bench::scalar(pg, "insert into public.assembly_boms (organization_id, name) values (" +
                              org + ", 'Trailer') returning id");
    run("insert into public.assembly_bom_lines (bom_id, part_id, part_number, quantity) select " +
        bom + ", id, part_number, 2 from public.parts where organization_id = " + org +
        " order by id limit 40");
    // Required dates run from tomorrow to 100 days ahead, one order a day. The status is one that
    // the raw reads select.
    run("insert into public.build_orders (organization_id, bom_id, order_number, quantity, status, "
        "required_date) select " +
        org + ", " + bom +
        ", 'BO-' || g, 1, 'planned', current_date + g "
        "from generate_series(1, " +
        std::to_string(kBuildOrders) + ") g");
    // Each row requires 10 and has 2 picked, which leaves 8.
    run("insert into public.build_order_materials (build_order_id, part_id, required_qty, "
        "picked_qty, status) select b.id, p.id, 10, 2, 'pending' from public.build_orders b "
        "join lateral (select id from public.parts where organization_id = " +
        org + " order by random() limit " + std::to_string(kMaterialsPerOrder) +
        ") p on true where "
        "b.organization_id = " +
        org);
    // The status 'sent' keeps these estimates, and the lines added next, within the filters of the
    // raw reads.
    run("insert into public.estimates (organization_id, amount, estimate_number, status, "
        "win_percent, created_at) select " +
        org +
        ", 1000, 'E-' || g, 'sent', 40, now() from "
        "generate_series(1, " +
        std::to_string(kEstimates) + ") g");
    run("insert into public.estimate_items (organization_id, estimate_id, description, part_id, "
        "quantity, unit_price) select " +
        org +
        ", e.id, 'Line', p.id, 3, 4 from "
        "public.estimates e join lateral (select id from public.parts where organization_id = " +
        org + " order by random() limit " + std::to_string(kLinesPerEstimate) +
        ") p on true where e.organization_id = " + org);
    run("insert into public.purchase_history (organization_id, part_id, purchase_date) select " +
        org + ", id, now() - interval '30 days' from public.parts where organization_id = " + org);
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  // For statements that return no rows. An insert with a returning clause reports PGRES_TUPLES_OK
  // instead, which is why the bill of materials goes through bench::scalar.
  void run(const std::string& sql) const {
    bench::check(PQexec(pg, sql.c_str()), PGRES_COMMAND_OK);
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string org;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  // Built once, on the first call, and destroyed at program exit, which closes both connections. A
  // plain global would be built before main has set env.
  static Fixture f(*env);
  return f;
}

// The reads of compute, one statement each, every value touched.
void BM_RawForecastReads(benchmark::State& state) {
  auto& f = fixture();
  const std::string o = f.org;
  // The statements are put together before the timed loop. Some read tables the fixture adds
  // nothing to, such as invoices and purchase orders, and still cost a round trip each. The first
  // read stops at 800 rows, which equals kParts, so raising that constant alone would not make it
  // return more.
  const std::vector<std::string> reads = {
      "select id, part_number, mfg_part_number, description, quantity, safety_stock, "
      "last_purchase_cost, cost, last_purchase_at, is_controlled from public.parts where "
      "organization_id = " +
          o + " and is_active order by part_number desc nulls last limit 800",
      "select id from public.purchase_orders where organization_id = " + o +
          " and status in ('sent', 'confirmed', 'approved', 'partial')",
      "select id, part_id, lead_time_days, min_order_qty, preferred from public.part_suppliers "
      "where organization_id = " +
          o + " order by id",
      "select id, promised_date, valid_until, created_at, win_percent from public.estimates where "
      "organization_id = " +
          o + " and status in ('draft', 'sent') order by id",
      "select i.id, i.estimate_id, i.part_id, i.quantity from public.estimate_items i join "
      "public.estimates e on e.id = i.estimate_id where e.organization_id = " +
          o + " and e.status in ('draft', 'sent') order by i.id",
      "select id, order_number, required_date, status from public.build_orders where "
      "organization_id = " +
          o + " and status in ('planned', 'in_progress', 'draft') order by id",
      "select m.id, m.build_order_id, m.part_id, m.required_qty, m.picked_qty, m.status from "
      "public.build_order_materials m join public.build_orders b on b.id = m.build_order_id "
      "where b.organization_id = " +
          o +
          " and b.status in ('planned', 'in_progress', 'draft') "
          "order by m.id",
      "select id, part_id, purchase_date from public.purchase_history where organization_id = " +
          o + " order by id",
      "select id, updated_at from public.plan_rfqs where organization_id = " + o +
          " and status in ('sent', 'closed') order by id",
      "select id, created_at, status from public.invoices where organization_id = " + o +
          " and status not in ('draft', 'void') order by id",
      "select id, name, assembly_number from public.assembly_boms where organization_id = " + o +
          " and is_active order by id",
      "select l.id, l.bom_id, l.part_id, l.quantity, l.is_phantom, l.component_bom_id from "
      "public.assembly_bom_lines l join public.assembly_boms b on b.id = l.bom_id where "
      "b.organization_id = " +
          o + " and b.is_active order by l.id",
      "select id, bom_id, quantity, status, created_at from public.build_orders where "
      "organization_id = " +
          o + " order by id",
      "select id, part_number from public.parts where organization_id = " + o +
          " and is_active order by id",
      "select id, eco_number, bom_id, title, status from public.engineering_change_orders where "
      "organization_id = " +
          o + " and status in ('draft', 'in_review', 'approved') order by id",
  };
  for (auto _ : state) {
    std::size_t rows = 0;
    for (const std::string& read : reads) rows += bench::readEveryValue(f.member, read);
    // The parts alone account for 800 rows, so a smaller total means that even they were not all
    // read.
    if (rows < kParts) state.SkipWithError("the reads found too few rows");
  }
}
BENCHMARK(BM_RawForecastReads)->Unit(benchmark::kMillisecond);

void BM_Compute(benchmark::State& state) {
  // Called for its effect alone: the service needs the signed-in owner and the seeded rows.
  fixture();
  std::size_t lines = 0;
  for (auto _ : state)
    lines = bench::wait(app::PlanForecastService::instance().compute()).lines.size();
  // Looks at the last round's count, so an empty forecast is not reported as a valid time.
  if (lines == 0) state.SkipWithError("the forecast has no lines");
}
BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Leaves before any benchmark can call fixture(), which dereferences env.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // The names carry no suffix because the two registrations set only the time unit, which does not
  // become part of a name.
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_Compute", "BM_RawForecastReads",
                             "REST reads with their counts and JSON against raw libpq text rows")},
      5);
}
