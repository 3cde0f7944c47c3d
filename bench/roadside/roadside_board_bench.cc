// The roadside board's first frame with 100 open calls on the local backend, against the same
// calls read by the same call and drawn as plain text in a lazy list (goal: at most 1.5 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/roadside/roadside_board_screen.h"
#include "app/services/roadside/roadside_service.h"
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

constexpr int kCalls = 100;

// Signs in an owner and fills that organization with the calls both benchmarks read. The database
// connection is needed only for this setup and is closed at its end.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "roadside-bench", "Bench Roadside")) {
    PGconn* pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    // SQL arrays count from 1, hence 1 + k % 4: k = 1 gives a jump_start that is dispatched, at
    // 33.001, -111.999 with accuracy 12, while k = 3 gives a lockout that is on_site with accuracy
    // 200. Dividing by 1000.0 keeps the fraction that integer division would drop. The insert sits
    // in a WITH clause so that the statement returns one value, the count.
    bench::scalar(pg, "with c as (insert into public.roadside_calls (organization_id, "
                      "service_type, status, latitude, longitude, location_accuracy_m, "
                      "location_note, vehicle_year, vehicle_make, vehicle_model, vehicle_color, "
                      "on_highway, occupants_staying, occupant_count, contact_phone, "
                      "customer_notes, created_at) select " + org +
                          ", (array['tire_change','jump_start','tow','lockout'])[1 + k % 4], "
                          "(array['new','dispatched','en_route','on_site'])[1 + k % 4], "
                          "33 + k / 1000.0, -112 + k / 1000.0, case when k % 3 = 0 then 200 "
                          "else 12 end, 'I-10 east, mile ' || k, 2015, 'Ford', 'F-150', 'Red', "
                          "k % 2 = 0, true, k % 4, '555-01' || k, 'Kids in the car', now() - "
                          "interval '1 minute' * k from generate_series(1, " +
                          std::to_string(kCalls) + ") k returning id) select count(*) from c");
    // now() is fixed within a statement, so the inserted calls lie exactly one minute apart with
    // no ties, and the newest of them is k = 1.
    newest = bench::scalar(pg, "select id::text from public.roadside_calls where "
                               "organization_id = " + org + " order by created_at desc limit 1");
    PQfinish(pg);
  }
  bench::SignedInOwner owner;
  std::string newest;
};

// Filled by main before any benchmark runs, because fixture() dereferences it.
std::optional<backend::testing::BackendEnv> env;

// Built on the first call and shared afterwards, so the sign-in and the insert happen once,
// whichever benchmark comes first. Both call it ahead of their loops, which keeps the setup out of
// the timings.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The same calls through the same read, each drawn as its title and place in a lazy list.
void BM_PlainCallList(benchmark::State& state) {
  // Called for its effect alone: the owner must be signed in and the calls stored before the
  // service reads them.
  fixture();
  WidgetTester t({.size = {1000, 900}});
  for (auto _ : state) {
    state.PauseTiming();
    // Takes down the previous iteration's tree while the clock is stopped, so each pass mounts
    // afresh.
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    // The read is timed here because the board's time includes its own read too. The wait below
    // runs the default GLib context and blocks until there is an event, rather than spinning.
    auto future = app::RoadsideService::instance().list(true);
    while (!future.isReady()) g_main_context_iteration(nullptr, TRUE);
    // Shared with the item builder, since the mounted list outlives this iteration's scope and is
    // only replaced at the start of the next one.
    auto calls = std::make_shared<std::vector<app::RoadsideCall>>(future.get());
    if (calls->size() != kCalls) state.SkipWithError("the list missed calls");
    // With a fixed extent of 150 in a window 900 high, six rows fill the view, so the lazy list
    // has no need to build all 100.
    t.pumpWidget(App({.home = ListViewBuilder(
                          {.itemCount = static_cast<int>(calls->size()),
                           .itemBuilder =
                               [calls](BuildContext&, int i) {
                                 const auto& call = (*calls)[static_cast<std::size_t>(i)];
                                 return SizedBox({.key = ValueKey("plain-" + std::to_string(i)),
                                                  .height = 150,
                                                  .child = Text(call.title() + "  " +
                                                                call.locationLabel())});
                               },
                           .itemExtent = 150})}));
    pumpUntilShown(t, find::byKey(ValueKey("plain-0")));
  }
  // Counts the list items in the last mounted tree; the board reports the same counter, which
  // shows whether the two sides built a similar number of rows.
  state.counters["rows"] = static_cast<double>(t.count(find::byKind("ListItem")));
}
BENCHMARK(BM_PlainCallList)->Unit(benchmark::kMillisecond);

void BM_BoardFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t({.size = {1000, 900}});
  // The clock stops once the newest call's card is shown, so the time covers the mount, the read
  // and the drawing of real data, not just an empty or loading frame.
  const Finder first = find::byKey(ValueKey("roadside-call-" + f.newest));
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::RoadsideBoardScreen>()}));
    pumpUntilShown(t, first);
  }
  state.counters["rows"] = static_cast<double>(t.count(find::byKind("ListItem")));
}
BENCHMARK(BM_BoardFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// Without the backend's settings the program ends with status 0, so a machine lacking them does
// not count as a failed run.
int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_BoardFirstFrame", "BM_PlainCallList", 1.5}}, 5);
}
