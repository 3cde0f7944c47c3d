// Seeded random runs of three device processes editing the same jobs, sessions, clients and parts
// through faulty networks: requests refused, writes that land while their answer is lost, devices
// killed mid-pass (also between a write landing and its answer) and started again on the same
// database. After a final clean sync every field holds, on every device and on the backend, the
// value of the last write that landed for it.
// A failing seed is printed; BALTRUNE_SYNC_SEED=<seed> replays it alone, with the devices' logs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/custom_code/actions/testing/sync_simulation.h"

namespace app {
namespace {

// One test per seed, so ctest runs them side by side.
class SyncSimulationTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(SyncSimulationTest, NoEditIsLostWhateverTheNetworkDoesOrWhenDevicesCrash) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  const char* one = std::getenv("BALTRUNE_SYNC_SEED");
  if (one && GetParam() != 1) GTEST_SKIP() << "replaying seed " << one << " alone";
  const unsigned seed = one ? static_cast<unsigned>(std::strtoul(one, nullptr, 10)) : GetParam();
  testing::SyncSimulation sim(*env, seed, /*quiet=*/one == nullptr);
  const std::string lost = sim.run(40);
  EXPECT_TRUE(lost.empty()) << "seed " << seed << " (replay: BALTRUNE_SYNC_SEED=" << seed << ")\n"
                            << lost;
  // A seed that crashes no device shows nothing about crashes.
  EXPECT_GT(sim.kills(), 0) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationTest, ::testing::Range(1u, 25u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace app
