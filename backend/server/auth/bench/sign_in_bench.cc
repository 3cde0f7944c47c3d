// A wrong password for an address with an account against one for an address without: both
// should take as long, or the time tells which addresses have accounts. Runs a server of its own
// (limits off) on the local backend's database; needs BALTRUNE_DATABASE_URL and
// BALTRUNE_JWT_SECRET, without them it says so and exits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "backend/server/auth/testing/own_server.h"
#include "bench/bench_ratio.h"

namespace {

using base::Json;

std::unique_ptr<backend::testing::OwnServer> server;
std::string knownEmail;

void wrongPassword(benchmark::State& state, bool known) {
  for (auto _ : state) {
    std::string email = known ? knownEmail : backend::testing::uniqueEmail("nobody");
    auto res = server->request("POST", "/auth/v1/token?grant_type=password",
                               Json{{"email", email}, {"password", "not-the-password"}}.dump());
    if (res.status != 400) state.SkipWithError(("status " + std::to_string(res.status)).c_str());
  }
}

void BM_WrongPasswordKnownAddress(benchmark::State& state) {
  wrongPassword(state, true);
}
void BM_WrongPasswordUnknownAddress(benchmark::State& state) {
  wrongPassword(state, false);
}

BENCHMARK(BM_WrongPasswordKnownAddress)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_WrongPasswordUnknownAddress)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> settings;
  for (const char* flow : {"sign-in", "sign-up"}) {
    settings[std::string("auth-rate-limit-") + flow + "-address"] = "0";
    settings[std::string("auth-rate-limit-") + flow + "-account"] = "0";
  }
  server = backend::testing::OwnServer::start(settings);
  if (!server) {
    std::printf(
        "sign_in_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_DATABASE_URL and BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  knownEmail = backend::testing::uniqueEmail("known");
  server->request("POST", "/auth/v1/signup",
                  Json{{"email", knownEmail}, {"password", "pass-word-1"}}.dump());
  benchmark::Initialize(&argc, argv);
  // Time for an unknown address as a share of the time for a known one.
  int rc = bench::runAndReport(
      {{"BM_WrongPasswordUnknownAddress", "BM_WrongPasswordKnownAddress", 0.8, true, true}});
  server.reset();
  return rc;
}
