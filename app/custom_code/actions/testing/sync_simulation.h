// Seeded random runs of three devices editing the same jobs through faulty networks: requests
// refused, writes that land while their answer is lost. After a final clean sync every field
// should hold, on every device and on the backend, the value of the last write that landed for it.
#pragma once

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"

namespace app::testing {

class SyncSimulation {
 public:
  SyncSimulation(const supabase::testing::BackendEnv& env, unsigned seed);
  ~SyncSimulation();
  // Runs the steps, then two clean syncs. Returns a line per field that disagrees with the last
  // landed write (a lost edit); empty when none does.
  std::string run(int steps);

 private:
  struct Node {
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<Device> device;
  };
  int pick(int n);
  void create(int d, const std::string& jobId);
  void edit(int d, int s);
  void pass(int d, int kind);
  void cleanSync();
  void recordLanded(const ProxyRequest& r, const ProxyAnswer& a);
  std::string disagreements();

  supabase::testing::BackendEnv env_;
  std::mt19937 rng_;
  std::string tag_, email_, org_;
  std::vector<Node> nodes_;
  std::vector<std::string> jobs_;
  std::map<std::string, std::map<std::string, base::Json>> landed_;
};

}  // namespace app::testing
