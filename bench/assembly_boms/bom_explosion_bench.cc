// Exploding a four-level assembly of 2,000 lines (156 BOMs): explodeBom against the same line
// reads, one BOM at a time in the same order, through the bare backend client (goal: at most
// 1.3 times). Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// Five sub-assemblies a level below the top three levels; leaves on every BOM: 20 on the top,
// 15 on each of level 1, 10 on level 2 and 12 on level 3 make 2,000 lines with the sub lines.
constexpr int kFanOut = 5;
constexpr int kLeaves[] = {20, 15, 10, 12};
constexpr std::size_t kLeafParts = 12 + 10 + 15 + 20;  // leaves share numbers across a level

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env) {
    backend::Db db(env.databaseUrl);
    org = backend::testing::createOrganization(db, "Bench BOMs");
    top = build(db, 0);
    app::SupaLoom::reinitialize(env.serviceKey, env.url);
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = org, .role = "owner"});
  }

  std::int64_t build(backend::Db& db, int level) {
    const std::int64_t bom = std::stoll(*db.exec("insert into public.assembly_boms "
                                                 "(organization_id, name) values ($1, $2) "
                                                 "returning id::text",
                                                 {org, "Level " + std::to_string(level)})
                                             .value(0, 0));
    db.exec("insert into public.assembly_bom_lines (bom_id, sequence, part_number, quantity, "
            "lead_time_days) select $1::bigint, g * 10, 'L' || $2 || '-' || g, 2, g % 9 "
            "from generate_series(1, $3::int) g",
            {std::to_string(bom), std::to_string(level), std::to_string(kLeaves[level])});
    if (level < 3) {
      for (int i = 0; i < kFanOut; ++i) {
        const std::int64_t sub = build(db, level + 1);
        db.exec("insert into public.assembly_bom_lines (bom_id, sequence, part_number, quantity, "
                "component_bom_id) values ($1::bigint, $2::int, 'SUB', 1, $3::bigint)",
                {std::to_string(bom), std::to_string(1000 + i), std::to_string(sub)});
      }
    }
    return bom;
  }

  std::string org;
  std::int64_t top = 0;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The lines of each BOM as the service asks for them, walking the sub-assemblies depth first.
std::size_t bareReads(std::int64_t bomId) {
  auto query = app::SupaLoom::client()->from("assembly_bom_lines");
  query.select("*").eq("bom_id", bomId).order("sequence", true);
  const base::Json rows = wait(query.execute());
  std::size_t lines = rows.size();
  for (const auto& row : rows)
    if (const auto sub = row.find("component_bom_id"); sub != row.end() && sub->is_number())
      lines += bareReads(sub->get<std::int64_t>());
  return lines;
}

void BM_BareLineReads(benchmark::State& state) {
  auto& f = fixture();
  std::size_t lines = 0;
  for (auto _ : state) lines = bareReads(f.top);
  if (lines != 2000) state.SkipWithError("the bare reads found the wrong lines");
}
BENCHMARK(BM_BareLineReads)->Unit(benchmark::kMillisecond);

void BM_ExplodeBom(benchmark::State& state) {
  auto& f = fixture();
  std::size_t parts = 0;
  for (auto _ : state) {
    const auto list = wait(app::BuildOrderService::instance().explodeBom(f.top, 3));
    parts = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  if (parts != kLeafParts) state.SkipWithError("the explosion has the wrong parts");
}
BENCHMARK(BM_ExplodeBom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf("BALTRUNE_BACKEND_URL is not set: start the local backend first\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_ExplodeBom", "BM_BareLineReads", 1.3}}, 5);
}
