// The fleet's due maintenance over 300 vehicles with 3 schedules each: listDueSchedules (the
// vehicles, then one read of all their schedules, the due rule and the pairing) against the same
// two paged reads through the bare backend client (goal: at most 1.3 times); the two reads
// unpaged are measured beside them. Needs the local backend's
// BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/identity/auth_service.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

constexpr int kVehicles = 300;
// Of each vehicle's three schedules, one is due by odometer.
constexpr std::size_t kDue = kVehicles;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env) {
    backend::Db db(env.databaseUrl);
    org = backend::testing::createOrganization(db, "Bench Fleet");
    db.exec(
        "insert into public.fleet_vehicles (organization_id, unit_number, make, mileage) "
        "select $1, 'U' || g, 'Ford', 40000 + g from generate_series(1, 300) g",
        {org});
    db.exec(
        "insert into public.fleet_maintenance_schedules (organization_id, fleet_vehicle_id, "
        "title, interval_miles, next_due_odometer, next_due_at) "
        "select v.organization_id, v.id, s.title, 5000, v.mileage + s.ahead, "
        "case when s.ahead > 0 then date '2999-01-01' end "
        "from public.fleet_vehicles v cross join (values ('Oil', -10), ('Tires', 2000), "
        "('Brakes', 9000)) s(title, ahead) where v.organization_id = $1",
        {org});
    // A service-role client: the benchmark measures the reads and the pairing, not the policies.
    app::SupaLoom::reinitialize(env.serviceKey, env.url);
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = org, .role = "owner"});
  }
  std::string org;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The vehicles, then their schedules by one `in` read, as the service asks for them: paged
// through the server's row cap (`paged`), or as single reads that a cap would cut short.
std::size_t bareTwoReads(const Fixture& f, bool paged) {
  auto client = app::SupaLoom::client();
  auto vehicles = client->from("fleet_vehicles");
  vehicles.select("*")
      .eq("organization_id", f.org)
      .order("unit_number", true)
      .order("updated_at", false)
      .order("id", false);
  const auto fleet = wait(paged ? vehicles.listAll() : vehicles.list());
  std::vector<base::Json> ids;
  ids.reserve(fleet.size());
  for (const auto& row : fleet) ids.push_back(row.find("id")->integer());
  auto query = client->from("fleet_maintenance_schedules");
  query.select("*")
      .in("fleet_vehicle_id", ids)
      .eq("is_active", true)
      .order("next_due_odometer", true)
      .order("id", true);
  const auto rows = wait(paged ? query.listAll() : query.list());
  benchmark::DoNotOptimize(rows.size());
  return rows.size();
}

void BM_BareTwoReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t schedules = 0;
  for (auto _ : state) schedules = bareTwoReads(f, /*paged=*/true);
  if (schedules != 3 * kVehicles) state.SkipWithError("the bare reads found the wrong rows");
}
BENCHMARK(BM_BareTwoReads)->Unit(benchmark::kMillisecond);

// For comparison: what the count that paging asks for costs.
void BM_BareTwoUnpagedReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t schedules = 0;
  for (auto _ : state) schedules = bareTwoReads(f, /*paged=*/false);
  if (schedules != 3 * kVehicles) state.SkipWithError("the bare reads found the wrong rows");
}
BENCHMARK(BM_BareTwoUnpagedReads)->Unit(benchmark::kMillisecond);

void BM_ListDueSchedules(benchmark::State& state) {
  fixture();
  std::size_t due = 0;
  for (auto _ : state) {
    const auto list = wait(app::FleetMaintenanceService::instance().listDueSchedules());
    due = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  if (due != kDue) state.SkipWithError("the due list has the wrong schedules");
}
BENCHMARK(BM_ListDueSchedules)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf("BALTRUNE_BACKEND_URL is not set: start the local backend first\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: on a shared machine the backend's share of the cores comes and goes.
  return bench::runAndReport({},
                             {{"BM_ListDueSchedules", "BM_BareTwoReads", 1.3},
                              {"BM_BareTwoReads", "BM_BareTwoUnpagedReads", 2.0}},
                             5);
}
