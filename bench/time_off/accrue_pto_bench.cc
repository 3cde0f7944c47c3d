// Accrual of a year of time-card hours for 100 people through accrue_pto, over raw libpq as the
// owner, against one sum of those punches (for information); and the rerun that finds nothing to
// accrue against its checks as plain statements in one transaction (the members' banks made sure
// of, none due; goal: at most 2 times), and against one select of the banks (for information).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

// The signed-in owner counts as one of them: the seeding adds users for generate_series(2, 100),
// which is 99 more. The benchmarks also use this number as the fewest rows a result may have.
constexpr int kPeople = 100;

// Seeds one organization with members, punches and a leave policy over libpq, then builds the SQL
// the benchmarks send, so that no string building falls into the measured loops. The steps depend
// on each other: the punches are derived from the members, so those have to be in first.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "pto-bench", "Bench Leave")) {
    // This connection does the seeding, the reset and the bare checks; the one below, opened with
    // the owner's user id, runs accrue_pto and the plain selects.
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    // For statements that return no rows: a select would end in PGRES_TUPLES_OK and fail the
    // check.
    const auto run = [&](const std::string& sql) { bench::check(PQexec(pg, sql.c_str()), PGRES_COMMAND_OK); };
    // Random ids in the addresses keep them distinct when the benchmark runs again on the same
    // database.
    run("with u as (insert into auth.users (id, email) select gen_random_uuid(), "
        "'pto-bench-' || gen_random_uuid() || '@example.test' from generate_series(2, " +
        std::to_string(kPeople) + ") returning id) insert into public.organization_members "
        "(organization_id, user_id) select " + org + ", id from u");
    // The hire date is the first day of the punches. It is also where the due check starts for a
    // bank without a last accrual, so the whole year is due.
    run("update public.organization_members set hired_on = current_date - 364 "
        "where organization_id = " + org);
    // Weekdays of the last year: in at 08:00, lunch 12:00 to 12:30, out at 16:30.
    run("insert into public.time_card_punches (organization_id, user_id, punch_type, punched_at) "
        "select m.organization_id, m.user_id, p.t, d + p.at from public.organization_members m "
        "cross join generate_series(current_date - 364, current_date - 1, interval '1 day') d "
        "cross join (values ('clock_in', interval '8 hours'), ('lunch_start', interval '12 hours'), "
        "('lunch_end', interval '12.5 hours'), ('clock_out', interval '16.5 hours')) p (t, at) "
        "where m.organization_id = " + org + " and extract(isodow from d) < 6");
    // Has to come before the update, which would also succeed if it matched no policy. Each seeded
    // day is 8.5 hours less half an hour of lunch, so at 0.0385 a day worked comes to 8 * 0.0385 =
    // 0.308 hours of leave.
    bench::scalar(member, "select public.ensure_default_pto_policies(" + org + ")");
    run("update public.pto_policies set accrual_method = 'per_hour_worked', "
        "hours_per_hour_worked = 0.0385 where leave_type = 'vacation' and organization_id = " + org);
    // Gives the planner statistics for the rows just inserted, without waiting for autovacuum.
    run("analyze public.time_card_punches");
    accrue = "select public.accrue_pto(" + org + ", current_date)";
    // Covers the same days as the seeded punches and groups by person, so it returns one row for
    // each of the 100.
    sum = "select user_id, sum(extract(epoch from punched_at)) from public.time_card_punches "
          "where organization_id = " + org + " and punched_at >= current_date - 364 "
          "group by user_id";
    balances = "select * from public.pto_balances where organization_id = " + org;
    // What a rerun must find out, as plain statements in one transaction: every member has a
    // bank of each tracked leave, and none is due a day since its last accrual.
    idleChecks =
        "begin; select 1 from public.organizations where id = " + org + " for update; "
        "insert into public.pto_balances (organization_id, user_id, leave_type) select " + org +
        ", m.user_id, p.leave_type from public.organization_members m join public.pto_policies p "
        "on p.organization_id = " + org + " and p.is_active and p.tracks_balance where "
        "m.organization_id = " + org + " on conflict (organization_id, user_id, leave_type) do "
        "nothing; select count(*) from public.organization_members m join public.pto_policies p "
        "on p.organization_id = " + org + " and p.is_active and p.tracks_balance join "
        "public.pto_balances b on b.organization_id = " + org + " and b.user_id = m.user_id and "
        "b.leave_type = p.leave_type where m.organization_id = " + org + " and coalesce("
        "b.last_accrued_on + 1, m.hired_on, m.created_at::date) <= current_date; commit";
    // Keeps the bank rows but clears last_accrued_on, so the due date falls back to hired_on and
    // the full year can be accrued again. PQexec reports the result of the last statement, here
    // the update.
    reset = "delete from public.pto_ledger where organization_id = " + org +
            "; update public.pto_balances set hours = 0, accrued_ytd = null, used_ytd = null, "
            "last_accrued_on = null where organization_id = " + org;
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string accrue, sum, balances, reset, idleChecks;
};

