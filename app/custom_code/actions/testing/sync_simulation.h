// Seeded random runs of three devices editing the same jobs, sessions, clients and parts through
// faulty networks: requests refused, writes that land while their answer is lost, and devices
// killed (SIGKILL) mid-pass, also between a write landing and its answer reaching the device, then
// started again on the same database. After a final clean sync every field should hold, on every
// device and on the backend, the value of the last write that landed for it.
#pragma once

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/custom_code/actions/testing/device_process.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

class SyncSimulation {
 public:
  // quiet: the devices' logs go nowhere (the soak).
  SyncSimulation(const supabase::testing::BackendEnv& env, unsigned seed, bool quiet = false);
  ~SyncSimulation();
  // Runs the steps, then the clean syncs. Returns a line per field that disagrees with the last
  // landed write (a lost edit); empty when none does.
  std::string run(int steps);
  // Devices killed during the run.
  int kills() const { return kills_; }

 private:
  struct Node {
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<DeviceProcess> device;
    // The crash planned for the running pass: at this request (counted from 1), before it is
    // forwarded or, for a write, once the backend has answered it.
    int killAt = 0;
    bool afterLanding = false;
    int requests = 0;
    bool killOnAnswer = false;
  };
  int pick(int n);
  base::Json call(int d, const base::Json& command);
  int exec(int d, const std::string& sql, base::Json args);
  base::Json query(int d, const std::string& sql, base::Json args);
  void create(int d, const std::string& jobId);
  void edit(int d, int s);
  void startSession(int d, int s);
  void editSession(int d, int s);
  void pass(int d, int kind);
  void cleanSync();
  void recordLanded(const ProxyRequest& r, const ProxyAnswer& a);
  std::string disagreements();
  std::string sessionDisagreements();

  supabase::testing::BackendEnv env_;
  std::mt19937 rng_;
  std::string tag_, email_, org_;
  ScratchDir dir_;
  std::vector<Node> nodes_;
  std::vector<std::string> jobs_;
  std::map<std::string, std::string> sessions_;  // session id → its job
  std::map<std::string, std::map<std::string, base::Json>> landed_;
  int kills_ = 0;
};

}  // namespace app::testing
