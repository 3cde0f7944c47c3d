// The due-work pass with nothing due (no reminders, agreements or schedules in the organization),
// through the app's services over the REST interface under the owner's row policies, against the
// same due queries made bare over libpq as that member: the invoice reminders due, the
// organization's settings row, the job reminders due and the recurring visits' due procedure
// (goal: at most 1.3 times). Needs the local backend's BALTRUNE_* variables; without them it says
// so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/due_work/due_work_pass.h"
#include "app/services/identity/auth_service.h"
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
            "= 'scheduled' and reminder_date <= now()");
    prepare("settings", "select * from public.organizations where id = $1::uuid limit 1");
    prepare("jobs",
            "select * from public.job_reminders where organization_id = $1::uuid and status = "
            "'scheduled' and reminder_date <= now()");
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

void BM_BareDueQueries(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    for (const char* q : {"invoices", "settings", "jobs", "visits"}) f.run(q);
  }
}
BENCHMARK(BM_BareDueQueries)->Unit(benchmark::kMillisecond)->Iterations(50);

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
  return bench::runAndReport({},
                             {{bench::withIterations("BM_DuePassNothingDue", 50),
                               bench::withIterations("BM_BareDueQueries", 50), 1.3}},
                             5);
}
