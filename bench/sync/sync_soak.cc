// The three-device simulation of the sync tests as a soak: many seeds (10,000 by default, or the
// count given as the first argument, starting at the second), counting runs that lost an edit.
// Needs the local backend's BALTRUNE_* variables.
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
  unsigned lost = 0;
  for (unsigned seed = first; seed < first + runs; ++seed) {
    app::testing::SyncSimulation sim(*env, seed);
    const std::string found = sim.run(40);
    if (!found.empty()) {
      ++lost;
      std::printf("seed %u lost edits:\n%s", seed, found.c_str());
    }
  }
  std::printf("sync_soak: %u runs, %u with lost edits\n", runs, lost);
  return lost == 0 ? 0 : 1;
}
