// A week of timesheets over 10,000 job sessions of one organization against the local backend:
// loading the week's summaries (sessions with their jobs and technicians, and the roster) and
// writing both CSV files, beside the same two reads sent bare through the REST client in the same
// run (the week's sessions with their jobs and technicians, and the roster; goal: at most 1.5
// times as long). The bare read of the sessions' own columns is printed for information. Needs
// the local backend's BALTRUNE_* variables (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/timesheets/timesheet_service.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

std::optional<backend::testing::BackendEnv> env;
std::string org;
constexpr int kSessions = 10'000;
const base::DateTime kWeek = base::DateTime::utc(2026, 3, 2, 5);  // Monday 00:00 in New York

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

void setUp() {
  setenv("TZ", "America/New_York", 1);
  tzset();
  backend::Db db(env->databaseUrl);
  org = backend::testing::createOrganization(db, "Timesheet bench");
  db.exec(
      "insert into public.technicians (organization_id, full_name, hourly_rate, is_active) "
      "select $1, 'Tech ' || g, 18 + g, true from generate_series(1, 25) g",
      {org});
  db.exec(
      "insert into public.jobs (organization_id, job_id, title, status) "
      "select $1, 'TS-' || g, 'Job ' || g, 'open' from generate_series(1, 400) g",
      {org});
  // Spread over the week, a fifth of them recorded on devices (no technician).
  db.exec(
      "insert into public.job_sessions (organization_id, session_id, job_id, technician_id, "
      "start_time, end_time, duration_minutes, notes) "
      "select $1, $1 || '-' || g, j.id, case when g % 5 = 0 then null else t.id end, "
      "$2::timestamptz + (g % 7) * interval '1 day' + (g % 600) * interval '1 minute', "
      "$2::timestamptz + (g % 7) * interval '1 day' + (g % 600 + 45) * interval '1 minute', 45, "
      "'step ' || g "
      "from generate_series(1, " + std::to_string(kSessions) + ") g "
      "join lateral (select id from public.jobs where organization_id = $1 "
      "              order by id offset (g % 400) limit 1) j on true "
      "join lateral (select id from public.technicians where organization_id = $1 "
      "              order by id offset (g % 25) limit 1) t on true",
      {org, kWeek.toIso8601String()});
  // As autovacuum would have by then: without statistics the embeds scan by organization.
  db.exec("analyze public.technicians, public.jobs, public.job_sessions");
  // A service-role client: the benchmark measures the timesheet, not the row policies.
  app::SupaLoom::reinitialize(env->serviceKey, env->url);
  app::AuthService::instance().setOrganizationContext(
      app::OrganizationContext{.organizationId = org, .role = "owner"});
}

void BM_WeekSummariesAndCsvs(benchmark::State& state) {
  auto& service = app::TimesheetService::instance();
  const base::DateTime end = app::TimesheetService::weekEnd(kWeek);
  std::size_t entries = 0;
  for (auto _ : state) {
    auto summaries = wait(service.buildSummaries(kWeek, end));
    auto standard = app::TimesheetService::buildCsv(summaries, kWeek);
    auto qbo = app::TimesheetService::buildQuickBooksPayrollCsv(summaries, kWeek);
    benchmark::DoNotOptimize(standard.data());
    benchmark::DoNotOptimize(qbo.data());
    entries = 0;
    for (const auto& s : summaries) entries += s.entries.size();
  }
  if (entries != kSessions) state.SkipWithError("the week lost sessions");
}

// The week's sessions read through REST with the given columns.
void readWeekOnce(benchmark::State& state, const char* columns) {
  const base::DateTime end = app::TimesheetService::weekEnd(kWeek);
  auto q = app::SupaLoom::client()->from("job_sessions");
  q.select(columns)
      .eq("organization_id", org)
      .gte("start_time", kWeek.toUtc().toIso8601String())
      .lt("start_time", end.toUtc().toIso8601String())
      .order("start_time", false)
      .order("id", false);
  auto rows = wait(q.listAll());
  if (rows.size() != kSessions) state.SkipWithError("the read lost rows");
}

void readWeek(benchmark::State& state, const char* columns) {
  for (auto _ : state) readWeekOnce(state, columns);
}

constexpr const char* kEmbedded =
    "id, job_id, technician_id, user_id, start_time, end_time, duration_minutes, notes, "
    "jobs(id, title, organization_id), technicians(id, full_name, hourly_rate)";

void BM_BareRestRead(benchmark::State& state) { readWeek(state, "*"); }

// The summaries' one read (sessions with their jobs and technicians embedded), without the
// summing and the CSVs: shows how much of the week is the backend's embedding.
void BM_EmbeddedRead(benchmark::State& state) { readWeek(state, kEmbedded); }

// The summaries' two reads, sent bare: the embedded sessions, then the active roster.
void BM_SameReadsBare(benchmark::State& state) {
  for (auto _ : state) {
    readWeekOnce(state, kEmbedded);
    auto q = app::SupaLoom::client()->from("technicians");
    q.select("id, full_name, hourly_rate, user_id")
        .eq("organization_id", org)
        .eq("is_active", true)
        .order("id", true);
    benchmark::DoNotOptimize(wait(q.listAll()));
  }
}

BENCHMARK(BM_WeekSummariesAndCsvs)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRestRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameReadsBare)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "timesheet_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  setUp();
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {"BM_WeekSummariesAndCsvs/iterations:5/real_time", "BM_SameReadsBare/iterations:5/real_time",
       1.5},
      bench::forInformation("BM_WeekSummariesAndCsvs/iterations:5/real_time",
                            "BM_BareRestRead/iterations:5/real_time",
                            "the sessions' own columns, without their jobs, technicians and the "
                            "roster the summaries need"),
  });
}
