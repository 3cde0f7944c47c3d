// The owner desk over 500 houses, 10,000 phases and 20,000 buy items (with draws, inspections,
// permits and punches): loadOwnerDesk against the house list's reads and the same six reads, one
// after another, over raw libpq as the owner with the row policies in force. Needs the local
// backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "app/services/house_plan/house_plan_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/house_plans/house_raw_reads.h"

namespace {

// Runs the default GLib main context until the future is ready; TRUE makes each turn block for an
// event instead of spinning. The return type may be a reference into the future, so a result from
// a temporary future has to be copied within the same statement.
template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

constexpr int kHouses = 500;
constexpr int kPhasesEach = 20;
constexpr int kBuysEach = 40;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "owner-desk-bench", "Bench Desk")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string houses = "(select id from public.houses where organization_id = " + org + ")";
    // The houses go in first, since each later insert selects them by organization, and analyze
    // runs last over the filled tables. Dates fall on both sides of today: phase g ends at today -
    // 38 + 3g, so phases 0 to 12 are past their end and 13 ends tomorrow; draws fall due at -5, 0,
    // 5 and 10 days, permits expire at 10, -10 and -30.
    const std::string statements[] = {
        "insert into public.houses (organization_id, name, rehab_budget, co_date) select " + org +
            ", 'House ' || g, 100000, current_date - 30 from generate_series(1, " +
            std::to_string(kHouses) + ") g",
        "insert into public.house_phases (house_id, title, sort_order, start_date, end_date, "
        "status, budget, actual_cost, blocked_reason) select h.id, 'Phase ' || g, g, "
        "current_date - 40 + g * 3, current_date - 38 + g * 3, 'planned', 2000, 1500, "
        "case when g = 7 then 'waiting on trusses' end from " +
            houses + " h, generate_series(0, " + std::to_string(kPhasesEach - 1) + ") g",
        "insert into public.house_buy_items (house_id, title, quantity, estimated_cost, "
        "is_bought, actual_cost) select h.id, 'Item ' || g, 2, 40, g % 2 = 0, 38 from " +
            houses + " h, generate_series(1, " + std::to_string(kBuysEach) + ") g",
        "insert into public.house_draws (house_id, title, sort_order, status, due_date, amount) "
        "select h.id, 'Draw ' || g, g, 'requested', current_date - 10 + g * 5, 5000 from " +
            houses + " h, generate_series(1, 4) g",
        "insert into public.house_inspections (house_id, title, sort_order, status) select h.id, "
        "'Inspection ' || g, g, case when g = 2 then 'failed' else 'passed' end from " +
            houses + " h, generate_series(1, 4) g",
        "insert into public.house_permits (house_id, title, sort_order, status, expires_at) "
        "select h.id, 'Permit ' || g, g, 'issued', current_date + 30 - g * 20 from " +
            houses + " h, generate_series(1, 3) g",
        "insert into public.house_punches (house_id, title, sort_order, is_done) select h.id, "
        "'Punch ' || g, g, g % 3 = 0 from " +
            houses + " h, generate_series(1, 6) g",
        "analyze public.houses, public.house_phases, public.house_buy_items, public.house_draws, "
        "public.house_inspections, public.house_permits, public.house_punches",
    };
    for (const auto& s : statements) bench::check(PQexec(pg, s.c_str()), PGRES_COMMAND_OK);
    // Fetched once over the owner's connection, so listing the ids is no part of the timed raw
    // reads that take them.
    ids = bench::arrayOf(bench::rowTexts(
        member,
        "select id from public.houses where organization_id = '" + owner.organizationId + "'",
        {"id"}));
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string ids;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

// Built on the first call, which the benchmarks make ahead of their timed loops so that sign-in
// and inserts are not measured. It dereferences env, so main has to fill that first.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// 500 houses + 20,000 phases (10,000 read twice) + 5,500 draws, inspections and permits + 2,000
// punches + 20,000 buy items = 48,000. Six punches are made a house but 3 and 6 are done, which
// leaves four open. Any change to the fixture's inserts has to be carried over here.
constexpr std::size_t kRowsRead = kHouses + 2 * kHouses * kPhasesEach + kHouses * (4 + 4 + 3) +
                                  kHouses * 4 + kHouses * kBuysEach;

void BM_RawReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  for (auto _ : state) rows = bench::ownerDeskRawReads(f.member, f.owner.organizationId, f.ids);
  if (rows != kRowsRead) state.SkipWithError("the raw reads found the wrong rows");
}
BENCHMARK(BM_RawReads)->Unit(benchmark::kMillisecond);

void BM_LoadOwnerDesk(benchmark::State& state) {
  // Called for its effect alone: the service call takes no arguments and relies on the sign-in and
  // rows made here.
  fixture();
  app::HouseOwnerDesk desk;
  for (auto _ : state) {
    desk = wait(app::HousePlanService::instance().loadOwnerDesk());
    benchmark::DoNotOptimize(desk);
  }
  // Looks at the last round's desk. The house count must be exact, while the flags have only a
  // lower bound of one a house on average.
  if (desk.houses.size() != kHouses || desk.flags.size() < kHouses)
    state.SkipWithError("the desk is not the houses that were made");
}
BENCHMARK(BM_LoadOwnerDesk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Leaves with success, so a run without a backend does not count as a failure.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_LoadOwnerDesk", "BM_RawReads",
                             "REST reads parsed into records against raw libpq text rows")},
      5);
}
