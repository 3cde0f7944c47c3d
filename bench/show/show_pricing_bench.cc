// Storefront pricing on the local backend, acting as an organization's owner. The publish parts
// screen's first frame over 20,000 active parts (the listed ids, the part types and the 200
// highest part numbers read over the REST interface, then the first row built) against the same
// select over raw libpq drawn as 200 plain text rows (for information: REST against local); and
// reprice_show_catalog over 20,000 listings of another organization against one plain update of
// markup on cost over the same listings (goal: at most 2 times). Each reprice round changes every
// price. Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_publish_parts_screen.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using bench::pumpUntilShown;

constexpr int kParts = 20000;

// Fills an organization with active parts, costs and part types.
std::string partsOf(const std::string& org) {
  return "insert into public.parts (organization_id, part_number, description, part_type, "
         "quantity, cost, is_active) select " +
         org +
         ", 'P-' || lpad(i::text, 5, '0'), 'Part ' || i, (array['fitting','hose','valve'])[1 + "
         "i % 3], i % 50, 5 + (i % 400) / 4.0, true from generate_series(1, " +
         std::to_string(kParts) + ") i";
}

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "show-pricing-bench", "Bench Show Pricing")) {
    pg = bench::connect(env);
    org = "'" + owner.organizationId + "'::uuid";
    bench::check(PQexec(pg, partsOf(org).c_str()), PGRES_COMMAND_OK);
    top = bench::scalar(pg, "select id from public.parts where organization_id = " + org +
                                " and part_number = 'P-" + std::to_string(kParts) + "'");
    // The reprice organization: the same owner, its parts all listed.
    listedOrg = "'" +
                bench::scalar(pg,
                              "insert into public.organizations (name) values ('Bench Listings') "
                              "returning id::text") +
                "'::uuid";
    for (const std::string& statement : std::vector<std::string>{
             "insert into public.organization_members (organization_id, user_id, role) values (" +
                 listedOrg + ", '" + owner.userId + "'::uuid, 'owner')",
             partsOf(listedOrg),
             "insert into public.show_machines (organization_id, part_id, slug, name, "
             "product_kind, base_price_cents) select organization_id, id, 'p-' || id, "
             "description, 'part', 100 from public.parts where organization_id = " +
                 listedOrg,
             "insert into public.show_pricing_rules (organization_id, scope, markup_percent, "
             "rounding) values (" +
                 listedOrg + ", 'default', 35, 'ends_99')",
             std::string("analyze public.parts"),
             std::string("analyze public.show_machines"),
         })
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    rawRead =
        "select id, coalesce(part_number, '') as number, coalesce(description, '') as text, "
        "coalesce(part_type, '') as type, quantity, cost, price from public.parts where "
        "organization_id = " +
        org + " and is_active order by part_number desc nulls last limit 200";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string org, listedOrg, top, rawRead;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawPartsSelectPlainRows(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t;
  std::size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    auto rows = std::make_shared<std::vector<std::string>>(
        bench::rowTexts(f.member, f.rawRead, {"number", "text", "type"}));
    read = rows->size();
    t.pumpWidget(App({.home = ListViewBuilder({
                          .itemCount = static_cast<int>(rows->size()),
                          .itemBuilder =
                              [rows](BuildContext&, int i) {
                                return Text((*rows)[static_cast<std::size_t>(i)],
                                            {.key = ValueKey("bare-" + std::to_string(i))});
                              },
                          .itemExtent = 72,
                      })}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
  if (read != 200) state.SkipWithError("the raw read missed rows");
}
BENCHMARK(BM_RawPartsSelectPlainRows)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_PublishScreenFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  const Finder first = find::byKey(ValueKey("publish-row-" + f.top));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::ShowPublishPartsScreen>()}));
    pumpUntilShown(t, first);
  }
}
BENCHMARK(BM_PublishScreenFirstFrame)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Both flip between two markups so that every round writes every listing.
// Counted across the library's runs of each benchmark, so no run repeats the last markup.
int plainRound = 0, repriceRound = 0;

void BM_PlainMarkupUpdate(benchmark::State& state) {
  auto& f = fixture();
  int& round = plainRound;
  for (auto _ : state) {
    const std::string markup = ++round % 2 ? "70" : "35";
    bench::check(PQexec(f.member,
                        ("update public.show_machines m set base_price_cents = "
                         "round(p.cost::numeric * (100 + " +
                         markup +
                         ")), updated_at = now() from public.parts p where p.id = m.part_id and "
                         "p.organization_id = " +
                         f.listedOrg + " and m.organization_id = " + f.listedOrg)
                            .c_str()),
                 PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_PlainMarkupUpdate)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_RepriceCatalog(benchmark::State& state) {
  auto& f = fixture();
  int& round = repriceRound;
  std::string changed;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string markup = ++round % 2 ? "70" : "35";
    bench::check(PQexec(f.pg, ("update public.show_pricing_rules set markup_percent = " + markup +
                               " where organization_id = " + f.listedOrg)
                                  .c_str()),
                 PGRES_COMMAND_OK);
    state.ResumeTiming();
    changed = bench::scalar(f.member, "select public.reprice_show_catalog(" + f.listedOrg + ")");
  }
  if (changed != std::to_string(kParts)) state.SkipWithError(("repriced " + changed).c_str());
}
BENCHMARK(BM_RepriceCatalog)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {bench::forInformation(
                                      "BM_PublishScreenFirstFrame/min_warmup_time:1.000",
                                      "BM_RawPartsSelectPlainRows/min_warmup_time:1.000",
                                      "three REST reads and the first row against one raw libpq "
                                      "select and plain rows"),
                                  {"BM_RepriceCatalog/min_warmup_time:1.000",
                                   "BM_PlainMarkupUpdate/min_warmup_time:1.000", 2}},
                             5);
}
