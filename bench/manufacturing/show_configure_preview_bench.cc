// The configurator's materials preview after a quantity change, on a three-level assembly of
// 2,000 lines on the local backend, acting as its owner under the row policies: the quantity
// typed, then frames until the new explosion and checklist show, against the bare explodeBom and
// qbomChecklistLines calls for the same BOM, quantity and options (goal: at most 1.2 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/manufacturing/baltrune_show_screen.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/network_access_service.h"
#include "app/show/show_model_viewer.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "engine/testing/fake_web_views.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;

// Ten sub-assemblies under the top and under each of them; 40 leaves on the top (two of them a
// bucket choice), 15 on each of level 1 and 17 on each of level 2: 2,000 lines.
constexpr int kFanOut = 10;
constexpr int kLeaves[] = {40, 15, 17};
constexpr std::size_t kLeafParts = 39 + 15 + 17;  // one bucket of two; leaves share numbers by level

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "show-preview-bench", "Bench Show Preview")) {
    pg = bench::connect(env);
    top = build(0);
    bench::check(PQexec(pg, "analyze public.assembly_bom_lines"), PGRES_COMMAND_OK);
    selected = {std::stoll(bench::scalar(
        pg, "select id from public.assembly_bom_lines where bom_id = " + std::to_string(top) +
                " and option_code = 'STD'"))};
    app::NetworkAccessService::instance().setBackend(std::make_shared<app::testing::OpenNetwork>());
    app::ShowViewerAssets::setReaderForTesting([] {
      return base::Future<std::string>::ready("<script>__BALTRUNE_SHOW_CONFIG__</script>");
    });
  }
  ~Fixture() { PQfinish(pg); }

  std::int64_t build(int level) {
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::int64_t bom = std::stoll(bench::scalar(
        pg, "insert into public.assembly_boms (organization_id, name) values (" + org + ", 'Level " +
                std::to_string(level) + "') returning id"));
    const std::string id = std::to_string(bom);
    bench::check(PQexec(pg, ("insert into public.assembly_bom_lines (organization_id, bom_id, sequence, "
                             "part_number, quantity, include_in_qbom) select " + org + ", " + id +
                             ", g * 10, 'L" + std::to_string(level) + "-' || g, 2, g % 4 = 0 "
                             "from generate_series(1, " + std::to_string(kLeaves[level]) + ") g")
                                .c_str()),
                 PGRES_COMMAND_OK);
    if (level == 0) {
      bench::check(PQexec(pg, ("update public.assembly_bom_lines set is_optional = true, option_group = "
                               "'Bucket', option_code = case when sequence = 10 then 'STD' else 'WIDE' end, "
                               "default_included = sequence = 10 where bom_id = " + id +
                               " and sequence in (10, 20)")
                                  .c_str()),
                   PGRES_COMMAND_OK);
    }
    if (level < 2) {
      for (int i = 0; i < kFanOut; ++i) {
        const std::int64_t sub = build(level + 1);
        bench::check(PQexec(pg, ("insert into public.assembly_bom_lines (organization_id, bom_id, sequence, "
                                 "part_number, quantity, component_bom_id) values (" + org + ", " + id +
                                 ", " + std::to_string(1000 + i) + ", 'SUB', 1, " + std::to_string(sub) + ")")
                                    .c_str()),
                     PGRES_COMMAND_OK);
      }
    }
    return bom;
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  std::int64_t top = 0;
  std::set<std::int64_t> selected;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// How many checklists the screen has read: its last read of a preview run.
int checklistsRead = 0;

base::Future<std::vector<app::BomLine>> counted(base::Future<std::vector<app::BomLine>> read) {
  auto lines = co_await read;
  ++checklistsRead;
  co_return lines;
}

// Draws a frame after each turn of the main loop until the screen's run has read its checklist,
// then the frame that shows it; it waits in the loop as the program does (a busy wait, or a
// search of the tree each turn, would take the processor from the backend and the screen).
void pumpUntilPreviewed(WidgetTester& t, int before) {
  t.pump();
  while (checklistsRead == before) {
    g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    t.pump();
  }
  t.pump();
}

void BM_BareExplodeAndChecklist(benchmark::State& state) {
  auto& f = fixture();
  std::size_t parts = 0;
  int quantity = 2;
  for (auto _ : state) {
    quantity = quantity == 2 ? 3 : 2;
    auto& service = app::BuildOrderService::instance();
    const auto list = bench::wait(service.explodeBom(f.top, quantity, f.selected));
    const auto checks = bench::wait(service.qbomChecklistLines(f.top, f.selected));
    parts = list.size();
    benchmark::DoNotOptimize(checks.data());
  }
  if (parts != kLeafParts) state.SkipWithError("the explosion has the wrong parts");
}
BENCHMARK(BM_BareExplodeAndChecklist)->Unit(benchmark::kMillisecond);

void BM_ShowPreviewAfterQuantity(benchmark::State& state) {
  auto& f = fixture();
  app::BaltruneShowServices services = app::BaltruneShowServices::app();
  services.qbomChecklistLines = [](std::int64_t bom, app::BomOptionSelection chosen) {
    return counted(app::BuildOrderService::instance().qbomChecklistLines(bom, std::move(chosen)));
  };
  app::BaltruneShowServices::setForTesting(services);
  ui::testing::FakeWebViewScope views;
  WidgetTester t;
  t.setWindowSize({1280, 900});
  const int first = checklistsRead;
  t.pumpWidget(App({.home = make<app::BaltruneShowScreen>(f.top)}));
  const Finder quantity = find::byKey(ValueKey("show-configure-quantity"));
  pumpUntilPreviewed(t, first);
  int typed = 2;
  for (auto _ : state) {
    typed = typed == 2 ? 3 : 2;
    const int before = checklistsRead;
    t.enterText(quantity, std::to_string(typed));
    pumpUntilPreviewed(t, before);
  }
  app::BaltruneShowServices::setForTesting(std::nullopt);
  if (t.exists(find::byKey(ValueKey("show-preview-busy")))) state.SkipWithError("the preview stayed busy");
  const std::string count = t.props<RawTextProps>(find::byKey(ValueKey("show-materials-count"))).text;
  if (count != std::to_string(kLeafParts) + " lines") state.SkipWithError(("the preview shows " + count).c_str());
}
BENCHMARK(BM_ShowPreviewAfterQuantity)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_ShowPreviewAfterQuantity", "BM_BareExplodeAndChecklist", 1.2}}, 5);
}
