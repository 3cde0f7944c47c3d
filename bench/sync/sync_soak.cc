// The three-device simulation of the sync tests as a soak: many seeds (10,000 by default, or the
// count given as the first argument, starting at the second), counting runs that lost an edit and
// the devices killed. Needs the local backend's BALTRUNE_* variables.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/custom_code/actions/testing/sync_simulation.h"

int main(int argc, char** argv) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf("sync_soak: no local backend (export the BALTRUNE_* variables)\n");
    return 0;
  }
  const unsigned runs =
      argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 10000;
  const unsigned first = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
  const auto started = std::chrono::steady_clock::now();
  unsigned lost = 0;
  long kills = 0;
  for (unsigned seed = first; seed < first + runs; ++seed) {
    std::string found;
    try {
      app::testing::SyncSimulation sim(*env, seed, /*quiet=*/true);
      found = sim.run(40);
      kills += sim.kills();
    } catch (const std::exception& e) {
      found = std::string("could not set up: ") + e.what() + "\n";
    }
    if (!found.empty()) {
      ++lost;
      std::printf("seed %u lost edits:\n%s", seed, found.c_str());
    }
    if ((seed - first + 1) % 100 == 0) {
      const double s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("sync_soak: %u runs, %u with lost edits, %ld kills, %.0f s\n", seed - first + 1,
                  lost, kills, s);
    }
    std::fflush(stdout);
  }
  const double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "sync_soak: %u runs (seeds %u to %u), %u with lost edits, %ld devices killed, %.0f s\n", runs,
      first, first + runs - 1, lost, kills, s);
  return lost == 0 ? 0 : 1;
}
