// The job sync against the local backend, each beside its baseline in the same run:
// - pulling 10,000 jobs into an empty local table, beside the physical pipeline: the same pages
//   fetched over HTTP with their bodies discarded plus one bare transaction inserting the same rows
//   (one prepared insert on the database thread; goal: at most 1.3 times), and beside the bare
//   insert alone (for information: it fetches nothing); the pull's
//   reads alone and the decoding of the same bodies (in place, to trees, by the tree reader) show
//   where the rest goes;
// - pushing 1,000 unsynced jobs, beside 1,000 plain REST upserts of the same jobs (for
//   information: one request a job of the push's several); the requests per pushed job are
//   counted once through a forwarder and printed.
// Needs the local backend's BALTRUNE_* variables (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_device.h"
#include "bench/bench_ratio.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences.h"

namespace {

namespace fs = std::filesystem;

std::optional<backend::testing::BackendEnv> env;
std::string org;
std::shared_ptr<supabase::SupabaseClient> client;
constexpr int kPullRows = 10'000;
constexpr int kPushRows = 1'000;
int run = 0;

using bench::wait;

struct LocalDevice : bench::BenchDevice {
  app::SyncContext ctx(std::shared_ptr<supabase::SupabaseClient> c = client) const {
    return BenchDevice::ctx(std::move(c), org);
  }
  void typeJobs(const std::string& prefix, int n) {
    db->rawInsert(
          "INSERT INTO local_clients (client_id, first_name, synced) "
          "VALUES ('C-bench', 'Bench', 1)")
        .get();
    db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
        for (int i = 0; i < n; ++i)
          co_await t.insert("local_jobs", {{"job_Id", prefix + std::to_string(i)},
                                           {"client_id", "C-bench"},
                                           {"title", "Bench job"},
                                           {"status", "open"},
                                           {"access_notes", "gate " + std::to_string(i)},
                                           {"scheduled_date", 1'767'225'600'000'000LL},
                                           {"synced", 0}});
      }).get();
  }
};

void setUp() {
  backend::Db db(env->databaseUrl);
  org = backend::testing::createOrganization(db, "Sync bench");
  db.exec(
      "insert into public.jobs (organization_id, job_id, title, status, access_notes, notes, "
      "scheduled_date, estimated_hours) select $1, 'PULL-' || g, 'Job ' || g, 'open', "
      "'gate ' || g, 'note ' || g, now() + g * interval '1 hour', 1.5 "
      "from generate_series(1, " +
          std::to_string(kPullRows) + ") g",
      {org});
  db.exec(
      "insert into public.clients (organization_id, client_id, first_name) "
      "values ($1, 'C-bench', 'Bench')",
      {org});
  // A service-role client: the benchmark measures the sync, not the row policies.
  client = supabase::SupabaseClient::create(env->url, env->serviceKey);
}

void BM_PullJobs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<LocalDevice>();
    state.ResumeTiming();
    wait(app::pullJobsFromSupabase(device->ctx()));
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
}

// The reads of the pull alone, to show how much of it is the network and decoding.
void BM_FetchOnly(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(wait(client->from("jobs")
                                      .select("*")
                                      .eq("organization_id", org)
                                      .listByKeys({"updated_at", "id"})));
}

// The targets of the pull's pages: keyset pages of 1,000 in (updated_at, id) order, as the pull
// asks for them, each after the last row of the one before.
std::vector<std::string> pageTargets() {
  auto read =
      client->from("jobs").select("*").eq("organization_id", org).listByKeys({"updated_at", "id"});
  const supabase::Rows rows = wait(read);
  std::vector<std::string> out;
  // Full pages, then the short last one, then the empty page after its last row.
  for (std::size_t from = 0;; from = std::min(from + 1000, rows.size())) {
    auto q = client->from("jobs").select("*").eq("organization_id", org);
    q.order("updated_at", true).order("id", true).limit(1000);
    if (from > 0) {
      const base::Json updatedAt = rows[from - 1].find("updated_at")->toJson();
      const base::Json id = rows[from - 1].find("id")->toJson();
      q.or_({supabase::Condition::gt("updated_at", updatedAt),
             supabase::Condition::and_({supabase::Condition::eq("updated_at", updatedAt),
                                        supabase::Condition::gt("id", id)})});
    }
    out.push_back(q.build().target());
    if (from >= rows.size()) break;
  }
  return out;
}

std::vector<std::string> fetchBodies(http::HttpClient& http,
                                     const std::vector<std::string>& targets) {
  std::vector<std::string> bodies;
  for (const auto& target : targets) {
    http::Request r;
    r.url = env->url + target;
    r.headers = {{"apikey", env->serviceKey}, {"Authorization", "Bearer " + env->serviceKey}};
    bodies.push_back(wait(http.send(std::move(r))).body);
  }
  return bodies;
}

// The rows exactly as the pull stores them (its columns, its values), read back from a pulled
// table, for one prepared insert.
struct StoredRows {
  std::string sql;
  std::vector<sqlite::Args> rows;
};

