// Loading one house of 300 phases (each with a technician), 2,000 buy items and 600 site rows:
// loadHouse against the same eleven reads, one after another, over raw libpq as the owner with the
// row policies in force. Needs the local backend's BALTRUNE_* variables; without them it says so
// and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/services/house_plan/house_plan_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/house_plans/house_raw_reads.h"

namespace {

// Seeds one house in the backend, then times two ways of reading it back: the app's service and
// plain SQL. Both benchmarks share a Fixture, which signs in an owner, inserts the rows over one
// connection and keeps a second, connected as that owner, for the raw reads. The global env must
// be filled before the first call of fixture(), which dereferences it. The service answers with a
// future, so wait turns the GLib main context on this thread until the result is there. Each
// benchmark checks its last result after the loop, so a short read ends as an error and not as a
// good time.
template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

constexpr int kPhases = 300;
constexpr int kBuyItems = 2000;
constexpr int kSiteRowsEach = 100;  // six kinds of site records

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "house-load-bench", "Bench Houses")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = owner.organizationId;
    house =
        bench::scalar(pg, "insert into public.houses (organization_id, name, job_kind) values ('" +
                              org + "', 'Bench house', 'new_build') returning id::text");
    // The cast makes the literal a uuid wherever it is spliced in, both as a selected value and in
    // a where clause.
    const std::string h = "'" + house + "'::uuid";
    // Spliced in as text, it gives generate_series(0, 100 - 1), which Postgres evaluates; both
    // ends count, so that is 100 rows.
    const std::string each = std::to_string(kSiteRowsEach);
    // The order matters: the assignments join the phases and the technician inserted before them,
    // and 300 phases times one technician gives 300 rows. The analyze comes last, so that the
    // planner's statistics cover all the seeded rows.
    const std::string statements[] = {
        "insert into public.technicians (organization_id, full_name, is_active) values ('" + org +
            "', 'Bench tech', true)",
        "insert into public.house_phases (house_id, title, sort_order, start_date, end_date, "
        "status, notes) select " +
            h +
            ", 'Phase ' || g, g, date '2025-01-01' + g, "
            "date '2025-01-02' + g, 'planned', 'Task one' from generate_series(0, " +
            std::to_string(kPhases - 1) + ") g",
        "insert into public.house_phase_assignments (phase_id, technician_id) select p.id, t.id "
        "from public.house_phases p, public.technicians t where p.house_id = " +
            h + " and t.organization_id = '" + org + "'",
        "insert into public.house_buy_items (house_id, title, quantity, unit, store, "
        "estimated_cost, sort_order, source) select " +
            h +
            ", 'Item ' || g, 3, 'box', 'Depot', "
            "42.5, g, 'csv' from generate_series(0, " +
            std::to_string(kBuyItems - 1) + ") g",
        "insert into public.house_draws (house_id, title, sort_order, percent, amount) select " +
            h + ", 'Draw ' || g, g, 20, 1000 * g from generate_series(0, 4) g",
        "insert into public.house_inspections (house_id, title, sort_order) select " + h +
            ", 'Inspection ' || g, g from generate_series(0, " + each + " - 1) g",
        "insert into public.house_selections (house_id, title, sort_order, allowance) select " + h +
            ", 'Selection ' || g, g, 500 from generate_series(0, " + each + " - 1) g",
        "insert into public.house_permits (house_id, title, sort_order) select " + h +
            ", 'Permit ' || g, g from generate_series(0, " + each + " - 1) g",
        "insert into public.house_change_orders (house_id, title, amount) select " + h +
            ", 'Change ' || g, 100 from generate_series(0, " + each + " - 1) g",
        "insert into public.house_daily_logs (house_id, log_date, notes) select " + h +
            ", date '2025-01-01' + g, 'Log' from generate_series(0, " + each + " - 1) g",
        "insert into public.house_punches (house_id, title, sort_order) select " + h +
            ", 'Punch ' || g, g from generate_series(0, " + each + " - 1) g",
        "analyze public.houses, public.house_phases, public.house_phase_assignments, "
        "public.house_buy_items, public.house_draws, public.house_inspections, "
        "public.house_selections, public.house_permits, public.house_change_orders, "
        "public.house_daily_logs, public.house_punches",
    };
    // None of these statements returns rows, so success is PGRES_COMMAND_OK for each; the house
    // insert above has a returning clause and goes through scalar instead.
    for (const auto& s : statements) bench::check(PQexec(pg, s.c_str()), PGRES_COMMAND_OK);
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string house;
  // Used for seeding only; the timed raw reads go through `member`.
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

// Built on the first call and reused by the later benchmark. Both call it before their loop, which
// keeps the seeding out of the measured time.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

std::size_t rawReads(const Fixture& f) { return bench::houseRawReads(f.member, f.house); }

// 1 house + 300 phases + 300 assignments + 2,000 buy items + 5 draws + 500 site rows + 21 daily
// logs = 3,127. The logs stand apart from the other five site kinds because their read stops at 21
// of the 100 seeded.
constexpr std::size_t kRowsRead = 1 + kPhases + kPhases + kBuyItems + 5 + 5 * kSiteRowsEach + 21;

void BM_RawReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  for (auto _ : state) rows = rawReads(f);
  if (rows != kRowsRead) state.SkipWithError("the raw reads found the wrong rows");
}
BENCHMARK(BM_RawReads)->Unit(benchmark::kMillisecond);

void BM_LoadHouse(benchmark::State& state) {
  auto& f = fixture();
  std::optional<app::HousePlanBundle> bundle;
  for (auto _ : state) {
    bundle = wait(app::HousePlanService::instance().loadHouse(f.house));
    benchmark::DoNotOptimize(bundle);
  }
  // The empty bundle is tested first, since the later terms dereference it. The size of the first
  // phase's technician list shows that assignments were joined to their phases, which the row
  // counts alone would not.
  if (!bundle || bundle->phases.size() != kPhases || bundle->buyItems.size() != kBuyItems ||
      bundle->phases.front().technicianIds.size() != 1 || bundle->punches.size() != kSiteRowsEach)
    state.SkipWithError("the bundle is not the house that was made");
}
BENCHMARK(BM_LoadHouse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Exits with 0, so a machine with no backend running does not count as a failure.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_LoadHouse", "BM_RawReads",
                             "REST reads parsed into records against raw libpq text rows")},
      5);
}
