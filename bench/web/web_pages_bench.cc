// oskendel_web's pages, on one server in this process against the local backend: the portal's
// first answer (a new session, its data loaded, the whole HTML) against a static HTML file of the
// same size from the same server (for information: the file reads nothing); a click round trip,
// from the event sent to its patch received, against a websocket echo on the same server (for
// information: the echo handles nothing); and the memory of an idle portal session with 200 of
// them open, printed. Needs the local backend's BALTRUNE_* variables; without them it says so and
// exits.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/async.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "platform/http/http_client.h"
#include "web/html_pages.h"
#include "web/testing/socket_client.h"
#include "web/web_server.h"

namespace {

using web::testing::SocketClient;

// Answers every message with itself: the socket's own cost.
class EchoPage : public web::PageSession {
 public:
  std::string headHtml() const override { return ""; }
  std::string bodyHtml() override { return "<p>echo</p>"; }
  void handleMessage(std::string_view json) override { send_(std::string(json)); }
  void setOnSend(std::function<void(std::string)> send) override { send_ = std::move(send); }
  std::size_t approximateBytes() const override { return 64; }

 private:
  std::function<void(std::string)> send_;
};

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "web-bench", "Bench Web")) {
    PGconn* pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    const std::string client = bench::scalar(
        pg, "insert into public.clients (organization_id, client_id, first_name, last_name) "
            "values (" + org + ", gen_random_uuid()::text, 'Robin', 'Reed') returning id::text");
    bench::scalar(pg, "with i as (insert into public.invoices (organization_id, client_id, "
                      "invoice_number, amount, status) select " + org + ", " + client +
                          "::bigint, 'INV-' || (10000 + k), 120.5 + k, 'sent' from "
                          "generate_series(1, 12) k returning id) select count(*) from i");
    token = bench::scalar(pg, "insert into public.client_portal_tokens (organization_id, "
                              "client_id, expires_at) values (" + org + ", " + client +
                                  "::bigint, now() + interval '30 days') returning access_token");
    PQfinish(pg);
    // The server's client is a customer's: the public key, nobody signed in.
    app::AuthService::instance().setOrganizationContext(std::nullopt);
    app::AuthService::instance().setCurrentUser(std::nullopt);
    app::SupaLoom::reinitialize(env.anonKey, env.url);
    web::SessionFactory pages = web::publicPageSessions();
    server = std::make_unique<web::WebServer>(
        web::ServerOptions{.maxSessions = 5000, .connectTimeout = std::chrono::minutes(10)},
        [pages](const web::PageRequest& r) -> std::unique_ptr<web::PageSession> {
          if (r.path.starts_with("/echo/")) return std::make_unique<EchoPage>();
          return pages(r);
        });
    const std::string first = get("/portal/" + token);
    portalBytes = first.size();
    // The same number of bytes, served as a file.
    std::string file = first;
    server->serveFile("/_/same-size.html", "text/html; charset=utf-8", file);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + path;
  }
  std::string get(const std::string& path) {
    http::Response r = base::runUntil(http.get(url(path)));
    if (r.status != 200) throw std::runtime_error(path + " answered " + std::to_string(r.status));
    return r.body;
  }
  std::unique_ptr<SocketClient> socketOf(const std::string& html) {
    std::smatch m;
    if (!std::regex_search(html, m, std::regex("data-ws=\"(/_/ws/[0-9a-f]+)\"")))
      throw std::runtime_error("a page without its socket");
    return SocketClient::connect("ws://127.0.0.1:" + std::to_string(server->port()) + m[1].str(),
                                 server->origin());
  }

  bench::SignedInOwner owner;
  std::string token;
  http::HttpClient http;
  std::unique_ptr<web::WebServer> server;
  std::size_t portalBytes = 0;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_StaticSameSize(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get("/_/same-size.html"));
  state.counters["bytes"] = static_cast<double>(f.portalBytes);
}
BENCHMARK(BM_StaticSameSize)->Unit(benchmark::kMillisecond);

void BM_PortalFirstAnswer(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get("/portal/" + f.token));
  state.counters["sessions"] = static_cast<double>(f.server->sessionCount());
}
BENCHMARK(BM_PortalFirstAnswer)->Unit(benchmark::kMillisecond);

void BM_WebsocketEcho(benchmark::State& state) {
  auto& f = fixture();
  auto socket = f.socketOf(f.get("/echo/x"));
  for (auto _ : state) {
    socket->send("{\"t\":\"click\",\"n\":1,\"q\":1}");
    if (!socket->next()) state.SkipWithError("the echo closed");
  }
}
BENCHMARK(BM_WebsocketEcho)->Unit(benchmark::kMicrosecond);

// A tab of the portal chosen, then the other, each click waiting for its patch.
void BM_ClickRoundTrip(benchmark::State& state) {
  auto& f = fixture();
  const std::string html = f.get("/portal/" + f.token);
  auto socket = f.socketOf(html);
  std::vector<std::string> tabs;
  for (const char* label : {"Invoices", "Payments"}) {
    const auto at = html.find(std::string(">") + label + "</span>");
    const auto tap = html.rfind("role=\"tab\"", at);
    const auto n = html.rfind("data-n=\"", tap);
    if (at == std::string::npos || tap == std::string::npos || n == std::string::npos) {
      state.SkipWithError("no tab to click");
      return;
    }
    tabs.push_back(html.substr(n + 8, html.find('"', n + 8) - n - 8));
  }
  int q = 0;
  auto waitAck = [&](int want) {
    while (auto m = socket->next()) {
      const base::Json j = base::Json::parse(*m, nullptr, false);
      if (j.is_object() && j.value("ack", 0) >= want) return true;
    }
    return false;
  };
  // The page opens on Invoices: Payments first, so every click changes the page.
  std::size_t i = 1;
  for (auto _ : state) {
    socket->send("{\"t\":\"click\",\"n\":" + tabs[i++ % 2] + ",\"q\":" + std::to_string(++q) + "}");
    if (!waitAck(q)) {
      state.SkipWithError("no patch for the click");
      break;
    }
  }
}
BENCHMARK(BM_ClickRoundTrip)->Unit(benchmark::kMicrosecond);

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 200 portal pages open, each with its socket and then idle.
void printIdleSessionMemory() {
  auto& f = fixture();
  // Let the benchmarks' own sessions go first.
  const std::size_t before = f.server->sessionCount();
  const long rssBefore = residentKiB();
  const std::size_t bytesBefore = f.server->sessionBytes();
  std::vector<std::unique_ptr<SocketClient>> open;
  for (int i = 0; i < 200; ++i) open.push_back(f.socketOf(f.get("/portal/" + f.token)));
  // Their patches after the resize settle.
  base::runUntil(base::delay(std::chrono::milliseconds(500)));
  const long rssAfter = residentKiB();
  const double perSession = double(rssAfter - rssBefore) / 200.0;
  std::printf("memory per idle portal session (200 open, %zu before): %.0f KiB resident, "
              "%.0f KiB as the sessions count themselves\n",
              before, perSession,
              double(f.server->sessionBytes() - bytesBefore) / 200.0 / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  const int rc = bench::runAndReport(
      {bench::forInformation("BM_PortalFirstAnswer", "BM_StaticSameSize",
                             "a page that makes a session and reads the backend against a file"),
       bench::forInformation("BM_ClickRoundTrip", "BM_WebsocketEcho",
                             "an echo does none of the click's handling, rebuild and patch")});
  printIdleSessionMemory();
  return rc;
}
