// The estimate list of an organization with 10,000 estimates on the local backend. Its first
// frame (the read through EstimateService in pages over the REST interface, under the owner's row
// policies, then the lazy list built) against one raw libpq read of the same rows as the owner,
// drawn as plain text rows in a lazy list (for information: REST and cards against local reads
// and plain text); and the list's reload after a money notice, the list already shown, against
// that first frame (goal: at most 1.2 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/estimates/estimate_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using bench::pumpUntilShown;

constexpr int kEstimates = 10'000;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "estimate-list-bench", "Bench Estimates")) {
    pg = bench::connect(env);
    const std::string org = owner.organizationId;
    bench::check(
        PQexec(pg, ("insert into public.estimates (organization_id, amount, status, "
                    "estimate_number, title, valid_until, created_at) select '" +
                    org +
                    "'::uuid, 50 + (i % 900) * 3.25, (array['draft','sent','accepted','declined'])"
                    "[1 + i % 4], 'EST-B-' || i, 'Job ' || i, current_date + (i % 90 - 30), "
                    "now() - i * interval '1 minute' from generate_series(1, " +
                    std::to_string(kEstimates) + ") as i")
                       .c_str()),
        PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.estimates"), PGRES_COMMAND_OK);
    newest = bench::scalar(pg, "select max(id) from public.estimates where organization_id = '" +
                                   org + "'::uuid and estimate_number = 'EST-B-1'");
    member = bench::connectAs(env, owner.userId);
    rawRead = "select * from public.estimates where organization_id = '" + org +
              "'::uuid order by created_at desc, id desc";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string rawRead;
  std::string newest;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawReadPlainRows(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t;
  std::size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    auto rows = std::make_shared<std::vector<std::string>>(
        bench::rowTexts(f.member, f.rawRead, {"estimate_number", "status", "amount"}));
    read = rows->size();
    t.pumpWidget(App({.home = ListViewBuilder({
                          .itemCount = static_cast<int>(rows->size()),
                          .itemBuilder =
                              [rows](BuildContext&, int i) {
                                return Text((*rows)[static_cast<std::size_t>(i)],
                                            {.key = ValueKey("bare-" + std::to_string(i))});
                              },
                          .itemExtent = 80,
                      })}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
  if (read != kEstimates) state.SkipWithError("the raw read missed rows");
}
BENCHMARK(BM_RawReadPlainRows)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

Widget listApp() {
  return App({.localizationsDelegates = app::AppLocalizations::delegates(),
              .home = make<app::EstimateListWidget>(std::nullopt, std::nullopt)});
}

void BM_EstimateListFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  const Finder first = find::byKey(ValueKey("estimate-row-" + f.newest));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(listApp());
    pumpUntilShown(t, first);
  }
  if (t.count(find::byKind("ListItem")) > 40) state.SkipWithError("rows out of view were built");
}
BENCHMARK(BM_EstimateListFirstFrame)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Where the first frame's time goes: the read alone.
void BM_GetAllEstimates(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::EstimateService::instance().getAllEstimates()).size());
}
BENCHMARK(BM_GetAllEstimates)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// And the read's pages alone, before their rows are made estimates and sorted.
void BM_EstimatePages(benchmark::State& state) {
  auto& f = fixture();
  std::size_t read = 0;
  for (auto _ : state) {
    auto q = app::SupaLoom::client()->from("estimates").select("*");
    q.eq("organization_id", f.owner.organizationId);
    read = bench::wait(q.listByKeys({"id"})).size();
  }
  if (read != kEstimates) state.SkipWithError("the pages missed rows");
}
BENCHMARK(BM_EstimatePages)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// The list shown, a money notice, until the new read is on screen.
void BM_EstimateListReloadAfterNotice(benchmark::State& state) {
  auto& f = fixture();
  int reloads = 0;
  int reloaded = 0;
  app::EstimateListServices services = app::EstimateListServices::app();
  services.allEstimates = [&]() -> base::Future<std::vector<app::EstimatesRow>> {
    auto rows = co_await app::EstimateService::instance().getAllEstimates();
    ++reloaded;
    co_return rows;
  };
  app::EstimateListServices::setForTesting(services);
  WidgetTester t;
  t.pumpWidget(listApp());
  pumpUntilShown(t, find::byKey(ValueKey("estimate-row-" + f.newest)));
  t.pumpAndSettle();
  for (auto _ : state) {
    const int want = ++reloads + 1;
    app::FinanceRefreshBus::instance().notifyListeners();
    while (reloaded < want) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      t.pump(std::chrono::milliseconds(1));
    }
    t.pump();
  }
  app::EstimateListServices::setForTesting(std::nullopt);
}
BENCHMARK(BM_EstimateListReloadAfterNotice)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_EstimateListFirstFrame/min_warmup_time:1.000",
                             "BM_RawReadPlainRows/min_warmup_time:1.000",
                             "paged REST reads and cards against one raw libpq read and plain "
                             "rows"),
       {"BM_EstimateListReloadAfterNotice/min_warmup_time:1.000",
        "BM_EstimateListFirstFrame/min_warmup_time:1.000", 1.2}},
      5);
}
