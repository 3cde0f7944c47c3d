// The due-work pass with nothing due (no reminders, agreements or schedules in the organization),
// through the app's services over the REST interface under the owner's row policies, against the
// same four due queries sent bare, one after another, through the same client to the same server:
// the invoice reminders due, the job reminders due, the service agreements due and the recurring
// visits' due procedure (goal: at most 1.3 times). For information it also compares the pass with
// those queries as prepared statements over raw libpq as that member, which measures the REST
// round trips rather than the pass. Needs the local backend's BALTRUNE_* variables; without them it
// says so and exits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/due_work/due_work_pass.h"
#include "app/services/identity/auth_service.h"
#include "app/services/recurring/recurrence_service.h"
#include "app/services/sync/job_reminder_service.h"
#include "base/time.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : env(env), owner(bench::signInOwner(env, "due-pass-bench", "Bench Due Work")) {
    app::AuthService::instance().setCurrentUser(*app::SupaLoom::client()->auth().currentUser());
    member = bench::connectAs(env, owner.userId);
    prepare("invoices",
            "select * from public.invoice_reminders where organization_id = $1::uuid and status "
            "= 'scheduled' and reminder_date <= now() order by id limit 1000");
    prepare("jobs",
            "select * from public.job_reminders where organization_id = $1::uuid and (status = "
            "'scheduled' or (status = 'sending' and updated_at < now() - interval '10 minutes')) "
            "and reminder_date <= now()");
    prepare("agreements",
            "select * from public.service_agreements where organization_id = $1::uuid and active "
            "and next_service_date <= current_date order by next_service_date desc");
    prepare("visits", "select public.generate_due_recurring_visits($1::uuid, 90)::text");
  }
  ~Fixture() { PQfinish(member); }

  void prepare(const char* name, const std::string& sql) {
    bench::check(PQprepare(member, name, sql.c_str(), 0, nullptr), PGRES_COMMAND_OK);
  }
  void run(const char* name) {
    const char* params[] = {owner.organizationId.c_str()};
    bench::check(PQexecPrepared(member, name, 1, params, nullptr, nullptr, 0), PGRES_TUPLES_OK);
  }

  backend::testing::BackendEnv env;
  bench::SignedInOwner owner;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The pass's due queries as its steps send them, with none of the steps' own work around them.
base::Future<int> bareDueQueries(std::string org) {
  using supabase::Condition;
  auto client = app::SupaLoom::client();
  const base::DateTime now = base::DateTime::nowUtc();
  const std::string nowText = now.toIso8601String();
  const std::string staleClaims = now.subtract(std::chrono::minutes(10)).toIso8601String();
  const std::string today = app::RecurrenceService::dateOnly(base::DateTime::now());
  int rows = 0;
  rows += static_cast<int>((co_await client->from("invoice_reminders")
                                .select("*")
                                .eq("organization_id", org)
                                .eq("status", "scheduled")
                                .lte("reminder_date", nowText)
                                .listByKeys({"id"}))
                               .size());
  rows += static_cast<int>(
      (co_await client->from("job_reminders")
           .select("*")
           .eq("organization_id", org)
           .or_({Condition::eq("status", "scheduled"),
                 Condition::and_({Condition::eq("status", app::JobReminderService::kClaimedStatus),
                                  Condition::lt("updated_at", staleClaims)})})
           .lte("reminder_date", nowText)
           .list())
          .size());
  rows += static_cast<int>((co_await client->from("service_agreements")
                                .select("*")
                                .eq("organization_id", org)
                                .eq("active", true)
                                .lte("next_service_date", today)
                                .order("next_service_date", /*ascending=*/false)
                                .execute())
                               .size());
  const base::Json visits = co_await client->rpc(
      "generate_due_recurring_visits",
      {{"p_organization_id", org}, {"p_horizon_days", app::RecurrenceService::kHorizonDays}});
  if (const auto made = visits.find("created"); made != visits.end() && *made != 0) ++rows;
  co_return rows;
}

void BM_BareDueQueriesRest(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    if (bench::wait(bareDueQueries(f.owner.organizationId)) != 0)
      state.SkipWithError("something was due");
  }
}
BENCHMARK(BM_BareDueQueriesRest)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BareDueQueriesLibpq(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    for (const char* q : {"invoices", "jobs", "agreements", "visits"}) f.run(q);
  }
}
BENCHMARK(BM_BareDueQueriesLibpq)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_DuePassNothingDue(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    if (bench::wait(app::processAllReminders()) != 0) state.SkipWithError("something was due");
  }
}
BENCHMARK(BM_DuePassNothingDue)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  const std::string pass = bench::withIterations("BM_DuePassNothingDue", 50);
  return bench::runAndReport(
      {},
      {{pass, bench::withIterations("BM_BareDueQueriesRest", 50), 1.3},
       bench::forInformation(pass, bench::withIterations("BM_BareDueQueriesLibpq", 50),
                             "REST round trips against prepared statements")},
      5);
}
