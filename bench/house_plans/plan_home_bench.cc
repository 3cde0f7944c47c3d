// The houses home's load over 300 houses and 6,000 phases in two communities (with buy items,
// draws, inspections, permits and punches that raise flags), headless: the screen mounted until its
// desk shows, and the desk's read with the home's grouping and card texts without a screen, each
// against the same reads over raw libpq as the owner with the row policies in force, one after
// another. Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "app/plan/plan_home_screen.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/house_plans/house_raw_reads.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace {

using namespace ui;

constexpr int kHouses = 300;
constexpr int kPhasesEach = 20;
constexpr int kBuysEach = 10;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "plan-home-bench", "Bench Home")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string houses = "(select id from public.houses where organization_id = " + org + ")";
    const auto each = [&](const std::string& table, const std::string& columns,
                          const std::string& values, int count) {
      return "insert into public." + table + " (house_id, " + columns + ") select h.id, " +
             values + " from " + houses + " h, generate_series(1, " + std::to_string(count) +
             ") g";
    };
    const std::string statements[] = {
        "insert into public.houses (organization_id, name, community, lot_number, rehab_budget, "
        "co_date) select " + org +
            ", 'House ' || g, case when g % 2 = 0 then 'Aspen Ridge' else 'birch hollow' end, "
            "g::text, 100000, current_date - 30 from generate_series(1, " +
            std::to_string(kHouses) + ") g",
        each("house_phases",
             "title, sort_order, start_date, end_date, status, budget, actual_cost, "
             "blocked_reason",
             "'Phase ' || g, g, current_date - 40 + g * 3, current_date - 38 + g * 3, case when "
             "g < 8 then 'done' else 'planned' end, 2000, 1500, case when g = 9 then 'waiting on "
             "trusses' end",
             kPhasesEach),
        each("house_buy_items", "title, quantity, estimated_cost, is_bought, actual_cost",
             "'Item ' || g, 2, 40, g % 2 = 0, 38", kBuysEach),
        each("house_draws", "title, sort_order, status, due_date, amount",
             "'Draw ' || g, g, 'requested', current_date - 10 + g * 5, 5000", 2),
        each("house_inspections", "title, sort_order, status",
             "'Inspection ' || g, g, case when g = 2 then 'failed' else 'passed' end", 2),
        each("house_permits", "title, sort_order, status, expires_at",
             "'Permit ' || g, g, 'issued', current_date + 30 - g * 20", 2),
        each("house_punches", "title, sort_order, is_done", "'Punch ' || g, g, g % 3 = 0", 3),
        "analyze public.houses, public.house_phases, public.house_buy_items, public.house_draws, "
        "public.house_inspections, public.house_permits, public.house_punches",
    };
    for (const auto& s : statements) bench::check(PQexec(pg, s.c_str()), PGRES_COMMAND_OK);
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

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// Houses, two phase reads, then buys, draws, inspections, permits and the open punches.
constexpr std::size_t kRowsRead =
    kHouses + 2 * kHouses * kPhasesEach + kHouses * (kBuysEach + 2 + 2 + 2 + 2);

void BM_RawReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  for (auto _ : state) rows = bench::ownerDeskRawReads(f.member, f.owner.organizationId, f.ids);
  if (rows != kRowsRead) state.SkipWithError("the raw reads found the wrong rows");
}
BENCHMARK(BM_RawReads)->Unit(benchmark::kMillisecond);

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// The desk and what the home makes of it besides widgets: the groups and each card's texts.
void BM_DeskAndTexts(benchmark::State& state) {
  fixture();
  app::HouseOwnerDesk desk;
  std::size_t groups = 0;
  for (auto _ : state) {
    desk = wait(app::HousePlanService::instance().readOwnerDesk());
    const auto grouped = app::planHouseGroups(desk.houses);
    groups = grouped.size();
    for (const auto& g : grouped)
      for (const auto& h : g.houses) benchmark::DoNotOptimize(app::planProgressText(h));
    benchmark::DoNotOptimize(app::planWeekButtonLabel(desk.week.size()));
  }
  if (desk.houses.size() != kHouses || groups != 2 || desk.flags.empty())
    state.SkipWithError("the desk is not the houses that were made");
}
BENCHMARK(BM_DeskAndTexts)->Unit(benchmark::kMillisecond);

// A new home each round (its own key), mounted until its houses show.
void BM_HomeScreenLoad(benchmark::State& state) {
  fixture();
  WidgetTester t({.size = {1280, 900}});
  const auto theme = app::WexloomTheme::forBrightness(Brightness::light).toThemeData();
  int round = 0;
  for (auto _ : state) {
    ++round;
    t.pumpWidget(App({.theme = theme,
                      .home = make<app::PlanHomeScreen>(false, ValueKey(std::to_string(round)))}));
    bench::pumpUntilShown(t, find::byKey(ValueKey("plan-home-week")));
  }
  if (!t.exists(find::byKey(ValueKey("plan-flag-7"))) ||
      !t.exists(find::text("Aspen Ridge")))
    state.SkipWithError("the home does not show the houses that were made");
}
BENCHMARK(BM_HomeScreenLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation(
           "BM_HomeScreenLoad", "BM_RawReads",
           "REST reads parsed into records and cards against raw libpq text rows"),
       bench::forInformation("BM_DeskAndTexts", "BM_RawReads",
                             "REST reads parsed into records against raw libpq text rows")},
      5);
}