std::optional<backend::testing::BackendEnv> env;

// Built on the first call, which needs env to be set. Each benchmark calls it ahead of its loop,
// so the seeding isn't timed; they all share the same rows, and what one leaves in the banks the
// next one meets.
Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void expectRows(PGconn* conn, const std::string& sql, int atLeast) {
  PGresult* res = PQexec(conn, sql.c_str());
  // The status is tested first because a failed query also has no tuples: its error goes to
  // bench::check instead of being reported as too few rows.
  if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) < atLeast)
    throw std::runtime_error("too few rows from: " + sql);
  bench::check(res, PGRES_TUPLES_OK);
}

void BM_SumOfPunches(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) expectRows(f.member, f.sum, kPeople);
}
BENCHMARK(BM_SumOfPunches)->Unit(benchmark::kMillisecond);

// The reset runs before every accrual with the timer paused. Without it only the first iteration
// would have a year to accrue, and the later ones would time an idle rerun.
void BM_AccrueAYear(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    PGresult* res = PQexec(f.pg, f.reset.c_str());
    bench::check(res, PGRES_COMMAND_OK);
    state.ResumeTiming();
    const std::string written = bench::scalar(f.member, f.accrue);
    // The function's result arrives as text; fewer than one for each person means the year wasn't
    // accrued for everybody.
    if (std::stoi(written) < kPeople) throw std::runtime_error("accrual wrote " + written);
  }
}
BENCHMARK(BM_AccrueAYear)->Unit(benchmark::kMillisecond);

void BM_SelectBalances(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) expectRows(f.member, f.balances, kPeople);
}
BENCHMARK(BM_SelectBalances)->Unit(benchmark::kMillisecond);

// The accrual ahead of the loop brings the banks up to date whatever ran before, so each timed
// call must answer 0.
void BM_IdleRerun(benchmark::State& state) {
  auto& f = fixture();
  bench::scalar(f.member, f.accrue);
  for (auto _ : state)
    if (bench::scalar(f.member, f.accrue) != "0") throw std::runtime_error("a rerun accrued");
}
BENCHMARK(BM_IdleRerun)->Unit(benchmark::kMillisecond);

// Needs the same accrual first, so that the insert meets only existing banks and the count finds
// none due. The last statement is a commit, hence PGRES_COMMAND_OK although the batch contains
// selects.
void BM_IdleChecksBare(benchmark::State& state) {
  auto& f = fixture();
  bench::scalar(f.member, f.accrue);
  for (auto _ : state) bench::check(PQexec(f.pg, f.idleChecks.c_str()), PGRES_COMMAND_OK);
}
BENCHMARK(BM_IdleChecksBare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Without a backend the program ends with 0 before any benchmark can reach the fixture, which
  // dereferences env.
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({},
                             {bench::forInformation("BM_AccrueAYear", "BM_SumOfPunches",
                                                    "pairs the punches and works out each day's "
                                                    "stretches, which one sum skips"),
                                  {"BM_IdleRerun", "BM_IdleChecksBare", 2.0},
                                  bench::forInformation("BM_IdleRerun", "BM_SelectBalances",
                                                        "one read of the banks, without making "
                                                        "sure each member has one and finding "
                                                        "none due")},
                             3);
}
