// The sales order margin report of an organization with 200 orders on the local backend, each with
// two lines, a build with its costs and a shipment with freight, acting as its owner under the row
// policies: marginReport against one statement of the same sums through raw libpq, read whole.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/sales_orders/sales_order_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kOrders = 200;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "margin-report-bench", "Bench Bodies")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string n = std::to_string(kOrders);
    for (const std::string& statement : {
             "insert into public.assembly_boms (organization_id, name) values (" + org + ", 'Body')",
             "insert into public.sales_orders (organization_id, order_number, status, created_at) "
             "select " + org + ", 'SO-' || lpad(i::text, 8, '0'), 'in_production', now() - i * "
             "interval '1 minute' from generate_series(1, " + n + ") i",
             "insert into public.build_orders (organization_id, bom_id, order_number, status, "
             "sales_order_id, material_cost, labor_cost) select " + org +
                 ", (select id from public.assembly_boms where organization_id = " + org +
                 "), 'BO-' || o.id, 'in_progress', o.id, 400 + o.id % 7, 250 from "
                 "public.sales_orders o where o.organization_id = " + org,
             "insert into public.sales_order_items (sales_order_id, description, quantity, "
             "unit_price, bom_id, build_order_id) select b.sales_order_id, 'Body', 2, 500, "
             "b.bom_id, b.id from public.build_orders b where b.organization_id = " + org,
             "insert into public.sales_order_items (sales_order_id, description, quantity, "
             "unit_price) select o.id, 'Delivery', 1, 80 from public.sales_orders o where "
             "o.organization_id = " + org,
             "insert into public.shipments (organization_id, shipment_number, sales_order_id, "
             "freight_amount) select " + org + ", 'SH-' || o.id, o.id, 50 from "
             "public.sales_orders o where o.organization_id = " + org,
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    for (const char* table : {"sales_orders", "sales_order_items", "build_orders", "shipments"})
      bench::check(PQexec(pg, ("analyze public." + std::string(table)).c_str()), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    sums = "select o.order_number, coalesce(l.revenue, 0) as revenue, coalesce(l.material, 0), "
           "coalesce(l.labor, 0), coalesce(s.freight, 0) from public.sales_orders o "
           "left join (select i.sales_order_id, sum(i.quantity * i.unit_price) as revenue, "
           "sum(b.material_cost) as material, sum(b.labor_cost) as labor "
           "from public.sales_order_items i left join public.build_orders b on b.id = "
           "i.build_order_id group by i.sales_order_id) l on l.sales_order_id = o.id "
           "left join (select x.sales_order_id, sum(coalesce(x.freight_amount, 0)) as freight "
           "from public.shipments x group by x.sales_order_id) s on s.sales_order_id = o.id "
           "where o.organization_id = " + org + " and o.status <> 'cancelled' "
           "order by o.created_at desc nulls last";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string sums;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawMarginSums(benchmark::State& state) {
  auto& f = fixture();
  std::size_t orders = 0;
  for (auto _ : state) orders = bench::rowTexts(f.member, f.sums, {"order_number", "revenue"}).size();
  if (orders != kOrders) state.SkipWithError("the raw sums missed orders");
}
BENCHMARK(BM_RawMarginSums)->Unit(benchmark::kMillisecond);

void BM_MarginReport(benchmark::State& state) {
  fixture();
  std::size_t lines = 0;
  double margin = 0;
  for (auto _ : state) {
    const auto report = bench::wait(app::SalesOrderService::instance().marginReport());
    lines = report.size();
    margin = report.empty() ? 0 : report.front().margin();
  }
  if (lines != kOrders || margin < 1080 - 406 - 250 - 50 || margin > 1080 - 400 - 250 - 50)
    state.SkipWithError("the margin report is wrong");
}
BENCHMARK(BM_MarginReport)->Unit(benchmark::kMillisecond);

// Where the report's time goes: its first round alone (the orders), and its second (lines with
// shipments and the orders' builds, read at once).
void BM_ReportOrdersRound(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::SalesOrderService::instance().listOrders()).size());
}
BENCHMARK(BM_ReportOrdersRound)->Unit(benchmark::kMillisecond);

void BM_ReportLinesRound(benchmark::State& state) {
  fixture();
  std::vector<base::Json> ids;
  const auto orders = bench::wait(app::SalesOrderService::instance().listOrders());
  for (const auto& o : orders) ids.push_back(o.id);
  for (auto _ : state) {
    auto lines = app::SupaLoom::client()->from("sales_order_items");
    lines.select("id, sales_order_id, quantity, unit_price, build_order_id")
        .in("sales_order_id", ids)
        .order("id", true);
    auto shipments = app::SupaLoom::client()->from("shipments");
    shipments.select("id, sales_order_id, freight_amount").in("sales_order_id", ids).order("id", true);
    auto builds = app::SupaLoom::client()->from("build_orders");
    builds.select("id, material_cost, labor_cost").in("sales_order_id", ids).order("id", true);
    auto a = lines.listAll();
    auto b = shipments.listAll();
    auto c = builds.listAll();
    benchmark::DoNotOptimize(bench::wait(std::move(a)).size() + bench::wait(std::move(b)).size() +
                             bench::wait(std::move(c)).size());
  }
}
BENCHMARK(BM_ReportLinesRound)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_MarginReport", "BM_RawMarginSums",
                             "REST reads summed in the client against one SQL statement")},
      5);
}
