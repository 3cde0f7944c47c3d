// One peer-sync pass of a job page (push of the device's unsynced sessions, pull of the sessions
// changed since the last pull, the job's session list read again) in an organization of 50,000
// job sessions, beside the same pass in one of 50 (goal: at most twice as long). Before each pass
// a crew mate changes one session on the backend and the device edits one of its own. Needs the
// local backend's BALTRUNE_* variables (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"
#include "platform/prefs/preferences.h"

namespace {

namespace fs = std::filesystem;

std::optional<backend::testing::BackendEnv> env;
std::shared_ptr<supabase::SupabaseClient> client;
std::unique_ptr<backend::Db> db;

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// One organization on the backend and a device that has pulled all of its sessions once.
struct Organization {
  std::string id, prefix;
  int sessions = 0;
  int jobs = 0;
  int pass = 0;
  fs::path dir;
  std::shared_ptr<sqlite::Database> local;
  std::shared_ptr<prefs::InMemoryPreferences> prefs = std::make_shared<prefs::InMemoryPreferences>();

  Organization(const std::string& name, int sessionCount, int jobCount)
      // Session numbers are unique across organizations: the process id keeps a second run on
      // the same backend from meeting the first one's.
      : prefix(name + std::to_string(getpid()) + "-"), sessions(sessionCount), jobs(jobCount) {
    id = backend::testing::createOrganization(*db, "Peer sync " + name);
    db->exec(
        "insert into public.jobs (organization_id, job_id, title, status) "
        "select $1, $2 || g, 'Job ' || g, 'open' from generate_series(1, " +
            std::to_string(jobs) + ") g",
        {id, prefix});
    // Changed over the last days, one a second: the server's own stamp would make them all look
    // new to the first passes.
    db->exec("set session_replication_role = replica");
    db->exec(
        "insert into public.job_sessions (organization_id, session_id, job_id, start_time, "
        "end_time, duration_minutes, notes, updated_at) "
        "select $1, $2 || 's' || g, j.id, now() - interval '2 days' + g * interval '1 minute', "
        "now() - interval '2 days' + (g + 45) * interval '1 minute', 45, 'step ' || g, "
        "now() - interval '3 days' + g * interval '1 second' "
        "from generate_series(1, " + std::to_string(sessions) + ") g "
        "join public.jobs j on j.organization_id = $1 and j.job_id = $2 || (1 + g % " +
            std::to_string(jobs) + ")",
        {id, prefix});
    db->exec("set session_replication_role = origin");

    std::string pattern = (fs::temp_directory_path() / "baltrune_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    fs::copy_file(app::baseDatabaseAssetPath(), dir / "client_list.db");
    local = sqlite::Database::open((dir / "client_list.db").string());
    app::applySqliteSchemaMigrations(*local).get();
    local->execute("DELETE FROM local_jobs").get();
    local
        ->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
          for (int g = 1; g <= jobs; ++g)
            co_await t.insert("local_jobs", {{"job_Id", prefix + std::to_string(g)},
                                             {"title", "Job " + std::to_string(g)},
                                             {"status", "open"},
                                             {"organization_id", id},
                                             {"synced", 1}});
        })
        .get();
    wait(app::pullJobSessionsFromSupabase(ctx()));  // the device is up to date
  }
  ~Organization() {
    local->close();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  app::SyncContext ctx() const {
    app::SyncContext c;
    c.db = local;
    c.client = client;
    c.prefs = prefs;
    c.organizationId = id;
    return c;
  }
  std::int64_t localCount() {
    return local->rawQuery("SELECT COUNT(*) AS n FROM local_job_sessions").get()[0]["n"].asInteger();
  }
  // What happens between two passes: a crew mate's change and one of the device's own, among
  // the same ten sessions in both organizations, so both passes read as many changed rows.
  void changesMeanwhile() {
    ++pass;
    db->exec("update public.job_sessions set notes = 'changed ' || $4 where organization_id = $1 "
             "and session_id = $2 || 's' || $3",
             {id, prefix, std::to_string(1 + pass % 10), std::to_string(pass)});
    local
        ->rawUpdate("UPDATE local_job_sessions SET notes = ?, synced = 0 WHERE session_id = ?",
                    {"edited " + std::to_string(pass), prefix + "s" + std::to_string(11 + pass % 10)})
        .get();
  }
  void peerSyncPass() {
    wait(app::syncLocalJobSessionsToSupabase(ctx()));
    wait(app::pullJobSessionsFromSupabase(ctx()));
    benchmark::DoNotOptimize(
        local->rawQuery("SELECT * FROM local_job_sessions WHERE job_id = ?", {prefix + "1"}).get());
  }
};

std::unique_ptr<Organization> large, small;

void pass(benchmark::State& state, Organization& org) {
  for (auto _ : state) {
    state.PauseTiming();
    org.changesMeanwhile();
    state.ResumeTiming();
    org.peerSyncPass();
  }
  state.counters["local_sessions"] = static_cast<double>(org.localCount());
}

void BM_PeerSyncPass50000(benchmark::State& state) { pass(state, *large); }
void BM_PeerSyncPass50(benchmark::State& state) { pass(state, *small); }

BENCHMARK(BM_PeerSyncPass50000)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_PeerSyncPass50)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "timer_peer_sync_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  db = std::make_unique<backend::Db>(env->databaseUrl);
  // A service-role client: the benchmark measures the sync, not the row policies.
  client = supabase::SupabaseClient::create(env->url, env->serviceKey);
  large = std::make_unique<Organization>("PSL", 50'000, 500);
  small = std::make_unique<Organization>("PSS", 50, 5);
  // A settled database, as a backend in use has: statistics current, caches warm.
  db->exec("vacuum analyze public.job_sessions");
  db->exec("vacuum analyze public.jobs");
  for (int i = 0; i < 10; ++i) {
    for (Organization* org : {large.get(), small.get()}) {
      org->changesMeanwhile();
      org->peerSyncPass();
    }
  }
  std::printf("local sessions after the first pull: %lld and %lld\n",
              static_cast<long long>(large->localCount()), static_cast<long long>(small->localCount()));
  benchmark::Initialize(&argc, argv);
  const int rc = bench::runAndReport({
      {"BM_PeerSyncPass50000", "BM_PeerSyncPass50", 2.0, false, true,
       "medians of 5 runs of 20 passes"},
  });
  large.reset();
  small.reset();
  return rc;
}
