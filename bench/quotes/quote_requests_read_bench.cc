// The lead pipeline's read of an organization's 5,000 quote requests on the local backend:
// listQuoteRequests (in pages over the REST interface, under the owner's row policies) against
// the same pages read bare through the app's REST client (goal: at most 1.3 times) and one raw
// libpq read of the same rows as the owner (for information). Needs the local backend's
// BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/quotes/quote_portal_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kRequests = 5'000;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "quote-requests-bench", "Bench Quotes")) {
    pg = bench::connect(env);
    bench::check(
        PQexec(pg, ("insert into public.quote_requests (organization_id, requester_name, "
                    "requester_email, company_name, project_description, item_title, status, "
                    "machine_quantity, per_unit_amount, created_at) select '" +
                    owner.organizationId +
                    "'::uuid, 'Requester ' || i, 'r' || i || '@example.com', 'Company ' || i, "
                    "'Washdown frame, stainless, option ' || i, 'Frame ' || i, "
                    "(array['new','reviewing','quoted','won','lost'])[1 + i % 5], 1 + i % 4, "
                    "case when i % 3 = 0 then 1250.5 end, now() - i * interval '1 minute' "
                    "from generate_series(1, " +
                    std::to_string(kRequests) + ") as i")
                       .c_str()),
        PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.quote_requests"), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    rawRead = "select * from public.quote_requests where organization_id = '" +
              owner.organizationId + "'::uuid order by created_at desc, id desc";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  bench::SignedInOwner owner;
  std::string rawRead;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// Every value of every row read, as the service's maps hold them.
void BM_RawLibpqRead(benchmark::State& state) {
  auto& f = fixture();
  int read = 0;
  for (auto _ : state) {
    PGresult* res = PQexec(f.member, f.rawRead.c_str());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      std::string error = PQresultErrorMessage(res);
      PQclear(res);
      throw std::runtime_error(error);
    }
    read = PQntuples(res);
    const int columns = PQnfields(res);
    for (int r = 0; r < read; ++r)
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(PQgetvalue(res, r, c));
    PQclear(res);
  }
  if (read != kRequests) state.SkipWithError("the raw read missed rows");
}
BENCHMARK(BM_RawLibpqRead)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_ListQuoteRequests(benchmark::State& state) {
  fixture();
  std::size_t read = 0;
  for (auto _ : state)
    read = bench::wait(app::QuotePortalService::instance().listQuoteRequests()).size();
  if (read != kRequests) state.SkipWithError("the service missed rows");
}
BENCHMARK(BM_ListQuoteRequests)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// The service's read sent bare through the same client: the same key-range pages, no rows made.
void BM_BareClientRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t read = 0;
  for (auto _ : state) {
    auto query = app::SupaLoom::client()->from("quote_requests");
    query.select("*").eq("organization_id", f.owner.organizationId);
    read = bench::wait(query.listByKeyRanges("id")).size();
  }
  if (read != kRequests) state.SkipWithError("the bare read missed rows");
}
BENCHMARK(BM_BareClientRead)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({},
                             {{"BM_ListQuoteRequests/min_warmup_time:1.000",
                               "BM_BareClientRead/min_warmup_time:1.000", 1.3},
                              bench::forInformation("BM_ListQuoteRequests/min_warmup_time:1.000",
                                                    "BM_RawLibpqRead/min_warmup_time:1.000",
                                                    "paged REST reads against one raw libpq "
                                                    "statement")},
                             5);
}
