// The client portal's first answer from the public-page server, with the local backend behind the
// delay proxy at 50 ms a round trip: the time from a browser's request for a link until the
// server has sent the page's HTML with its data. Goal: at most one round trip plus 1.5 times the
// same reads sent at once by raw libpq, with the answers written as HTML. Beside it, for
// information, the same answer in round trips (over one bare request through the proxy on a warm
// connection; the rounds the counter heard are its "rounds" counter), and the answer with the
// backend reached directly over the raw reads (the server's and the backend's own time). Needs the
// local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/delay_proxy.h"
#include "platform/http/testing/rounds_counter.h"
#include "web/html_pages.h"
#include "web/web_server.h"

namespace {

using namespace std::chrono_literals;

constexpr int kIterations = 30;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "rounds-bench", "Bench Rounds")),
        proxy(env.url, {.delay = 25ms}),
        backendUrl(env.url),
        anonKey(env.anonKey) {
    pg = bench::connect(env);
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
    // The customer is no one: the server's client holds the public key and reaches the backend
    // across the proxy.
    app::AuthService::instance().setOrganizationContext(std::nullopt);
    app::AuthService::instance().setCurrentUser(std::nullopt);
    app::SupaLoom::reinitialize(env.anonKey, proxy.url());
    server = std::make_unique<web::WebServer>(
        web::ServerOptions{.maxSessions = 5000, .connectTimeout = std::chrono::minutes(10)},
        web::publicPageSessions());
    // The first answer's page holds the invoices, or the measure measures a refusal.
    if (get("/portal/" + token).find("INV-120") == std::string::npos)
      throw std::runtime_error("the portal's first answer shows no invoices");
  }
  ~Fixture() { PQfinish(pg); }
  std::string get(const std::string& path) {
    const http::Response r = base::runUntil(
        browser.get("http://127.0.0.1:" + std::to_string(server->port()) + path));
    if (r.status != 200) throw std::runtime_error(path + " answered " + std::to_string(r.status));
    return r.body;
  }

  bench::SignedInOwner owner;
  http::testing::DelayProxy proxy;
  std::string backendUrl, anonKey, token;
  PGconn* pg = nullptr;
  http::HttpClient browser;
  std::unique_ptr<web::WebServer> server;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// One bare request through the proxy on a connection already open: one round trip.
void BM_OneRoundTrip(benchmark::State& state) {
  auto& f = fixture();
  http::HttpClient client;
  const http::Headers headers = {{"apikey", f.anonKey}};
  (void)base::runUntil(client.get(f.proxy.url("/rest/v1/"), headers));
  for (auto _ : state) {
    const http::Response answer = base::runUntil(client.get(f.proxy.url("/rest/v1/"), headers));
    if (answer.status == 0) state.SkipWithError("no answer through the proxy");
  }
}
BENCHMARK(BM_OneRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// A browser's request for the link until the server's HTML is in, the page's reads answered.
void BM_PortalFirstAnswer(benchmark::State& state) {
  auto& f = fixture();
  int rounds = 0;
  for (auto _ : state) {
    http::testing::ClientRounds counted;
    benchmark::DoNotOptimize(f.get("/portal/" + f.token));
    rounds = counted.rounds();
  }
  state.counters["rounds"] = rounds;
}
BENCHMARK(BM_PortalFirstAnswer)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// The same, less the one round trip the network's cost allows: what the goal compares.
void BM_PortalFirstAnswerPastOneRoundTrip(benchmark::State& state) {
  auto& f = fixture();
  const auto roundTrip = 2 * f.proxy.delay();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.get("/portal/" + f.token));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start - roundTrip;
    state.SetIterationTime(took.count());
  }
}
BENCHMARK(BM_PortalFirstAnswerPastOneRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kIterations);

// The same first answer with the backend reached directly on this machine: what the server and
// the backend add to the reads beyond the network's round trip.
void BM_PortalFirstAnswerWithoutTheProxy(benchmark::State& state) {
  auto& f = fixture();
  app::SupaLoom::reinitialize(f.anonKey, f.backendUrl);
  for (auto _ : state) benchmark::DoNotOptimize(f.get("/portal/" + f.token));
  app::SupaLoom::reinitialize(f.anonKey, f.proxy.url());
}
BENCHMARK(BM_PortalFirstAnswerWithoutTheProxy)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);

// The portal's reads, the same functions with the same token, sent at once on an open
// connection as the database's owner, and the invoices and tab names written as HTML.
void BM_RawReadsAtOnceAndHtml(benchmark::State& state) {
  auto& f = fixture();
  char* quoted = PQescapeLiteral(f.pg, f.token.c_str(), f.token.size());
  const std::string t = quoted;
  PQfreemem(quoted);
  auto action = [&](const std::string& name) {
    return "select app_private.portal_data_" + name + "(" + t +
           ", '{\"action\": \"" + name + "\"}'::jsonb)::text;";
  };
  const std::string reads =
      "select public.resolve_client_portal(" + t + ")::text;" + action("list_payments") +
      action("get_intake_config") + action("get_booking_config") +
      action("list_addon_requests") + action("get_prep_request") +
      action("list_roadside_calls") +
      "select public.portal_booking_availability(" + t + ", null, null)::text;";
  for (auto _ : state) {
    if (!PQsendQuery(f.pg, reads.c_str())) {
      state.SkipWithError(PQerrorMessage(f.pg));
      break;
    }
    std::vector<base::Json> answers;
    while (PGresult* r = PQgetResult(f.pg)) {
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        answers.push_back(base::Json::parse(PQgetvalue(r, 0, 0), nullptr, false));
      PQclear(r);
    }
    if (answers.size() != 8 || !answers[0].is_object()) {
      state.SkipWithError("the reads did not all answer");
      break;
    }
    std::string html = "<!doctype html><html><body><nav>";
    for (const char* tab : {"Invoices", "Payments", "Quotes", "Work", "Your Info"})
      html += std::string("<a>") + tab + "</a>";
    html += "</nav><ul>";
    for (const auto& invoice : answers[0].value("invoices", base::Json::array())) {
      html += "<li>" + web::WebServer::escape(invoice.value("invoice_number", "")) + " " +
              web::WebServer::escape(invoice.value("amount", base::Json()).dump()) + " " +
              web::WebServer::escape(invoice.value("status", "")) + "</li>";
    }
    html += "</ul></body></html>";
    benchmark::DoNotOptimize(html);
  }
}
BENCHMARK(BM_RawReadsAtOnceAndHtml)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {{.subject = bench::withIterations("BM_PortalFirstAnswerPastOneRoundTrip", kIterations) +
                   "/manual_time",
        .baseline = bench::withIterations("BM_RawReadsAtOnceAndHtml", kIterations),
        .goal = 1.5,
        .note = "the client portal's first answer from the public-page server less one round "
                "trip at 50 ms, over the same reads sent at once by raw libpq and written as "
                "HTML"},
       bench::forInformation(
           bench::withIterations("BM_PortalFirstAnswerWithoutTheProxy", kIterations),
           bench::withIterations("BM_RawReadsAtOnceAndHtml", kIterations),
           "the same first answer with the backend on this machine, no proxy: the server's and "
           "the backend's own time over the raw reads"),
       bench::forInformation(bench::withIterations("BM_PortalFirstAnswer", kIterations),
                             bench::withIterations("BM_OneRoundTrip", kIterations),
                             "the client portal's first answer in round trips at 50 ms a round "
                             "trip; the rounds counter's figure is the benchmark's rounds "
                             "counter")});
}
