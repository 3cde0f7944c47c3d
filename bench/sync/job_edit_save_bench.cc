// Twenty edits of one job saved in a row against the local backend behind the delay proxy: a note
// edited and pushed as the job page's notes card pushes it, and a title edited and saved as the
// job sheet saves it from the job page (the push carrying the job's workstation requirement). Both
// pushes run what the app's pushes run after them (the auto-assignment of a one-technician
// organization, which assigned the job on its first push). Not timed: counted, for the figure that
// holds on any network. A save's round trips are its rounds of requests (requests in flight
// together are one) plus two for every connection it opened (the TCP and the TLS handshakes a
// hosted backend costs); the baseline is one round trip a save.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/services/identity/technician_roster_service.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_device.h"
#include "bench/bench_ratio.h"
#include "platform/http/testing/delay_proxy.h"
#include "platform/http/testing/rounds_counter.h"

namespace {

using bench::wait;

std::optional<backend::testing::BackendEnv> env;

struct Figures {
  double rounds = 0;
  double connections = 0;
  // The job's first push, which put it on the backend.
  int firstSaveRounds = 0;
  double roundTrips() const { return rounds + 2 * connections; }
  std::string text() const {
    char out[160];
    std::snprintf(out, sizeof out,
                  "%.2f rounds and %.2f new connections a save (the first save of the new job: %d "
                  "rounds)",
                  rounds, connections, firstSaveRounds);
    return out;
  }
};

constexpr int kSaves = 20;

// Twenty saves of one edit, after a first push that put the job on the backend; withResources:
// each save also replaces the job's workstation requirement, as the sheet's save does.
Figures measure(const std::string& column, bool withResources) {
  http::testing::DelayProxy proxy(env->url, {.delay = std::chrono::milliseconds(5)});
  auto client = supabase::SupabaseClient::create(proxy.url(), env->serviceKey);
  backend::Db db(env->databaseUrl);
  const std::string org = backend::testing::createOrganization(db, "Job edit bench " + column);
  db.exec(
      "insert into public.clients (organization_id, client_id, first_name) "
      "values ($1, 'C-bench', 'Bench')",
      {org});
  db.exec(
      "insert into public.technicians (organization_id, full_name, is_active) "
      "values ($1, 'Ann', true)",
      {org});
  bench::BenchDevice device;
  app::SyncContext ctx = device.ctx(client, org);
  ctx.afterJobPushed = app::TechnicianRosterService::afterPushHook(ctx);
  wait(device.db->rawInsert(
      "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-bench', 'Bench', 1)"));
  wait(device.db->rawInsert(
      "INSERT INTO local_jobs (job_Id, client_id, title, status, organization_id, synced) "
      "VALUES ('EDIT-1', 'C-bench', 'Bench job', 'open', ?, 0)",
      {org}));
  Figures total;
  {
    http::testing::ClientRounds first;
    wait(app::JobCloudSync::pushLocalJobByBusinessId(ctx, "EDIT-1"));
    total.firstSaveRounds = first.rounds();
  }
  const std::int64_t jobId = std::stoll(std::string(
      db.exec("select id from public.jobs where organization_id = $1 and job_id = 'EDIT-1'", {org})
          .text(0, 0)));
  const std::int64_t workstation = std::stoll(std::string(
      db.exec("insert into public.org_resources (organization_id, name) values ($1, 'Bay 1') "
              "returning id",
              {org})
          .text(0, 0)));

  for (int i = 0; i < kSaves; ++i) {
    wait(device.db->rawUpdate(
        "UPDATE local_jobs SET " + column + " = ?, synced = 0 WHERE job_Id = 'EDIT-1'",
        {"Edit " + std::to_string(i)}));
    http::testing::ClientRounds rounds;
    const int before = proxy.connections();
    if (withResources) {
      const auto carried =
          wait(app::JobCloudSync::pushLocalJobByBusinessId(ctx, "EDIT-1", {{workstation}, {}}));
      if (carried.state == app::CarriedResources::State::kNotCarried)
        wait(app::CapacityService::replaceResourceRequirements(ctx, jobId, {workstation}));
    } else {
      wait(app::JobCloudSync::pushLocalJobByBusinessId(ctx, "EDIT-1"));
    }
    total.rounds += rounds.rounds();
    total.connections += proxy.connections() - before;
  }
  client->dispose();
  total.rounds /= kSaves;
  total.connections /= kSaves;
  return total;
}

std::optional<Figures> notes, title;

void reportRoundTrips(benchmark::State& state, const Figures& f) {
  for (auto _ : state) state.SetIterationTime(f.roundTrips());
}

void BM_NoteEditSave(benchmark::State& state) {
  reportRoundTrips(state, *notes);
}
BENCHMARK(BM_NoteEditSave)->UseManualTime()->Iterations(1);

void BM_TitleEditSave(benchmark::State& state) {
  reportRoundTrips(state, *title);
}
BENCHMARK(BM_TitleEditSave)->UseManualTime()->Iterations(1);

void BM_OneRoundTrip(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.0);
}
BENCHMARK(BM_OneRoundTrip)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "job_edit_save_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  notes = measure("access_notes", false);
  title = measure("title", true);
  benchmark::Initialize(&argc, argv);
  const std::string note =
      "; round trips a save of 20 in a row, counted: rounds + 2 a new connection";
  return bench::runAndReport({
      {"BM_NoteEditSave/iterations:1/manual_time", "BM_OneRoundTrip/iterations:1/manual_time", 1.2,
       false, false, "a note edited: " + notes->text() + note},
      {"BM_TitleEditSave/iterations:1/manual_time", "BM_OneRoundTrip/iterations:1/manual_time", 1.2,
       false, false, "the title edited, saved with the workstation: " + title->text() + note},
  });
}
