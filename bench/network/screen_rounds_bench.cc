// The client portal's first answer with the local backend behind the delay proxy at 50 ms a round
// trip, in round trips: the time from opening a link until the page leaves its progress indicator,
// over the time of one bare request through the same proxy on a warm connection. The rounds the
// counter heard are given beside it. For information only. Needs the local backend's BALTRUNE_*
// variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/portal/client_portal_widget.h"
#include "app/services/identity/auth_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/delay_proxy.h"
#include "platform/http/testing/rounds_counter.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "rounds-bench", "Bench Rounds")),
        proxy(env.url, {.delay = 25ms}),
        anonKey(env.anonKey) {
    PGconn* pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string client =
        bench::scalar(pg, "insert into public.clients (organization_id, client_id, first_name, "
                          "last_name) values (" + org +
                              ", gen_random_uuid()::text, 'Robin', 'Reed') returning id::text");
    bench::scalar(pg, "with i as (insert into public.invoices (organization_id, client_id, "
                      "invoice_number, amount, status) select " + org + ", " + client +
                          "::bigint, 'INV-' || (100 + k), 120 + k, 'sent' from "
                          "generate_series(1, 20) k returning id) select count(*) from i");
    token = bench::scalar(pg, "insert into public.client_portal_tokens (organization_id, "
                              "client_id, expires_at) values (" + org + ", " + client +
                                  "::bigint, now() + interval '30 days') returning access_token");
    PQfinish(pg);
    // The customer is no one on this device, and reaches the backend across the proxy.
    app::AuthService::instance().setOrganizationContext(std::nullopt);
    app::AuthService::instance().setCurrentUser(std::nullopt);
    app::SupaLoom::reinitialize(env.anonKey, proxy.url());
  }
  bench::SignedInOwner owner;
  http::testing::DelayProxy proxy;
  std::string anonKey, token;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void runUntilReady(const base::Future<http::Response>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
}

// One bare request through the proxy on a connection already open: one round trip.
void BM_OneRoundTrip(benchmark::State& state) {
  auto& f = fixture();
  http::HttpClient client;
  const http::Headers headers = {{"apikey", f.anonKey}};
  runUntilReady(client.get(f.proxy.url("/rest/v1/"), headers));
  for (auto _ : state) {
    auto answer = client.get(f.proxy.url("/rest/v1/"), headers);
    runUntilReady(answer);
    if (answer.get().status == 0) state.SkipWithError("no answer through the proxy");
  }
}
BENCHMARK(BM_OneRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PortalFirstAnswer(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t({.size = {1000, 900}});
  const Finder loading = find::byKey(ValueKey("portal-loading"));
  int rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    http::testing::ClientRounds counted;
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::ClientPortalWidget>(f.token)}));
    const gint64 until = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (t.exists(loading) && g_get_monotonic_time() < until) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      t.pump(std::chrono::milliseconds(1));
    }
    if (t.exists(loading)) {
      state.SkipWithError("the portal gave no first answer within 30 s");
      break;
    }
    rounds = counted.rounds();
  }
  state.counters["rounds"] = rounds;
}
BENCHMARK(BM_PortalFirstAnswer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {{.subject = "BM_PortalFirstAnswer",
        .baseline = "BM_OneRoundTrip",
        .goal = 0,
        .note = "the client portal's first answer in round trips at 50 ms a round trip; the "
                "rounds counter's figure is the benchmark's rounds counter",
        .informational = true}});
}
