// A pasted take-off of 2,000 rows resolved against a catalog of 20,000 parts, against raw libpq
// reads of the same lookups: every row's number as typed, lower- and upper-cased, 150 texts a
// query, matched on the part number and then on the maker's number, each row read as text, in one
// run. Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libpq-fe.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/csv_import/estimate_takeoff_import_service.h"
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

constexpr int kCatalog = 20'000;
constexpr int kRows = 2'000;

// One array of texts, as PostgreSQL reads it: each quoted, quotes and backslashes escaped.
std::string arrayLiteral(const std::vector<std::string>& values, std::size_t from, std::size_t to) {
  std::string out = "{";
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ',';
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env) {
    backend::Db db(env.databaseUrl);
    org = backend::testing::createOrganization(db, "Bench Takeoff");
    db.exec(
        "insert into public.parts (organization_id, part_number, mfg_part_number, description, "
        "cost, price, is_active, status) select $1, 'TK-' || lpad(g::text, 5, '0'), "
        "'MFG-' || lpad(g::text, 6, '0'), 'Catalog part ' || g, 10 + g % 50, 20 + g % 80, true, "
        "'active' from generate_series(1, $2::int) g",
        {org, std::to_string(kCatalog)});
    db.exec("analyze public.parts");
    // Every tenth part by its number, and some by the maker's number in lower case; one in ten
    // rows names no part of the catalog.
    text = "part_number,qty,unit_price,description\n";
    for (int i = 0; i < kRows; ++i) {
      std::string number;
      if (i % 10 == 9) {
        number = "ZZ-" + std::to_string(i);
      } else if (i % 10 == 5) {
        number = "mfg-" + std::string(6 - std::to_string(i * 10 + 1).size(), '0') +
                 std::to_string(i * 10 + 1);
      } else {
        number = "TK-" + std::string(5 - std::to_string(i * 10 + 1).size(), '0') +
                 std::to_string(i * 10 + 1);
      }
      numbers.push_back(number);
      text += number + "," + std::to_string(1 + i % 4) + ",\"$1," + std::to_string(i % 900) +
              ".50\",Row " + std::to_string(i) + "\n";
    }
    variants = app::takeoffLookupVariants(numbers);
    // A service-role client: the benchmark measures the lookups, not the row policies.
    app::SupaLoom::reinitialize(env.serviceKey, env.url);
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = org, .role = "owner"});
    pg = PQconnectdb(env.databaseUrl.c_str());
    if (PQstatus(pg) != CONNECTION_OK) throw std::runtime_error("libpq connect failed");
  }
  ~Fixture() { PQfinish(pg); }
  std::string org, text;
  std::vector<std::string> numbers, variants;
  PGconn* pg = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawInLookups(benchmark::State& state) {
  auto& f = fixture();
  const char* sql[] = {
      "select * from public.parts where organization_id = $1 and part_number = any($2::text[]) "
      "order by id",
      "select * from public.parts where organization_id = $1 and mfg_part_number = "
      "any($2::text[]) order by id"};
  std::string cell;
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    const std::size_t chunk = app::EstimateTakeoffImportService::kLookupChunk;
    for (std::size_t at = 0; at < f.variants.size(); at += chunk) {
      const std::string list =
          arrayLiteral(f.variants, at, std::min(f.variants.size(), at + chunk));
      for (const char* statement : sql) {
        const char* params[] = {f.org.c_str(), list.c_str()};
        PGresult* res = PQexecParams(f.pg, statement, 2, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
          state.SkipWithError(PQerrorMessage(f.pg));
          PQclear(res);
          return;
        }
        for (int r = 0; r < PQntuples(res); ++r, ++rows)
          for (int c = 0; c < PQnfields(res); ++c) {
            cell.assign(PQgetvalue(res, r, c), PQgetlength(res, r, c));
            benchmark::DoNotOptimize(cell.data());
          }
        PQclear(res);
      }
    }
  }
  if (rows != std::size_t(kRows - kRows / 10))
    state.SkipWithError("the raw reads found the wrong rows");
}
BENCHMARK(BM_RawInLookups)->Unit(benchmark::kMillisecond);

void BM_ResolveTakeoff(benchmark::State& state) {
  auto& f = fixture();
  std::size_t matched = 0;
  for (auto _ : state) {
    const auto lines = wait(app::EstimateTakeoffImportService::instance().resolveCsv(f.text));
    matched = 0;
    for (const auto& line : lines) matched += line.part ? 1 : 0;
    benchmark::DoNotOptimize(lines.data());
  }
  if (matched != std::size_t(kRows - kRows / 10))
    state.SkipWithError("the take-off matched the wrong rows");
}
BENCHMARK(BM_ResolveTakeoff)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf("BALTRUNE_BACKEND_URL is not set: start the local backend first\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_ResolveTakeoff", "BM_RawInLookups",
                             "REST lookups and their JSON against raw libpq text rows")},
      5);
}
