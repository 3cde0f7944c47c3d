// The customer search among 20,000 clients through the engagement service against the same search
// as one raw libpq query (its trigram-indexed statement); searches of one and of two characters,
// which the trigram index cannot serve, against a longer search through the service (goal: at most
// 2 times); and the load of an engagement with 20 BOM links, 10 deliverables and 5 checks against
// its reads through raw libpq (for information: REST reads against local statements). Needs the
// local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/services/engineering/engagement_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kClients = 20000;

// Signs in a new owner and fills that organization with everything the benchmarks read. Two raw
// connections stay open: pg, which writes the rows and runs the bare search statement, and member,
// which reads as the signed-in user. The row counts here are repeated in the benchmarks' checks,
// so change them together.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "engage-bench", "Bench Engagements")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    // Already quoted and cast, ready to be spliced into a statement; engagement is the bare id and
    // needs its quotes wherever it is used.
    org = "'" + owner.organizationId + "'::uuid";
    // No text in these rows contains a "w" or a "z", which is what lets "w", "ze" and "zeta" each
    // find only the client inserted next. Keep that in mind when changing the names.
    run("insert into public.clients (organization_id, client_id, company_name, first_name, "
        "last_name) select " + org + ", 'C-' || g, 'Company ' || g, 'First' || g, 'Last' || g "
        "from generate_series(1, " + std::to_string(kClients) + ") g");
    run("insert into public.clients (organization_id, client_id, company_name) values (" + org +
        ", 'ZW-1', 'Zeta Works')");
    engagement = bench::scalar(
        pg, "insert into public.engagements (organization_id, name, client_id) values (" + org +
                ", 'Bench line', 'ZW-1') returning id");
    // generate_series includes both ends, so 0 to 9 gives 10 deliverables, and 0 to 4 below gives
    // 5 checks.
    run("insert into public.engagement_deliverables (engagement_id, kind, title, sort_order) "
        "select '" + engagement + "', 'drawings', 'D ' || g, g from generate_series(0, 9) g");
    run("insert into public.engagement_cutover_items (engagement_id, title, sort_order) "
        "select '" + engagement + "', 'C ' || g, g from generate_series(0, 4) g");
    // The BOMs and their links go in with one statement, the links taking the ids that the first
    // insert returns. These are 10 links to assembly BOMs; the next statement adds 10 to BOM
    // records, making the 20 that the load expects.
    run("with b as (insert into public.assembly_boms (organization_id, name) select " + org +
        ", 'BOM ' || g from generate_series(1, 10) g returning id) "
        "insert into public.engagement_boms (engagement_id, assembly_bom_id) select '" +
        engagement + "', id from b");
    run("with r as (insert into public.bom_records (organization_id, name, bom_type) select " +
        org + ", 'Record ' || g, 'engineering' from generate_series(1, 10) g returning id) "
        "insert into public.engagement_boms (engagement_id, role, bom_record_id) select '" +
        engagement + "', 'ebom', id from r");
    // One order for each link that has an assembly BOM, so 10; the links to BOM records have a
    // null there and are left out. Using the BOM's id in the order number keeps the numbers
    // distinct.
    run("insert into public.build_orders (organization_id, bom_id, order_number) select " + org +
        ", assembly_bom_id, 'WO-' || assembly_bom_id from public.engagement_boms where "
        "engagement_id = '" + engagement + "' and assembly_bom_id is not null");
    // As autovacuum leaves it after a bulk insert: the index's pending entries merged.
    run("vacuum analyze public.clients");
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  // Accepts only statements that return no rows, since a result set has another status; the insert
  // that returns an id goes through bench::scalar instead. The vacuum needs a call of its own,
  // because PostgreSQL refuses it inside a transaction block, which several statements in one
  // string would form.
  void run(const std::string& sql) const { bench::check(PQexec(pg, sql.c_str()), PGRES_COMMAND_OK); }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string org, engagement;
};

// Set by main before any benchmark runs; fixture() dereferences it without a check.
std::optional<backend::testing::BackendEnv> env;

// Built on the first call and shared by all benchmarks in the process. Each benchmark calls it
// before its loop, so signing in and inserting are not timed.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawCustomerSearch(benchmark::State& state) {
  auto& f = fixture();
  // The "offset 0" keeps PostgreSQL from merging the inner query into the outer one, so the
  // matches are found first and sorted afterwards, rather than clients being walked in name order
  // until 80 match.
  const std::string sql =
      "select s.id, s.client_id, s.first_name, s.last_name, s.company_name from (select c.id, "
      "c.client_id, c.first_name, c.last_name, c.company_name from public.clients c where "
      "c.organization_id = " + f.org + " and c.client_id <> '' and "
      "public.engagement_customer_search_text(c.company_name, c.first_name, c.last_name, "
      "c.client_id) like '%zeta%' offset 0) s order by s.company_name desc nulls last, s.id desc "
      "limit 80";
  // As the procedure runs it: as the tables' owner, after the caller's membership is checked.
  for (auto _ : state) {
    // The membership query is part of the timed work, so an iteration makes two round trips, one
    // on each connection.
    bench::readEveryValue(f.member, "select 1 from public.user_org_ids() o where o = " + f.org);
    if (bench::rowTexts(f.pg, sql, {"company_name"}).size() != 1) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_RawCustomerSearch)->Unit(benchmark::kMillisecond);