StoredRows storedRows() {
  LocalDevice device;
  wait(app::pullJobsFromSupabase(device.ctx()));
  const supabase::Rows sample =
      wait(client->from("jobs").select("*").eq("organization_id", org).limit(1).list());
  std::string names, marks;
  const sqlite::Rows table = wait(device.db->rawQuery("PRAGMA table_info(local_jobs)"));
  for (const auto& info : table) {
    const std::string name = info["name"].asText();
    // The pull writes the backend's columns the table has, its business id as job_Id, synced
    // and a scheduled date.
    const bool written = name == "job_Id" || name == "synced" || name == "scheduled_date" ||
                         (name != "job_id" && sample.front().find(name));
    if (!written) continue;
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
  }
  StoredRows out;
  out.sql = "INSERT INTO local_jobs (" + names + ") VALUES (" + marks + ")";
  const sqlite::Rows stored = wait(device.db->rawQuery("SELECT " + names + " FROM local_jobs"));
  for (const auto& row : stored) out.rows.emplace_back(row.values().begin(), row.values().end());
  return out;
}

// The pull's rows stored in one bare transaction: one unit of work on the database thread, one
// prepared insert, the values made beforehand.
void bareInsert(sqlite::Database& db, const StoredRows& stored) {
  wait(db.transaction([&stored](sqlite::Connection& c) {
    auto st = c.prepare(stored.sql);
    for (const auto& row : stored.rows) {
      st.bindAll(row);
      st.run();
    }
  }));
}

void BM_BareInsert(benchmark::State& state) {
  const StoredRows rows = storedRows();
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<LocalDevice>();
    state.ResumeTiming();
    bareInsert(*device->db, rows);
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows.rows.size());
}

// The physical floor of a pull: its pages over HTTP, bodies dropped, then the bare insert.
void BM_PhysicalPipeline(benchmark::State& state) {
  const auto targets = pageTargets();
  const StoredRows rows = storedRows();
  http::HttpClient http;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<LocalDevice>();
    state.ResumeTiming();
    bytes = 0;
    for (const auto& body : fetchBodies(http, targets)) bytes += body.size();
    bareInsert(*device->db, rows);
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(targets.size());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// The pages' bodies alone over HTTP, and their decoding in memory three ways.
void BM_FetchBodiesOnly(benchmark::State& state) {
  const auto targets = pageTargets();
  http::HttpClient http;
  for (auto _ : state) benchmark::DoNotOptimize(fetchBodies(http, targets));
}

enum class Decode { kInPlace, kInPlaceToTree, kTreeReader };
void BM_Decode(benchmark::State& state, Decode how) {
  http::HttpClient http;
  const auto bodies = fetchBodies(http, pageTargets());
  for (auto _ : state) {
    for (const auto& body : bodies) {
      if (how == Decode::kTreeReader) {
        benchmark::DoNotOptimize(base::Json::parse(body));
        continue;
      }
      supabase::Rows rows = supabase::parseRows(body);
      if (how == Decode::kInPlaceToTree) benchmark::DoNotOptimize(rows.toJson());
      benchmark::DoNotOptimize(rows);
    }
  }
}

void BM_PushJobs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<LocalDevice>();
    device->typeJobs("PUSH-" + std::to_string(getpid()) + "-" + std::to_string(++run) + "-",
                     kPushRows);
    state.ResumeTiming();
    wait(app::syncLocalJobsToSupabase(device->ctx()));
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
  state.counters["jobs"] = kPushRows;
}

void BM_PlainUpserts(benchmark::State& state) {
  for (auto _ : state) {
    const std::string prefix =
        "PLAIN-" + std::to_string(getpid()) + "-" + std::to_string(++run) + "-";
    for (int i = 0; i < kPushRows; ++i) {
      wait(client->from("jobs")
               .upsert({{"organization_id", org},
                        {"job_id", prefix + std::to_string(i)},
                        {"client_id", 1},
                        {"title", "Bench job"},
                        {"status", "open"},
                        {"access_notes", "gate " + std::to_string(i)}},
                       "organization_id,job_id")
               .execute());
    }
  }
}

BENCHMARK(BM_PullJobs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PhysicalPipeline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FetchBodiesOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, in_place, Decode::kInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, in_place_to_tree, Decode::kInPlaceToTree)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, tree_reader, Decode::kTreeReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushJobs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainUpserts)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Requests per pushed job, counted once through a forwarder (not timed).
void countRequests() {
  app::testing::FaultProxy proxy(env->url);
  auto counted = supabase::SupabaseClient::create(proxy.url(), env->serviceKey);
  LocalDevice device;
  constexpr int kJobs = 50;
  device.typeJobs("COUNT-" + std::to_string(getpid()) + "-", kJobs);
  wait(app::syncLocalJobsToSupabase(device.ctx(counted)));
  std::printf("push: %.2f requests per new job (%zu for %d)\n",
              static_cast<double>(proxy.seen().size()) / kJobs, proxy.seen().size(), kJobs);
  counted->dispose();
}

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "job_sync_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  setUp();
  countRequests();
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {"BM_PullJobs/iterations:3/real_time", "BM_PhysicalPipeline/iterations:3/real_time", 1.3},
      bench::forInformation("BM_PullJobs/iterations:3/real_time",
                            "BM_BareInsert/iterations:3/real_time",
                            "the bare insert fetches nothing; the pages fetched and inserted are "
                            "the goal above"),
      bench::forInformation("BM_PushJobs/iterations:2/real_time",
                            "BM_PlainUpserts/iterations:2/real_time",
                            "one upsert a job against the push's requests a job printed above: "
                            "the client's number, the upsert, its notes read back, the job read "
                            "for its reminders and the reminders"),
  });
}
