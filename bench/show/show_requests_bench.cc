// The storefront requests inbox of an organization with 100 orders (two lines each), 100
// configurations and 100 feature requests on the local backend, acting as its owner under the row
// policies. Its first frame (the three lists read through ShowRequestsService over the REST
// interface, then the orders tab's lazy list of cards built) against one raw libpq read of the same
// rows drawn as plain text rows in a lazy list. Needs the local backend's BALTRUNE_* variables;
// without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_requests_screen.h"
#include "app/show/show_requests_service.h"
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

// Rows seeded in each of the three lists, so a full read is 3 * 100 = 300 rows, the number the
// checks after the loops expect.
constexpr int kEach = 100;

// The rows are seeded through pg, while member is the connection opened for the owner's user id
// and runs the timed raw read.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "show-requests-bench", "Bench Show Requests")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string n = std::to_string(kEach);
    // The order matters: the second statement reads back the orders written by the first and gives
    // each two lines, 200 in all. Postgres arrays start at 1, so 1 + i % 4 stays within the four
    // statuses: i = 1 gives reviewing, i = 4 gives new. A larger i lies further in the past, so
    // number 1 is the newest of its list.
    for (const std::string& statement : {
             "insert into public.show_orders (organization_id, reference_code, contact_name, "
             "company_name, total_cents, status, shipping_address, created_at) select " +
                 org +
                 ", 'SO-' || i, 'Buyer ' || i, 'Co ' || i, 100000 + i, (array['new','reviewing',"
                 "'paid','fulfilled'])[1 + i % 4], jsonb_build_object('city', 'Reno', 'region', "
                 "'NV'), now() - i * interval '1 minute' from generate_series(1, " +
                 n + ") i",
             "insert into public.show_order_items (organization_id, order_id, name, quantity, "
             "sort_order) select o.organization_id, o.id, 'Press ' || k, k, k from "
             "public.show_orders o, generate_series(1, 2) k where o.organization_id = " +
                 org,
             "insert into public.show_configurations (organization_id, reference_code, "
             "machine_name, contact_name, total_price_cents, option_summary, created_at) select " +
                 org +
                 ", 'CF-' || i, 'Press ' || i, 'Buyer ' || i, 5000000 + i, "
                 "jsonb_build_array(jsonb_build_object('name', '120 ton')), now() - i * interval "
                 "'1 minute' from generate_series(1, " +
                 n + ") i",
             "insert into public.show_feature_requests (organization_id, reference_code, title, "
             "details, requester_name, status, created_at) select " +
                 org +
                 ", 'FR-' || i, 'Request ' || i, 'Longer forks', 'Buyer ' || i, "
                 "(array['new','approved','needs_info'])[1 + i % 3], now() - i * interval '1 "
                 "minute' from generate_series(1, " +
                 n + ") i",
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    // The id is made by the insert, and the inbox benchmark needs it for the key it waits on. SO-1
    // was dated one minute back and SO-100 a hundred, so this is the newest order.
    newestOrder =
        bench::scalar(pg, "select id from public.show_orders where organization_id = " + org +
                              " and reference_code = 'SO-1'");
    member = bench::connectAs(env, owner.userId);
    // The union takes its column names from the first select, so requester_name arrives as
    // contact_name, and the three selects must list their columns in the same order. created_at is
    // there only to sort by. union all drops no duplicates and there is no limit, so all 300 rows
    // come back.
    rawRead =
        "select reference_code as ref, coalesce(contact_name, '') as who, status from "
        "(select reference_code, contact_name, status, created_at from public.show_orders where "
        "organization_id = " +
        org +
        " union all select reference_code, contact_name, status, "
        "created_at from public.show_configurations where organization_id = " +
        org +
        " union all select reference_code, requester_name, status, created_at from "
        "public.show_feature_requests where organization_id = " +
        org + ") r order by created_at desc";
  }
  // The one fixture is a function-local static, so this runs at normal process exit, after the
  // benchmarks.
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string rawRead, newestOrder;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

// Set by main before a benchmark runs; fixture() dereferences it, so it must hold a value by then.
std::optional<backend::testing::BackendEnv> env;

// Built on the first call and shared by the three benchmarks, since the library may call a
// benchmark function more than once and seeding must not repeat. Callers ask for it before their
// loops, which keeps the seeding out of the timings.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawReadPlainRows(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t;
  std::size_t read = 0;
  for (auto _ : state) {
    // Empties the tree untimed. A list left from the last iteration would still hold bare-0, and
    // the wait below could end before the new rows were drawn.
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    // Shared with the item builder, which the mounted list can still call after this iteration's
    // scope has ended.
    auto rows = std::make_shared<std::vector<std::string>>(
        bench::rowTexts(f.member, f.rawRead, {"ref", "who", "status"}));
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
  if (read != 3 * kEach) state.SkipWithError("the raw read missed rows");
}
BENCHMARK(BM_RawReadPlainRows)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_RequestsInboxFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  // The ending of the key is not the order's stored status: SO-1 is seeded as reviewing.
  const Finder first = find::byKey(ValueKey("order-" + f.newestOrder + "-fulfilled"));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::ShowRequestsScreen>()}));
    pumpUntilShown(t, first);
  }
  // The last iteration's screen is still mounted here, and the count is outside the timed loop. A
  // ListItem for each of the 100 orders would pass 40 and mark the run as failed.
  if (t.count(find::byKind("ListItem")) > 40) state.SkipWithError("rows out of view were built");
}
BENCHMARK(BM_RequestsInboxFirstFrame)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Where the first frame's time goes: the three reads alone.
void BM_RequestListsRead(benchmark::State& state) {
  // Called for its effect: the owner must be signed in and the rows seeded before the service is
  // asked for them.
  fixture();
  auto& service = app::ShowRequestsService::instance();
  std::size_t read = 0;
  for (auto _ : state) {
    // The operands of + have no fixed order of evaluation, so nothing may depend on which list is
    // read first.
    read = bench::wait(service.listOrders()).size() +
           bench::wait(service.listConfigurations()).size() +
           bench::wait(service.listFeatureRequests()).size();
  }
  if (read != 3 * kEach) state.SkipWithError("the service missed rows");
}
BENCHMARK(BM_RequestListsRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // These names must match the registered ones exactly: MinWarmUpTime(1) adds
  // /min_warmup_time:1.000 to a benchmark's name, and BM_RequestListsRead, registered without it,
  // has no such ending.
  const std::string raw = "BM_RawReadPlainRows/min_warmup_time:1.000";
  // Both in rounds: the raw read they share is left out of the runs before the rounds.
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_RequestListsRead", raw,
                             "three REST reads one after another against one raw libpq statement"),
       bench::forInformation("BM_RequestsInboxFirstFrame/min_warmup_time:1.000", raw,
                             "three REST reads one after another and cards against one raw libpq "
                             "statement and plain rows")},
      5);
}
