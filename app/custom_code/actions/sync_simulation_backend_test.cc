// Seeded random runs of three devices editing the same jobs through faulty networks: requests
// refused, writes that land while their answer is lost. After a final clean sync every field
// holds, on every device and on the backend, the value of the last write that landed for it.
// A failing seed is printed; BALTRUNE_SYNC_SEED=<seed> replays it alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using Step = testing::FaultProxy::Step;

const char* const kFields[] = {"title",        "status",           "description",
                               "access_notes", "dispatcher_notes", "notes"};

struct Node {
  std::unique_ptr<testing::FaultProxy> proxy;
  std::unique_ptr<testing::Device> device;
};

class SyncSimulation {
 public:
  SyncSimulation(const supabase::testing::BackendEnv& env, unsigned seed)
      : env_(env), rng_(seed), tag_("S" + std::to_string(seed) + "-") {
    email_ = testing::signUpUser(env_, "syncsim");
    org_ = supabase::testing::organizationOwnedBy(env_, email_, "Sim Co");
    for (int i = 0; i < 3; ++i) {
      Node n;
      n.proxy = std::make_unique<testing::FaultProxy>(env_.url);
      n.proxy->rewrite = [this](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
        recordLanded(r, a);
      };
      n.device = std::make_unique<testing::Device>(env_, email_, org_, n.proxy->url());
      nodes_.push_back(std::move(n));
    }
  }

  // Returns a description of every field that disagrees; empty when none does.
  std::string run(int steps) {
    for (int j = 0; j < 2; ++j) create(0, tag_ + "J" + std::to_string(j));
    cleanSync();
    for (int s = 0; s < steps; ++s) {
      const int d = pick(3);
      switch (pick(8)) {
        case 0:
          create(d, tag_ + "N" + std::to_string(s));
          break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
          edit(d, s);
          break;
        default:
          pass(d, pick(3));
      }
    }
    cleanSync();
    cleanSync();
    return disagreements();
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void create(int d, const std::string& jobId) {
    auto& db = nodes_[d].device->db();
    db.rawInsert(
          "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
          "VALUES ('C-sim', 'Sim', 0)")
        .get();
    db.insert("local_jobs", {{"job_Id", jobId},
                             {"client_id", "C-sim"},
                             {"title", "t-" + jobId},
                             {"status", "open"},
                             {"scheduled_date", 1'767'225'600'000'000LL},
                             {"synced", 0}})
        .get();
    jobs_.push_back(jobId);
  }

  void edit(int d, int s) {
    auto& db = nodes_[d].device->db();
    const std::string& jobId = jobs_[pick(static_cast<int>(jobs_.size()))];
    const char* field = kFields[pick(6)];
    // A device edits only the jobs it has.
    db.rawUpdate(
          std::string("UPDATE local_jobs SET ") + field + " = ?, synced = 0 WHERE job_Id = ?",
          {"d" + std::to_string(d) + "s" + std::to_string(s), jobId})
        .get();
  }

  // A pass on a device whose network misbehaves at random: push only (after an edit), push and
  // pull (the background pass), or pull only (a screen refreshing).
  void pass(int d, int kind) {
    const int mode = pick(3);  // 0 clean, 1 flaky, 2 offline
    nodes_[d].proxy->policy = [this, mode](const testing::ProxyRequest& r) {
      if (mode == 0) return Step::kForward;
      if (mode == 2) return Step::kRefuse;
      if (r.method == "GET") return pick(4) == 0 ? Step::kRefuse : Step::kForward;
      switch (pick(3)) {
        case 0:
          return Step::kRefuse;
        case 1:
          return Step::kDropAnswer;
        default:
          return Step::kForward;
      }
    };
    auto ctx = nodes_[d].device->ctx();
    if (kind != 2) wait(syncLocalJobsToSupabase(ctx));
    if (kind != 0) wait(pullJobsFromSupabase(ctx));
    nodes_[d].proxy->policy = nullptr;
  }

  void cleanSync() {
    for (auto& n : nodes_) {
      auto ctx = n.device->ctx();
      wait(syncLocalJobsToSupabase(ctx));
      wait(pullJobsFromSupabase(ctx));
    }
  }

  // Every jobs write the backend accepted, heard or not, in the order they landed.
  void recordLanded(const testing::ProxyRequest& r, const testing::ProxyAnswer& a) {
    if (r.target.rfind("/rest/v1/jobs", 0) != 0 || a.status < 200 || a.status >= 300) return;
    if (r.method != "POST" && r.method != "PATCH") return;
    Json body = Json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("job_id")) return;
    const std::string jobId = body["job_id"].get<std::string>();
    for (const char* f : kFields)
      if (body.contains(f)) landed_[jobId][f] = body[f];
  }

  std::string disagreements() {
    std::string out;
    for (const auto& jobId : jobs_) {
      auto rows = supabase::testing::sql(
          env_, "select * from public.jobs where organization_id = $1 and job_id = $2",
          {org_, jobId});
      if (rows.empty()) {
        out += jobId + ": not on the backend\n";
        continue;
      }
      for (const char* f : kFields) {
        const Json expected = landed_[jobId].count(f) ? landed_[jobId][f] : Json();
        if (rows[0][f] != expected)
          out += jobId + "." + f + ": backend " + rows[0][f].dump() + ", last landed " +
                 expected.dump() + "\n";
        for (std::size_t d = 0; d < nodes_.size(); ++d) {
          auto local = nodes_[d]
                           .device->db()
                           .rawQuery(std::string("SELECT ") + f +
                                         ", synced FROM local_jobs "
                                         "WHERE job_Id = ?",
                                     {jobId})
                           .get();
          if (local.empty()) {
            out += jobId + ": missing on device " + std::to_string(d) + "\n";
            continue;
          }
          if (jsonOf(local[0][f]) != expected)
            out += jobId + "." + f + ": device " + std::to_string(d) + " holds " +
                   jsonOf(local[0][f]).dump() + ", last landed " + expected.dump() + "\n";
          if (local[0]["synced"] != sqlite::Value(1))
            out += jobId + ": unsynced on device " + std::to_string(d) + "\n";
        }
      }
    }
    return out;
  }

  supabase::testing::BackendEnv env_;
  std::mt19937 rng_;
  std::string tag_, email_, org_;
  std::vector<Node> nodes_;
  std::vector<std::string> jobs_;
  std::map<std::string, std::map<std::string, Json>> landed_;
};

TEST(SyncSimulationTest, NoEditIsLostWhateverTheNetworkDoes) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  std::vector<unsigned> seeds;
  if (const char* one = std::getenv("BALTRUNE_SYNC_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
  } else {
    for (unsigned s = 1; s <= 24; ++s) seeds.push_back(s);
  }
  for (unsigned seed : seeds) {
    SyncSimulation sim(*env, seed);
    const std::string lost = sim.run(40);
    EXPECT_TRUE(lost.empty()) << "seed " << seed << " (replay: BALTRUNE_SYNC_SEED=" << seed << ")\n"
                              << lost;
  }
}

}  // namespace
}  // namespace app
