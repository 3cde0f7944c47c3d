// The catalog editor's first frame over 5,000 products against the same over 50 (goal: at most
// 1.3 times): the list builds only the cards in view. The products come from a stand-in service
// answering at once with rows copied outside the timed part, so the figure is the screen's own
// work.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/show/show_catalog_editor_screen.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"

namespace {

using namespace ui;
using base::Json;

class Products : public app::ShowStorefrontService {
 public:
  explicit Products(int n) {
    const char* kinds[] = {"machine", "assembly", "part", "kit", "service"};
    for (int i = 0; i < n; ++i)
      rows.push_back({{"id", "p-" + std::to_string(i)},
                      {"name", "Product " + std::to_string(i)},
                      {"product_kind", kinds[i % 5]},
                      {"sku", "SKU-" + std::to_string(i)},
                      {"base_price_cents", 100000 + i},
                      {"published", i % 2 == 0}});
  }
  // Hands over `next`, filled outside the timed part: copying the rows is the stand-in's work.
  base::Future<std::vector<Json>> listProductsForStaffOrFail() override {
    return base::Future<std::vector<Json>>::ready(std::move(next));
  }
  std::vector<Json> rows, next;
};

void firstFrame(benchmark::State& state, int n) {
  app::AuthService::instance().setOrganizationContext(
      app::OrganizationContext{.organizationId = "org"});
  Products service(n);
  WidgetTester t;
  t.setWindowSize({900, 1000});
  const Finder first = find::byKey(ValueKey("catalog-product-p-0"));
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    service.next = service.rows;
    // The allocator merges the chunks the old screen's rows left on their next large request:
    // done here, that work stays with the stand-in.
    malloc_trim(0);
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::ShowCatalogEditorScreen>(&service)}));
    bench::pumpUntilShown(t, first);
  }
  if (t.count(find::byKind("ListTile")) > 40) state.SkipWithError("cards out of view were built");
}

void BM_CatalogFirstFrame50(benchmark::State& state) { firstFrame(state, 50); }
BENCHMARK(BM_CatalogFirstFrame50)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

void BM_CatalogFirstFrame5000(benchmark::State& state) { firstFrame(state, 5000); }
BENCHMARK(BM_CatalogFirstFrame5000)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAlternating({"BM_CatalogFirstFrame5000/min_warmup_time:0.500",
                                "BM_CatalogFirstFrame50/min_warmup_time:0.500", 1.3},
                               5);
}
