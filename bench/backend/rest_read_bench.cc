// REST reads of 100 rows at concurrency 8 through oskendel_backend, against the same query
// through raw libpq at concurrency 8, in one run. Needs the local backend's BALTRUNE_* variables
// (scripts/local-backend start prints them); without them it says so and exits.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/backend/raw_http.h"
#include "bench/bench_ratio.h"

namespace {

std::optional<backend::testing::BackendEnv> env;
const char* kQuery =
    "select id, run, name, qty, price, created_at from public.bench_items "
    "order by id limit 100";

void setUpTable() {
  backend::Db db(env->databaseUrl);
  db.exec("begin");
  db.exec("select pg_advisory_xact_lock(727003)");
  db.exec(
      "create table if not exists public.bench_items (id bigint primary key, run text not null, "
      "name text not null, qty int not null, price numeric(10,2), created_at timestamptz not null "
      "default now())");
  db.exec(
      "insert into public.bench_items (id, run, name, qty, price) select g, 'bench', 'item ' || "
      "g, g % 17, g * 1.25 from generate_series(1, 100) g on conflict (id) do nothing");
  db.exec("notify pgrst, 'reload schema'");
  db.exec("commit");
  backend::testing::HttpClient http(env->url);
  for (int i = 0; i < 100; ++i) {
    if (http.send("GET", "/rest/v1/bench_items?limit=1", {{"apikey", env->serviceKey}}).status ==
        200)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void BM_RestRead(benchmark::State& state) {
  bench::RawHttp http(env->url);
  std::string request =
      "GET /rest/v1/bench_items?select=id,run,name,qty,price,created_at&order=id.asc&limit=100 "
      "HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
      env->serviceKey + "\r\nAuthorization: Bearer " + env->serviceKey + "\r\n\r\n";
  std::string body;
  for (auto _ : state) {
    int status = http.get(request, body);
    if (status != 200) state.SkipWithError(("status " + std::to_string(status)).c_str());
    benchmark::DoNotOptimize(body.data());
  }
}

void BM_LibpqRead(benchmark::State& state) {
  PGconn* conn = PQconnectdb(env->databaseUrl.c_str());
  for (auto _ : state) {
    PGresult* r = PQexecParams(conn, kQuery, 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 100)
      state.SkipWithError("libpq read failed");
    benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
    PQclear(r);
  }
  PQfinish(conn);
}

BENCHMARK(BM_RestRead)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LibpqRead)->Threads(8)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "rest_read_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  setUpTable();
  bool filtered = false;
  for (int i = 1; i < argc; ++i) filtered = filtered || std::strstr(argv[i], "--benchmark_filter");
  benchmark::Initialize(&argc, argv);
  // Throughput of REST reads as a share of raw libpq reads: libpq time / REST time. Other
  // programs' load on the machine swings one run's figure widely, so rounds of both are taken
  // (a filter given runs what it names once).
  bench::Ratio ratio{"BM_LibpqRead/min_time:1.000/real_time/threads:8",
                     "BM_RestRead/min_time:1.000/real_time/threads:8", 0.7, true};
  return filtered ? bench::runAndReport({ratio}) : bench::runAlternating(ratio, 9);
}
