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
#include "app/custom_code/actions/testing/sync_simulation.h"

namespace app {
namespace {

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
    testing::SyncSimulation sim(*env, seed);
    const std::string lost = sim.run(40);
    EXPECT_TRUE(lost.empty()) << "seed " << seed << " (replay: BALTRUNE_SYNC_SEED=" << seed << ")\n"
                              << lost;
  }
}

}  // namespace
}  // namespace app
