// Shop load of an organization with 1,000 open build orders on 50 BOMs (six operations each) on
// the local backend, acting as its owner under the row policies: shopLoad against the same two
// reads (the open builds, then their BOMs' operations) sent bare through the app's REST client
// (goal: at most 1.3 times). Needs the local backend's BALTRUNE_* variables; without them it says
// so and exits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// The seed statements and the checks after the loops share these sizes, so a change here moves
// both. 50 BOMs of 6 operations make 300 operation rows, and 1,000 open builds of 6 operations
// each make a shop load of 6,000.
constexpr int kBoms = 50;
constexpr int kOperations = 6;
constexpr int kBuilds = 1'000;

// Member order matters: `owner` is initialized before the constructor body runs, and the body
// needs its organization id for the seed and its user id for the second connection.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "shop-load-bench", "Bench Shop Load")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    // The statements run in this order because operations select from the BOMs just inserted, and
    // builds pick theirs by offset. Build i takes the BOM at offset i % 50, so build 51 shares one
    // with build 1 and each BOM gets 20 open builds. Of the 2,000 builds, 1 to 1,000 are
    // 'in_progress' when i divides by 3 and 'planned' otherwise; 1,001 to 2,000 are 'complete'.
    // Operation 3 gets sequence 30, 1.5 hours and 'Weld'.
    for (const std::string& statement : {
             "insert into public.assembly_boms (organization_id, name) select " + org +
                 ", 'Body ' || i from generate_series(1, " + std::to_string(kBoms) + ") i",
             "insert into public.assembly_bom_operations (organization_id, bom_id, sequence, name, "
             "estimated_hours, work_center) select " +
                 org +
                 ", b.id, o * 10, 'Op ' || o, 0.5 * o, case o % 3 when 0 then 'Weld' when 1 then "
                 "'Paint' else '' end from public.assembly_boms b, generate_series(1, " +
                 std::to_string(kOperations) + ") o where b.organization_id = " + org,
             // Open builds spread over the BOMs, and as many finished ones that do not count.
             "insert into public.build_orders (organization_id, bom_id, order_number, status, "
             "quantity) select " +
                 org + ", (select id from public.assembly_boms where organization_id = " + org +
                 " order by id offset (i % " + std::to_string(kBoms) +
                 ") limit 1), 'B-' || i, "
                 "case when i > " +
                 std::to_string(kBuilds) +
                 " then 'complete' when i % 3 = 0 "
                 "then 'in_progress' else 'planned' end, 1 + i % 4 from generate_series(1, " +
                 std::to_string(2 * kBuilds) + ") i",
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    // Fresh statistics after the bulk inserts keep the planner's choices from depending on when
    // autovacuum gets to these tables.
    for (const char* table : {"assembly_boms", "assembly_bom_operations", "build_orders"})
      bench::check(PQexec(pg, ("analyze public." + std::string(table)).c_str()), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    // Keep the columns and status filter equal to those of BM_ClientBuildsRead, or the two stop
    // being comparable. The order counts too: BM_RawBuildsRead takes quantity by its index, 1.
    buildsRead =
        "select id, quantity, status, bom_id from public.build_orders where "
        "organization_id = " +
        org + " and status in ('planned', 'in_progress', 'draft') order by id";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string buildsRead;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

// Set in main before the benchmarks run, since fixture() dereferences it without a check.
std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  // Built on the first call and then shared. Each benchmark calls fixture() ahead of its loop,
  // which keeps seeding and sign-in out of the timing.
  static Fixture f(*env);
  return f;
}

// The two reads shopLoad sends, through the same client, their rows taken as they come.
void BM_ClientReadsBare(benchmark::State& state) {
  auto& f = fixture();
  std::size_t operations = 0;
  for (auto _ : state) {
    auto builds = app::SupaLoom::client()->from("build_orders");
    builds.select("id, quantity, status, bom_id")
        .eq("organization_id", f.owner.organizationId)
        .in("status", {"planned", "in_progress", "draft"});
    const supabase::Rows rows = bench::wait(builds.listByKeyRanges("id"));
    // Many builds share a BOM, so `insert(...).second` lets an id through only the first time:
    // 1,000 rows shrink to 50 ids for the second read. Builds without a BOM are skipped.
    std::set<std::int64_t> seen;
    std::vector<base::Json> boms;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (auto bom = supabase::optionalColumn<std::int64_t>(rows[i], "bom_id");
          bom && seen.insert(*bom).second)
        boms.push_back(*bom);
    auto ops = app::SupaLoom::client()->from("assembly_bom_operations");
    ops.select("id, bom_id, name, work_center, estimated_hours")
        .in("bom_id", boms)
        .order("id", /*ascending=*/true);
    operations = bench::wait(ops.listAll()).size();
  }
  if (operations != kBoms * kOperations) state.SkipWithError("the bare reads missed operations");
}
BENCHMARK(BM_ClientReadsBare)->Unit(benchmark::kMillisecond);

void BM_ShopLoad(benchmark::State& state) {
  // Called for its effect alone: the data must be seeded and the owner signed in before shopLoad
  // runs.
  fixture();
  int operations = 0;
  for (auto _ : state) {
    const auto lines = bench::wait(app::ShopFloorService::instance().shopLoad());
    // Reset on each pass, or the sum would grow with the number of iterations and fail the check
    // below.
    operations = 0;
    for (const auto& line : lines) operations += line.count;
  }
  // Every open build counts its BOM's six operations, which gives 6,000. Counting the finished
  // builds as well would give 12,000.
  if (operations != kBuilds * kOperations) state.SkipWithError("the shop load is wrong");
}
BENCHMARK(BM_ShopLoad)->Unit(benchmark::kMillisecond);

// Where the time goes: the open builds alone, through raw libpq and through the app's client.
void BM_RawBuildsRead(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    PGresult* builds = PQexec(f.member, f.buildsRead.c_str());
    double quantity = 0;
    // Parsing and summing the quantities makes the raw side touch each row it fetched;
    // DoNotOptimize keeps the compiler from dropping that work.
    for (int r = 0; r < PQntuples(builds); ++r) quantity += std::atof(PQgetvalue(builds, r, 1));
    PQclear(builds);
    benchmark::DoNotOptimize(quantity);
  }
}
BENCHMARK(BM_RawBuildsRead)->Unit(benchmark::kMillisecond);

void BM_ClientBuildsRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto query = app::SupaLoom::client()->from("build_orders");
    query.select("id, quantity, status, bom_id")
        .eq("organization_id", f.owner.organizationId)
        .in("status", {"planned", "in_progress", "draft"});
    rows = bench::wait(query.listByKeyRanges("id")).size();
  }
  if (rows != kBuilds) state.SkipWithError("the client read missed builds");
}
BENCHMARK(BM_ClientBuildsRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({bench::forInformation("BM_ClientBuildsRead", "BM_RawBuildsRead",
                                                    "the open builds read alone: paged REST "
                                                    "reads against one raw libpq statement")},
                             {{"BM_ShopLoad", "BM_ClientReadsBare", 1.3}}, 5);
}
