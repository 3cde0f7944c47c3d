// The chassis on hand of an organization with 2,000 chassis lots and 5,000 build orders on the
// local backend, acting as its owner under the row policies: listChassisStock against its three
// reads (lots, holding builds, descriptions) through raw libpq, read whole. Needs the local
// backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/services/chassis/chassis_intake_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kLots = 2'000;
constexpr int kBuilds = 5'000;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "chassis-stock-bench", "Bench Chassis")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string vin = "'1FTFW1E5' || lpad(i::text, 9, '0')";
    part = bench::scalar(pg, "insert into public.parts (organization_id, part_number, "
                             "tracking_mode) values (" + org + ", 'CHASSIS', 'serial') returning id");
    for (const std::string& statement : {
             "insert into public.inventory_lots (organization_id, part_id, serial_number, "
             "qty_on_hand, vehicle_year, vehicle_make, vehicle_model, updated_at) select " + org +
                 ", " + part + ", " + vin +
                 ", 1, case when i % 2 = 0 then 2020 + i % 5 end, case when i % 2 = 0 then 'FORD' "
                 "end, case when i % 2 = 0 then 'F-550' end, now() - i * interval '1 minute' "
                 "from generate_series(1, " + std::to_string(kLots) + ") i",
             "insert into public.assembly_boms (organization_id, name) values (" + org + ", 'Body')",
             // Every other lot is held by an open build; a thousand cancelled builds once held
             // chassis and describe them; the rest have none.
             "insert into public.build_orders (organization_id, bom_id, order_number, status, "
             "chassis_vin, chassis_lot_id, chassis_year, chassis_make, chassis_model, "
             "chassis_received_at) select " + org +
                 ", (select id from public.assembly_boms where organization_id = " + org +
                 " limit 1), 'B-' || i, case when i <= 2000 and i % 2 = 1 then 'planned' when i <= "
                 "3000 then 'cancelled' else 'planned' end, case when i <= 3000 then " + vin +
                 " end, null, case when i <= 3000 then 2019 end, case when i <= 3000 then 'RAM' "
                 "end, case when i <= 3000 then '5500' end, case when i <= 3000 then now() - i * "
                 "interval '1 minute' end from generate_series(1, " + std::to_string(kBuilds) + ") i",
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.inventory_lots"), PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.build_orders"), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    const std::string in = "organization_id = " + org;
    lotsRead = "select * from public.inventory_lots where " + in + " and part_id = " + part +
               " and qty_on_hand > 0 order by updated_at desc, id desc";
    holdersRead = "select id, order_number, chassis_vin, chassis_lot_id, status from "
                  "public.build_orders where " + in +
                  " and chassis_vin is not null and status <> 'cancelled' order by id";
    descriptionsRead = "select id, chassis_vin, chassis_year, chassis_make, chassis_model, "
                       "chassis_trim, chassis_color, chassis_received_at from public.build_orders "
                       "where " + in + " and chassis_vin is not null order by chassis_received_at "
                       "desc nulls last, id desc";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string part, lotsRead, holdersRead, descriptionsRead;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawThreeReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t lots = 0;
  for (auto _ : state) {
    lots = bench::rowTexts(f.member, f.lotsRead, {"serial_number", "vehicle_make"}).size();
    benchmark::DoNotOptimize(bench::rowTexts(f.member, f.holdersRead, {"order_number"}).size());
    benchmark::DoNotOptimize(
        bench::rowTexts(f.member, f.descriptionsRead, {"chassis_vin", "chassis_make"}).size());
  }
  if (lots != kLots) state.SkipWithError("the raw reads missed lots");
}
BENCHMARK(BM_RawThreeReads)->Unit(benchmark::kMillisecond);

void BM_ListChassisStock(benchmark::State& state) {
  fixture();
  std::size_t held = 0, items = 0;
  for (auto _ : state) {
    const auto stock = bench::wait(app::ChassisIntakeService::instance().listChassisStock());
    items = stock.size();
    held = 0;
    for (const auto& item : stock) held += item.buildOrderId ? 1 : 0;
  }
  if (items != kLots || held != kLots / 2) state.SkipWithError("the stock list is wrong");
}
BENCHMARK(BM_ListChassisStock)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_ListChassisStock", "BM_RawThreeReads",
                             "three REST reads and their JSON against raw libpq text rows")},
      5);
}
