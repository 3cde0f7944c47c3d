// Seeded random runs of three device processes editing the same jobs, sessions, clients and parts
// through faulty networks: requests refused, writes that land while their answer is lost, devices
// killed mid-pass (also between a write landing and its answer) and started again on the same
// database. After a final clean sync every field holds, on every device and on the backend, the
// value of the last write that landed for it.
// A failing seed is printed; BALTRUNE_SYNC_SEED=<seed> replays it alone, with the devices' logs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/sync_simulation.h"

namespace app {
namespace {

TEST(SyncSimulationTest, NoEditIsLostWhateverTheNetworkDoesOrWhenDevicesCrash) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  std::vector<unsigned> seeds;
  const char* one = std::getenv("BALTRUNE_SYNC_SEED");
  if (one) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
  } else {
    for (unsigned s = 1; s <= 24; ++s) seeds.push_back(s);
  }
  int kills = 0;
  for (unsigned seed : seeds) {
    testing::SyncSimulation sim(*env, seed, /*quiet=*/one == nullptr);
    const std::string lost = sim.run(40);
    kills += sim.kills();
    EXPECT_TRUE(lost.empty()) << "seed " << seed << " (replay: BALTRUNE_SYNC_SEED=" << seed << ")\n"
                              << lost;
  }
  // The seeds must crash devices, or the runs above show nothing about crashes.
  EXPECT_GT(kills, 0);
}

}  // namespace
}  // namespace app
