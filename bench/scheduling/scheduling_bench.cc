// The dispatch day board and the day capacity board against the local backend, each beside its
// reads made bare in the same run: the same local read and the very requests the board sends
// (caught once through a forwarder), with their bodies discarded. The day board's go out all at
// once; the capacity board's in the rounds in which they depend on one another, each round's
// all at once (medians of rounds that run both back to back). Goals: at most 1.3 times for both. The device holds 20,000 jobs, 500 of them on the day; the organization
// has 60 technicians and 40 resources. Needs the local backend's BALTRUNE_* variables
// (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/resources/capacity_day_board.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/utils/local_datetime.h"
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
constexpr int kDeviceJobs = 20'000;
constexpr int kDayJobs = 500;
constexpr int kTechnicians = 60;
constexpr int kResources = 40;
const base::DateTime kDay = base::DateTime::local(2027, 5, 12);

using bench::wait;

struct LocalDevice : bench::BenchDevice {
  LocalDevice() {
    db->rawInsert(
          "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-1', 'Ann', 1)")
        .get();
    // The day's jobs through the day, the rest a day apart each side of it.
    db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
        for (int i = 0; i < kDeviceJobs; ++i) {
          const bool onDay = i < kDayJobs;
          const base::DateTime at = onDay
                                        ? kDay.add(std::chrono::minutes(6 + i * 2))
                                        : app::localMidnight(kDay, (i % 2 ? 1 : -1) * (1 + i % 300))
                                              .add(std::chrono::hours(9));
          co_await t.insert("local_jobs",
                            {{"job_Id", (onDay ? "DAY-" : "OTHER-") + std::to_string(i)},
                             {"client_id", "C-1"},
                             {"title", "Bench job"},
                             {"status", "Scheduled"},
                             {"estimated_hours", i % 3 ? 1.5 : 2.0},
                             {"scheduled_date", at.microsecondsSinceEpoch()},
                             {"synced", 1}});
        }
      }).get();
  }
  app::SyncContext ctx(std::shared_ptr<supabase::SupabaseClient> c = client) const {
    return BenchDevice::ctx(std::move(c), org);
  }
};

std::unique_ptr<LocalDevice> device;

void setUp() {
  backend::Db db(env->databaseUrl);
  org = backend::testing::createOrganization(db, "Scheduling bench");
  db.exec(
      "insert into public.technicians (organization_id, full_name, is_active, user_id) "
      "select $1, 'Tech ' || g, true, gen_random_uuid() from generate_series(1, " +
          std::to_string(kTechnicians) + ") g",
      {org});
  db.exec(
      "insert into public.org_resources (organization_id, name, resource_type) select $1, "
      "'Resource ' || g, case when g % 2 = 0 then 'workstation' else 'tool' end "
      "from generate_series(1, " +
          std::to_string(kResources) + ") g",
      {org});
  db.exec(
      "insert into public.jobs (organization_id, job_id, title) select $1, 'DAY-' || g, 'x' "
      "from generate_series(0, " +
          std::to_string(kDayJobs - 1) + ") g",
      {org});
  // One technician a job, a second on every tenth; one resource a job.
  db.exec(
      "insert into public.job_technicians (organization_id, job_id, technician_id) "
      "select $1, j.id, t.id from public.jobs j join lateral (select id from public.technicians "
      "where organization_id = $1 order by id offset (j.id % 60) limit 1) t on true "
      "where j.organization_id = $1",
      {org});
  db.exec(
      "insert into public.job_technicians (organization_id, job_id, technician_id) "
      "select $1, j.id, t.id from public.jobs j join lateral (select id from public.technicians "
      "where organization_id = $1 order by id offset ((j.id + 7) % 60) limit 1) t on true "
      "where j.organization_id = $1 and j.id % 10 = 0",
      {org});
  db.exec(
      "insert into public.job_requirements (organization_id, job_id, resource_id, quantity) "
      "select $1, j.id, r.id, 1 from public.jobs j join lateral (select id from "
      "public.org_resources where organization_id = $1 order by id offset (j.id % 40) limit 1) r "
      "on true where j.organization_id = $1",
      {org});
  // A service-role client: the benchmark measures the boards, not the row policies.
  client = supabase::SupabaseClient::create(env->url, env->serviceKey);
  device = std::make_unique<LocalDevice>();
}

// The requests an operation sends, caught once through a forwarder.
template <typename Run>
std::vector<std::string> requestsOf(Run run) {
  app::testing::FaultProxy proxy(env->url);
  auto counted = supabase::SupabaseClient::create(proxy.url(), env->serviceKey);
  run(device->ctx(counted));
  std::vector<std::string> targets;
  for (const auto& r : proxy.seen()) targets.push_back(r.target);
  counted->dispose();
  return targets;
}

base::Future<http::Response> sendBare(http::HttpClient& http, const std::string& target) {
  http::Request r;
  r.url = env->url + target;
  r.headers = {{"apikey", env->serviceKey}, {"Authorization", "Bearer " + env->serviceKey}};
  return http.send(std::move(r));
}

// All at once, no board can wait less for the same answers; one after another, none that waits
// for each answer before the next request does better.
void fetchBodies(http::HttpClient& http, const std::vector<std::string>& targets,
                 bool allAtOnce = true) {
  std::vector<base::Future<http::Response>> sent;
  for (const auto& target : targets) {
    sent.push_back(sendBare(http, target));
    if (!allAtOnce) benchmark::DoNotOptimize(wait(sent.back()).body);
  }
  for (auto& answer : sent) benchmark::DoNotOptimize(wait(answer).body);
}

