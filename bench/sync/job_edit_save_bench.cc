// Twenty edits of one job saved in a row against the local backend: a note edited and pushed as
// the job page's notes card pushes it, and a title edited and saved as the job sheet saves it
// from the job page (the push carrying the job's workstation requirement). Not timed:
// counted, for the figure that holds on any network. A save awaits each of its requests before
// the next, so its round trips are its requests plus two for every connection it opened (the TCP
// and the TLS handshakes a hosted backend costs); the baseline is one round trip a save. The
// requests are counted as the client starts them, the connections as a forwarder in front of the
// backend accepts them.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/services/resources/capacity_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_device.h"
#include "bench/bench_ratio.h"
#include "platform/http/http_client.h"

namespace {

using bench::wait;

std::optional<backend::testing::BackendEnv> env;

// Passes every connection on to the backend's port, counting them.
class CountingForwarder {
 public:
  explicit CountingForwarder(int backendPort)
      : backendPort_(backendPort), service_(g_socket_service_new()) {
    port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
    g_signal_connect(service_, "incoming", G_CALLBACK(&CountingForwarder::incoming), this);
    g_socket_service_start(service_);
  }
  ~CountingForwarder() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_; }

 private:
  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*,
                           gpointer data) {
    auto* self = static_cast<CountingForwarder*>(data);
    ++self->accepted_;
    GSocketClient* connector = g_socket_client_new();
    GSocketConnection* backend = g_socket_client_connect_to_host(
        connector, "127.0.0.1", static_cast<guint16>(self->backendPort_), nullptr, nullptr);
    g_object_unref(connector);
    if (!backend) return TRUE;
    g_io_stream_splice_async(G_IO_STREAM(connection), G_IO_STREAM(backend), G_IO_STREAM_SPLICE_NONE,
                             G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(backend);
    return TRUE;
  }

  int backendPort_;
  GSocketService* service_;
  guint16 port_ = 0;
  int accepted_ = 0;
};

int portOf(const std::string& url) {
  return std::stoi(url.substr(url.rfind(':') + 1));
}

struct Figures {
  double requests = 0;
  double connections = 0;
  double roundTrips() const { return requests + 2 * connections; }
  std::string text() const {
    char out[120];
    std::snprintf(out, sizeof out, "%.2f requests and %.2f new connections a save", requests,
                  connections);
    return out;
  }
};

constexpr int kSaves = 20;

// Twenty saves of one edit, after a first push that put the job on the backend; withResources:
// each save also replaces the job's workstation requirement, as the sheet's save does.
Figures measure(const std::string& column, bool withResources) {
  CountingForwarder forwarder(portOf(env->url));
  auto client = supabase::SupabaseClient::create(forwarder.url(), env->serviceKey);
  backend::Db db(env->databaseUrl);
  const std::string org = backend::testing::createOrganization(db, "Job edit bench " + column);
  db.exec(
      "insert into public.clients (organization_id, client_id, first_name) "
      "values ($1, 'C-bench', 'Bench')",
      {org});
  bench::BenchDevice device;
  const app::SyncContext ctx = device.ctx(client, org);
  wait(device.db->rawInsert(
      "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-bench', 'Bench', 1)"));
  wait(device.db->rawInsert(
      "INSERT INTO local_jobs (job_Id, client_id, title, status, organization_id, synced) "
      "VALUES ('EDIT-1', 'C-bench', 'Bench job', 'open', ?, 0)",
      {org}));
  wait(app::JobCloudSync::pushLocalJobByBusinessId(ctx, "EDIT-1"));
  const std::int64_t jobId = std::stoll(std::string(
      db.exec("select id from public.jobs where organization_id = $1 and job_id = 'EDIT-1'", {org})
          .text(0, 0)));
  const std::int64_t workstation = std::stoll(std::string(
      db.exec("insert into public.org_resources (organization_id, name) values ($1, 'Bay 1') "
              "returning id",
              {org})
          .text(0, 0)));

  auto requests = std::make_shared<int>(0);
  http::HttpClient::setRequestObserver([requests]() -> http::HttpClient::RequestWatch {
    ++*requests;
    return {};
  });
  Figures total;
  for (int i = 0; i < kSaves; ++i) {
    wait(device.db->rawUpdate(
        "UPDATE local_jobs SET " + column + " = ?, synced = 0 WHERE job_Id = 'EDIT-1'",
        {"Edit " + std::to_string(i)}));
    *requests = 0;
    const int before = forwarder.accepted();
    if (withResources) {
      const auto carried =
          wait(app::JobCloudSync::pushLocalJobByBusinessId(ctx, "EDIT-1", {{workstation}, {}}));
      if (carried.state == app::CarriedResources::State::kNotCarried)
        wait(app::CapacityService::replaceResourceRequirements(ctx, jobId, {workstation}));
    } else {
      wait(app::JobCloudSync::pushLocalJobByBusinessId(ctx, "EDIT-1"));
    }
    total.requests += *requests;
    total.connections += forwarder.accepted() - before;
  }
  http::HttpClient::setRequestObserver({});
  client->dispose();
  total.requests /= kSaves;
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
      "; round trips a save of 20 in a row, counted: requests + 2 a new connection";
  return bench::runAndReport({
      {"BM_NoteEditSave/iterations:1/manual_time", "BM_OneRoundTrip/iterations:1/manual_time", 1.2,
       false, false, "a note edited: " + notes->text() + note},
      {"BM_TitleEditSave/iterations:1/manual_time", "BM_OneRoundTrip/iterations:1/manual_time", 1.2,
       false, false, "the title edited, saved with the workstation: " + title->text() + note},
  });
}