void BM_CustomerSearch(benchmark::State& state) {
  // Called for its effects: the sign-in and the clients have to be there before the service is
  // asked.
  fixture();
  for (auto _ : state)
    if (bench::wait(app::EngagementService::instance().listCustomers("zeta")).size() != 1)
      state.SkipWithError("not found");
}
BENCHMARK(BM_CustomerSearch)->Unit(benchmark::kMillisecond);

// Each finds Zeta Works alone, so no early stop in the list's order helps.
void BM_ShortCustomerSearch(benchmark::State& state, const char* query) {
  fixture();
  for (auto _ : state)
    if (bench::wait(app::EngagementService::instance().listCustomers(query)).size() != 1)
      state.SkipWithError("not found");
}
// The second argument becomes part of the benchmark's name, "BM_ShortCustomerSearch/one", which
// main uses to find it.
BENCHMARK_CAPTURE(BM_ShortCustomerSearch, one, "w")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShortCustomerSearch, two, "ze")->Unit(benchmark::kMillisecond);

// The same reads, one round trip each, as the load makes them.
void BM_RawEngagementReads(benchmark::State& state) {
  auto& f = fixture();
  const std::string e = "'" + f.engagement + "'";
  const std::string reads[] = {
      "select * from public.engagements where id = " + e + " and organization_id = " + f.org,
      "select id, client_id, first_name, last_name, company_name from public.clients where "
      "organization_id = " + f.org + " and client_id = 'ZW-1'",
      "select * from public.engagement_boms where engagement_id = " + e +
          " order by created_at desc, id desc",
      "select id, name, revision from public.assembly_boms where id in (select assembly_bom_id "
      "from public.engagement_boms where engagement_id = " + e + ")",
      "select id, name, version, bom_type from public.bom_records where id in (select "
      "bom_record_id from public.engagement_boms where engagement_id = " + e + ")",
      "select id from public.build_orders where bom_id in (select assembly_bom_id from "
      "public.engagement_boms where engagement_id = " + e + ") and (status is null or status <> "
      "'cancelled')",
      "select * from public.engagement_deliverables where engagement_id = " + e +
          " order by sort_order desc, id desc",
      "select * from public.engagement_cutover_items where engagement_id = " + e +
          " order by sort_order desc, id desc",
  };
  for (auto _ : state) {
    std::size_t rows = 0;
    for (const auto& read : reads) rows += bench::readEveryValue(f.member, read);
    // In the order of the reads: the engagement, its client, 20 links, 10 assembly BOMs, 10 BOM
    // records, 10 build orders, 10 deliverables and 5 checks, 67 rows in all. A read that returned
    // too little would look fast, so a wrong sum fails the benchmark.
    if (rows != 1 + 1 + 20 + 10 + 10 + 10 + 10 + 5) state.SkipWithError("wrong rows");
  }
}
BENCHMARK(BM_RawEngagementReads)->Unit(benchmark::kMillisecond);

void BM_LoadEngagement(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    const auto bundle = bench::wait(app::EngagementService::instance().load(f.engagement));
    // The 20 are both kinds of link together; the 10 are the build orders, one for each assembly
    // BOM.
    if (!bundle || bundle->boms.size() != 20 || bundle->protoBuildCount != 10)
      state.SkipWithError("wrong bundle");
  }
}
BENCHMARK(BM_LoadEngagement)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  // Leaving with 0 means that a machine without the backend does not count as a failure.
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Only the two short searches have a limit, twice the time of the longer search. The pairs
  // wrapped in forInformation compare a REST call with local statements and are there to be read.
  // All are taken in 5 rounds.
  return bench::runAndReport({},
                             {bench::forInformation(
                                  "BM_CustomerSearch", "BM_RawCustomerSearch",
                                  "a REST procedure call against its statement over raw libpq"),
                              {"BM_ShortCustomerSearch/one", "BM_CustomerSearch", 2},
                              {"BM_ShortCustomerSearch/two", "BM_CustomerSearch", 2},
                              bench::forInformation(
                                  "BM_LoadEngagement", "BM_RawEngagementReads",
                                  "eight REST reads against their statements over raw libpq")},
                             5);
}