// The capacity board's reads by what each waits for. The roster, the skills and the company's
// tools need nothing and go out with the local read; the day's backend jobs (and the roster
// again) wait for the local read, the resources for the tools (they are mirrored first); the
// jobs' assignments wait for the jobs, and the resources once more for the mirror; the skills
// held, the requirements and the leave wait for the day's entries.
const std::vector<std::vector<std::string>> kCapacityRounds = {
    {"technicians", "org_skills", "tool_assets"},
    {"technicians", "jobs", "org_resources"},
    {"job_technicians", "org_resources"},
    {"technician_skills", "job_requirements", "pto_requests"}};

std::string tableOf(const std::string& target) {
  const std::string prefix = "/rest/v1/";
  if (target.rfind(prefix, 0) != 0) return "";
  return target.substr(prefix.size(), target.find('?') - prefix.size());
}

// The targets in their rounds: a table read in several rounds has its n-th read in its n-th.
// A target that belongs to no round (the board reads something new) is named in `unplaced`.
std::vector<std::vector<std::string>> inRounds(const std::vector<std::string>& targets,
                                               std::string& unplaced) {
  std::vector<std::vector<std::string>> rounds(kCapacityRounds.size());
  std::map<std::string, std::size_t> seen;
  for (const auto& target : targets) {
    const std::string table = tableOf(target);
    std::vector<std::size_t> holding;
    for (std::size_t r = 0; r < kCapacityRounds.size(); ++r)
      for (const auto& t : kCapacityRounds[r])
        if (t == table) holding.push_back(r);
    if (holding.empty()) {
      unplaced = target;
      continue;
    }
    rounds[holding[std::min(seen[table]++, holding.size() - 1)]].push_back(target);
  }
  return rounds;
}

void readDayLocally() {
  benchmark::DoNotOptimize(
      wait(app::performGetJobsCopy(*device->db, kDay.microsecondsSinceEpoch(),
                                   app::localMidnight(kDay, 1).microsecondsSinceEpoch())));
}

void BM_DayBoard(benchmark::State& state) {
  std::size_t entries = 0;
  for (auto _ : state)
    entries = wait(app::SchedulingService::dispatchBoardForDay(device->ctx(), kDay)).size();
  state.counters["entries"] = static_cast<double>(entries);
}

void BM_DayBoardReadsBare(benchmark::State& state) {
  const auto targets = requestsOf([](app::SyncContext c) {
    wait(app::SchedulingService::dispatchBoardForDay(std::move(c), kDay));
  });
  http::HttpClient http;
  for (auto _ : state) {
    readDayLocally();
    fetchBodies(http, targets);
  }
  state.counters["requests"] = static_cast<double>(targets.size());
}

void BM_CapacityBoard(benchmark::State& state) {
  std::size_t rows = 0;
  for (auto _ : state)
    rows = wait(app::CapacityService::loadDayBoard(device->ctx(), kDay, std::nullopt)).rows.size();
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_CapacityBoardReadsBare(benchmark::State& state, bool allAtOnce) {
  const auto targets = requestsOf([](app::SyncContext c) {
    wait(app::CapacityService::loadDayBoard(std::move(c), kDay, std::nullopt));
  });
  http::HttpClient http;
  for (auto _ : state) {
    readDayLocally();
    fetchBodies(http, targets, allAtOnce);
  }
  state.counters["requests"] = static_cast<double>(targets.size());
}

// The rounds in turn, each sent at once and awaited whole; the first goes out with the local
// read.
void BM_CapacityBoardReadsInRounds(benchmark::State& state) {
  std::string unplaced;
  const auto rounds = inRounds(requestsOf([](app::SyncContext c) {
                                 wait(app::CapacityService::loadDayBoard(std::move(c), kDay,
                                                                         std::nullopt));
                               }),
                               unplaced);
  if (!unplaced.empty()) {
    state.SkipWithError(("a read of no round: " + unplaced).c_str());
    return;
  }
  http::HttpClient http;
  for (auto _ : state) {
    for (std::size_t r = 0; r < rounds.size(); ++r) {
      std::vector<base::Future<http::Response>> sent;
      for (const auto& target : rounds[r]) sent.push_back(sendBare(http, target));
      if (r == 0) readDayLocally();
      for (auto& answer : sent) benchmark::DoNotOptimize(wait(answer).body);
    }
  }
  for (std::size_t r = 0; r < rounds.size(); ++r)
    state.counters["round" + std::to_string(r + 1)] = static_cast<double>(rounds[r].size());
}

BENCHMARK(BM_DayBoard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DayBoardReadsBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CapacityBoard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CapacityBoardReadsInRounds)->Unit(benchmark::kMillisecond)->UseRealTime();
// Bounds: no board waits less than for all its reads at once, and one that waits for each answer
// before the next request does no better than one after another.
BENCHMARK_CAPTURE(BM_CapacityBoardReadsBare, all_at_once, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CapacityBoardReadsBare, one_after_another, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "scheduling_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  setUp();
  benchmark::Initialize(&argc, argv);
  const int status = bench::runAndReport(
      {},
      {{"BM_DayBoard/real_time", "BM_DayBoardReadsBare/real_time", 1.3},
       {"BM_CapacityBoard/real_time", "BM_CapacityBoardReadsInRounds/real_time", 1.3},
       {"BM_CapacityBoard/real_time", "BM_CapacityBoardReadsBare/all_at_once/real_time", 1.3},
       {"BM_CapacityBoard/real_time", "BM_CapacityBoardReadsBare/one_after_another/real_time",
        1.3}},
      5);
  device.reset();
  client->dispose();
  return status;
}
