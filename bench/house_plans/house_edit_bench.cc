// One edit on the house screen and the reload that follows, for a house of 60 phases, 300 buy items
// and 30 daily logs (21 read), shown on its Phases tab in a headless tester: a phase's status
// written and the house read back whole with its crew, against the same write and reads over raw
// libpq as the owner with the row policies in force, one after another. Needs the local backend's
// BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/plan/house_plan_screen.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/house_plans/house_raw_reads.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace {

using namespace ui;

constexpr int kPhases = 60;
constexpr int kBuyItems = 300;
constexpr int kLogs = 30;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "house-edit-bench", "Bench Edits")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = owner.organizationId;
    house = bench::scalar(pg, "insert into public.houses (organization_id, name) values ('" + org +
                                  "', 'Bench house') returning id::text");
    const std::string h = "'" + house + "'::uuid";
    const std::string statements[] = {
        "insert into public.technicians (organization_id, full_name, is_active) select '" + org +
            "', 'Tech ' || g, true from generate_series(1, 3) g",
        "insert into public.house_phases (house_id, title, sort_order, start_date, end_date, "
        "status, notes) select " +
            h +
            ", 'Phase ' || g, g, date '2026-01-01' + g, date '2026-01-02' + g, 'planned', "
            "'• Task one' from generate_series(0, " +
            std::to_string(kPhases - 1) + ") g",
        "insert into public.house_phase_assignments (phase_id, technician_id) select p.id, t.id "
        "from public.house_phases p, public.technicians t where p.house_id = " +
            h + " and t.organization_id = '" + org + "' and t.full_name = 'Tech 1'",
        "insert into public.house_buy_items (house_id, title, quantity, unit, store, "
        "estimated_cost, sort_order, source) select " +
            h + ", 'Item ' || g, 3, 'box', 'Depot', 42.5, g, 'csv' from generate_series(0, " +
            std::to_string(kBuyItems - 1) + ") g",
        "insert into public.house_daily_logs (house_id, log_date, notes) select " + h +
            ", date '2026-01-01' + g, 'Log' from generate_series(0, " + std::to_string(kLogs - 1) +
            ") g",
        "analyze public.houses, public.house_phases, public.house_phase_assignments, "
        "public.house_buy_items, public.house_daily_logs, public.technicians",
    };
    for (const auto& s : statements) bench::check(PQexec(pg, s.c_str()), PGRES_COMMAND_OK);
    phase = bench::scalar(pg, "select id::text from public.house_phases where house_id = " + h +
                                  " order by sort_order desc limit 1");
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string house, phase;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The status write, then the reads of the reload in their order, each read whole.
std::size_t rawEditAndReload(const Fixture& f, const std::string& status) {
  bench::check(PQexec(f.member, ("update public.house_phases set status = '" + status +
                                 "', updated_at = now() where id = '" + f.phase + "'")
                                    .c_str()),
               PGRES_COMMAND_OK);
  std::size_t rows = bench::houseRawReads(f.member, f.house);
  rows += bench::rowTexts(f.member,
                          "select * from public.technicians where is_active order by full_name "
                          "desc nulls last",
                          {"id"})
              .size();
  return rows;
}

constexpr std::size_t kRowsRead = 1 + kPhases + kPhases + kBuyItems + 21 + 3;

void BM_RawEditAndReload(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  bool doing = false;
  for (auto _ : state) {
    doing = !doing;
    rows = rawEditAndReload(f, doing ? "in_progress" : "planned");
  }
  if (rows != kRowsRead) state.SkipWithError("the raw reads found the wrong rows");
}
BENCHMARK(BM_RawEditAndReload)->Unit(benchmark::kMillisecond);

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// The same write and reload through the house plan services, without a screen: where the screen's
// time goes.
void BM_ServiceEditAndReload(benchmark::State& state) {
  auto& f = fixture();
  auto& houses = app::HousePlanService::instance();
  auto bundle = wait(houses.loadHouse(f.house));
  bool doing = false;
  for (auto _ : state) {
    doing = !doing;
    app::HousePhaseRecord phase;
    for (const auto& p : bundle->phases)
      if (p.id == f.phase) phase = p;
    wait(houses.updatePhase(phase.copyWith({.status = doing ? "in_progress" : "planned"})));
    bundle = wait(houses.loadHouse(f.house));
    benchmark::DoNotOptimize(wait(houses.listCrew()));
  }
  if (!bundle || bundle->phases.size() != kPhases)
    state.SkipWithError("the bundle is not the house that was made");
}
BENCHMARK(BM_ServiceEditAndReload)->Unit(benchmark::kMillisecond);

// One read of the house row through the app's client against the same over libpq: what a round
// trip costs, since the edit waits on three one after another (the write, the house with its lists,
// the buy list).
void BM_ServiceOneRead(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto query = app::SupaLoom::client()->from("houses");
    query.select("*").eq("id", f.house).limit(1);
    benchmark::DoNotOptimize(wait(query.maybeSingle()));
  }
}
BENCHMARK(BM_ServiceOneRead)->Unit(benchmark::kMillisecond);

void BM_RawOneRead(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::rowTexts(
        f.member, "select * from public.houses where id = '" + f.house + "' limit 1", {"id"}));
}
BENCHMARK(BM_RawOneRead)->Unit(benchmark::kMillisecond);

void turnUntil(WidgetTester& t, const std::function<bool()>& done) {
  while (!done()) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    t.pump(std::chrono::milliseconds(1));
  }
}

void BM_ScreenEditAndReload(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t({.size = {1280, 900}});
  t.pumpWidget(App({.theme = app::WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .home = make<app::HousePlanScreen>(f.house)}));
  auto& s = t.state<app::HousePlanScreenState>(find::byType<app::HousePlanScreen>());
  turnUntil(t, [&] { return !s.loading_; });
  s.tabs_->setIndex(1);
  t.pumpAndSettle();
  const auto statusNow = [&] {
    for (const auto& p : s.bundle_->phases)
      if (p.id == f.phase) return p.status;
    return std::string();
  };
  for (auto _ : state) {
    // From what the screen shows, so that the wait below cannot end before the write.
    const std::string want = statusNow() == "planned" ? "in_progress" : "planned";
    app::HousePhaseRecord phase;
    for (const auto& p : s.bundle_->phases)
      if (p.id == f.phase) phase = p;
    s.setPhaseStatus(phase, want);
    turnUntil(t, [&] { return !s.loading_ && statusNow() == want; });
  }
  if (!s.bundle_ || s.bundle_->phases.size() != kPhases || s.bundle_->buyItems.size() != kBuyItems ||
      s.bundle_->dailyLogs.size() != 21 || s.crew_.size() != 3)
    state.SkipWithError("the screen does not show the house that was made");
}
BENCHMARK(BM_ScreenEditAndReload)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  const std::string why = "REST round trips and their JSON against raw libpq text rows";
  return bench::runAndReport(
      {bench::forInformation("BM_ServiceOneRead", "BM_RawOneRead", why)},
      {bench::forInformation("BM_ScreenEditAndReload", "BM_RawEditAndReload", why),
       bench::forInformation("BM_ServiceEditAndReload", "BM_RawEditAndReload", why)},
      5);
}
