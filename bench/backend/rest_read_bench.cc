// REST reads of 100 rows at concurrency 8 through oskendel_backend, against raw libpq at
// concurrency 8 doing the same transaction (the caller's role and claims, the rows as one JSON
// document) in one round trip, and against the bare select, in one run. Needs the local backend's
// BALTRUNE_* variables (scripts/local-backend start prints them); without them it says so and
// exits.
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
#include "backend/server/core/jwt.h"
#include "backend/server/testing/test_backend.h"
#include "base/json.h"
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

// The service key's payload, as the server sets it for the caller.
std::string serviceClaims() {
  const std::string& key = env->serviceKey;
  size_t a = key.find('.'), b = key.rfind('.');
  std::string payload;
  if (a == std::string::npos || b == a ||
      !backend::jwt::base64UrlDecode(std::string_view(key).substr(a + 1, b - a - 1), payload))
    return "{}";
  return payload;
}

// What a REST read costs the database, sent the leanest way: the caller's settings and the JSON
// select as kept statements, pipelined, read-only, one implicit transaction per round trip.
void BM_LibpqTransaction(benchmark::State& state) {
  PGconn* conn = PQconnectdb(env->databaseUrl.c_str());
  std::string claims = serviceClaims();
  std::string role = base::Json::parse(claims).value("role", std::string("service_role"));
  PQclear(PQprepare(conn, "caller",
                    "select set_config('transaction_read_only', 'on', true), "
                    "set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                    0, nullptr));
  PQclear(PQprepare(
      conn, "rows",
      (std::string("select coalesce(json_agg(_r), '[]'::json)::text from (") + kQuery + ") _r")
          .c_str(),
      0, nullptr));
  PQenterPipelineMode(conn);
  const char* callerParams[] = {role.c_str(), claims.c_str()};
  for (auto _ : state) {
    PQsendQueryPrepared(conn, "caller", 2, callerParams, nullptr, nullptr, 0);
    PQsendQueryPrepared(conn, "rows", 0, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(conn);
    bool ok = true;
    for (int statement = 0; statement < 2; ++statement) {
      PGresult* r = PQgetResult(conn);
      ok = ok && PQresultStatus(r) == PGRES_TUPLES_OK;
      if (statement == 1 && ok) {
        ok = PQntuples(r) == 1 && PQgetlength(r, 0, 0) > 1000;
        benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
      }
      PQclear(r);
      PQclear(PQgetResult(conn));  // the statement's end
    }
    PGresult* sync = PQgetResult(conn);
    ok = ok && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!ok) state.SkipWithError("libpq transaction failed");
  }
  PQexitPipelineMode(conn);
  PQfinish(conn);
}

BENCHMARK(BM_RestRead)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LibpqRead)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LibpqTransaction)->Threads(8)->UseRealTime()->MinTime(1.0);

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
  // Throughput of REST reads as a share of raw libpq's: libpq time / REST time. Other programs'
  // load on the machine swings one run's figure widely, so rounds of both are taken (a filter
  // given runs what it names once).
  const std::string rest = "BM_RestRead/min_time:1.000/real_time/threads:8";
  bench::Ratio same{"BM_LibpqTransaction/min_time:1.000/real_time/threads:8",
                    rest,
                    0.8,
                    true,
                    false,
                    "the same transaction through libpq"};
  bench::Ratio bare{"BM_LibpqRead/min_time:1.000/real_time/threads:8",
                    rest,
                    0.6,
                    true,
                    false,
                    "the bare select through libpq"};
  return filtered ? bench::runAndReport({same, bare}) : bench::runAndReport({}, {same, bare}, 9);
}
