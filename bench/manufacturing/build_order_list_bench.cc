// The build order list of an organization with 5,000 build orders on the local backend, acting as
// its owner under the row policies. Its first frame (the orders read through BuildOrderService in
// pages over the REST interface with their BOM's name, then the lazy list of cards built) against
// one raw libpq read of the same orders and BOM names drawn as plain text rows in a lazy list
// (for information: REST and cards against local reads and plain text). Needs the local
// backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/build_order_screen.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/network_access_service.h"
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

constexpr int kOrders = 5'000;

// The company-network rule lets everyone in: the gate's check is not what is measured.
class OpenNetwork : public app::NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  base::Future<app::CompanyWifiRule> companyWifiRule() override {
    return base::Future<app::CompanyWifiRule>::ready(app::CompanyWifiRule{});
  }
};

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "build-order-list-bench", "Bench Build Orders")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    for (const std::string& statement : {
             "insert into public.assembly_boms (organization_id, name, assembly_number) select " +
                 org + ", 'Body ' || i, 'A-' || i from generate_series(1, 20) i",
             "insert into public.build_orders (organization_id, bom_id, order_number, quantity, "
             "status, required_date, created_at) select " + org +
                 ", (select id from public.assembly_boms where organization_id = " + org +
                 " order by id offset i % 20 limit 1), 'BO-B-' || i, 1 + i % 4, "
                 "(array['planned','in_progress','complete','cancelled','draft'])[1 + i % 5], "
                 "current_date + i % 90, now() - i * interval '1 minute' from generate_series(1, " +
                 std::to_string(kOrders) + ") i",
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.build_orders"), PGRES_COMMAND_OK);
    newest = bench::scalar(pg, "select id from public.build_orders where organization_id = " +
                                   org + " and order_number = 'BO-B-1'");
    member = bench::connectAs(env, owner.userId);
    rawRead = "select o.*, b.name, b.assembly_number, b.finished_part_id from "
              "public.build_orders o left join public.assembly_boms b on b.id = o.bom_id where "
              "o.organization_id = " + org + " order by o.created_at desc, o.id desc";
    app::NetworkAccessService::instance().setBackend(std::make_shared<OpenNetwork>());
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string rawRead, newest;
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
        bench::rowTexts(f.member, f.rawRead, {"order_number", "name", "status", "quantity"}));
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
  if (read != kOrders) state.SkipWithError("the raw read missed rows");
}
BENCHMARK(BM_RawReadPlainRows)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_BuildOrderListFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  const Finder first = find::byKey(ValueKey("build-order-" + f.newest));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.localizationsDelegates = app::AppLocalizations::delegates(),
                      .home = make<app::BuildOrderListScreen>()}));
    pumpUntilShown(t, first);
  }
  if (t.count(find::byKind("ListItem")) > 40) state.SkipWithError("rows out of view were built");
}
BENCHMARK(BM_BuildOrderListFirstFrame)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Where the first frame's time goes: the service's read alone.
void BM_ListBuildOrdersRead(benchmark::State& state) {
  fixture();
  std::size_t read = 0;
  for (auto _ : state) read = bench::wait(app::BuildOrderService::instance().listBuildOrders()).size();
  if (read != kOrders) state.SkipWithError("the service missed rows");
}
BENCHMARK(BM_ListBuildOrdersRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Both in rounds: the raw read they share is left out of the runs before the rounds.
  const std::string raw = "BM_RawReadPlainRows/min_warmup_time:1.000";
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_ListBuildOrdersRead", raw,
                             "paged REST reads against one raw libpq read"),
       bench::forInformation("BM_BuildOrderListFirstFrame/min_warmup_time:1.000", raw,
                             "paged REST reads and cards against one raw libpq read and plain "
                             "rows")},
      5);
}
