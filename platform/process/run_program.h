// Running an outside program without a shell and waiting for it on the main loop.
#pragma once

#include <string>
#include <vector>

#include "base/future.h"

namespace process {

struct ProgramResult {
  int exitCode = 0;  // 128 + the signal's number when a signal ended it
  std::string standardError;
};

// Runs argv[0], looked up on PATH, with argv as its arguments (each passed as it is); its input
// and output are /dev/null. Completes when it exits, with what it wrote to its standard error
// until then. Fails with std::runtime_error when it cannot be started.
base::Future<ProgramResult> runProgram(std::vector<std::string> argv);

}  // namespace process
