// The due-work pass over 1,000 weekly schedules: generate_due_recurring_visits through the
// service making their 13,000 visits (job numbers and all) against one INSERT ... SELECT of the
// same rows over raw libpq, in one run (goal: at most 2 times); and the next pass, with nothing
// left to make, against the schedules read through the same REST client (goal: at most 1.5
// times) and a bare select of them over libpq under the owner's policies (for information). The schedules send no reminders, so both sides write the same rows.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/recurring/recurrence_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kRules = 1000;
constexpr int kVisitsPerRule = 13;  // today and the next 90 days hold 13 of each weekday

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "recur-bench", "Bench Recurring")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const char* org[] = {owner.organizationId.c_str()};
    bench::check(PQexecParams(pg,
                              "insert into public.clients (organization_id, client_id, first_name) "
                              "values ($1::uuid, gen_random_uuid()::text, 'Bench')",
                              1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    bench::check(
        PQexecParams(pg,
                     "insert into public.job_recurrences (organization_id, client_id, title, "
                     "frequency, weekdays, starts_on, time_of_day, reminder_enabled) "
                     "select $1::uuid, (select id from public.clients where organization_id = "
                     "$1::uuid), 'Visit ' || k, 'weekly', array[k % 7], "
                     "(now() at time zone 'UTC')::date, '09:00', false "
                     "from generate_series(1, 1000) k",
                     1, nullptr, org, nullptr, nullptr, 0),
        PGRES_COMMAND_OK);
    PQclear(PQprepare(pg, "reset",
                      "with gone as (delete from public.jobs where organization_id = $1::uuid) "
                      "update public.job_recurrences set generated_through = null, "
                      "visits_created = 0 where organization_id = $1::uuid",
                      1, nullptr));
    // The same rows the generation writes, the dates worked out in place.
    PQclear(PQprepare(
        pg, "insert",
        "insert into public.jobs (organization_id, client_id, job_id, title, status, "
        "scheduled_date, recurrence_id, visit_number, created_at) "
        "select r.organization_id, r.client_id, 'RAW' || lpad((row_number() over ())::text, 6, "
        "'0'), r.title, 'scheduled', ((s.first + 7 * n) + time '09:00') at time zone 'UTC', "
        "r.id, n + 1, now() "
        "from public.job_recurrences r "
        "cross join lateral (select r.starts_on + ((r.weekdays[1] - extract(dow from "
        "r.starts_on)::int + 7) % 7) as first) s "
        "cross join generate_series(0, 12) n where r.organization_id = $1::uuid",
        1, nullptr));
    PQclear(PQprepare(member, "rules",
                      "select * from public.job_recurrences where organization_id = $1::uuid", 1,
                      nullptr));
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  void reset() {
    const char* org[] = {owner.organizationId.c_str()};
    bench::check(PQexecPrepared(pg, "reset", 1, org, nullptr, nullptr, 0), PGRES_COMMAND_OK);
    allMade = false;
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  bool allMade = false;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawInsertSelect(benchmark::State& state) {
  auto& f = fixture();
  const char* org[] = {f.owner.organizationId.c_str()};
  for (auto _ : state) {
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
    PGresult* res = PQexecPrepared(f.pg, "insert", 1, org, nullptr, nullptr, 0);
    if (std::string(PQcmdTuples(res)) != std::to_string(kRules * kVisitsPerRule))
      throw std::runtime_error("raw insert wrote " + std::string(PQcmdTuples(res)) + " rows");
    bench::check(res, PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawInsertSelect)->Unit(benchmark::kMillisecond);

void BM_GenerateDueVisits(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
    const std::int64_t made = bench::wait(app::RecurrenceService::instance().generateDueVisits());
    if (made != kRules * kVisitsPerRule)
      throw std::runtime_error("the pass made " + std::to_string(made) + " visits");
  }
}
BENCHMARK(BM_GenerateDueVisits)->Unit(benchmark::kMillisecond);

void BM_SelectRules(benchmark::State& state) {
  auto& f = fixture();
  const char* org[] = {f.owner.organizationId.c_str()};
  for (auto _ : state) {
    PGresult* res = PQexecPrepared(f.member, "rules", 1, org, nullptr, nullptr, 0);
    if (PQntuples(res) != kRules) throw std::runtime_error("the select missed schedules");
    bench::check(res, PGRES_TUPLES_OK);
  }
}
BENCHMARK(BM_SelectRules)->Unit(benchmark::kMillisecond);

void BM_NothingToMake(benchmark::State& state) {
  auto& f = fixture();
  // Made once before timing starts, not on each of the runs the library asks for.
  if (!f.allMade) {
    f.reset();
    bench::wait(app::RecurrenceService::instance().generateDueVisits());
    f.allMade = true;
  }
  for (auto _ : state) {
    if (bench::wait(app::RecurrenceService::instance().generateDueVisits()) != 0)
      throw std::runtime_error("a second pass made visits");
  }
}
BENCHMARK(BM_NothingToMake)->Unit(benchmark::kMillisecond);

// The schedules read through the app's client: what the REST layer alone costs.
void BM_SelectRulesOverRest(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    const base::Json rows = bench::wait(app::SupaLoom::client()
                                            ->from("job_recurrences")
                                            .select("*")
                                            .eq("organization_id", f.owner.organizationId)
                                            .execute());
    if (rows.size() != kRules) throw std::runtime_error("the read missed schedules");
  }
}
BENCHMARK(BM_SelectRulesOverRest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport({},
                             {{"BM_GenerateDueVisits", "BM_RawInsertSelect", 2.0},
                              {"BM_NothingToMake", "BM_SelectRulesOverRest", 1.5},
                              bench::forInformation("BM_NothingToMake", "BM_SelectRules",
                                                    "a REST call against a select over raw "
                                                    "libpq")},
                             3);
}
