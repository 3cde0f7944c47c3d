// A screen reader's walk of this very process over AT-SPI, for gui tests: the client script
// (testing/atspi_client.py) runs its steps while this process's main loop keeps turning, so the
// process can answer it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

namespace ui::testing {

struct AtspiRun {
  int status = -1;               // the client's exit status; -1 when it did not end in time
  std::vector<base::Json> lines; // one a step (and a dump), in order
  std::string errors;            // what it wrote to standard error

  // The line that answers step i, or null.
  base::Json step(int i) const;
};

// Runs the client on `steps` against this process; `turn` runs the main loop and draws frames
// once (it is called until the client ends).
AtspiRun runAtspiClient(const base::Json& steps, const std::function<void()>& turn,
                        std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace ui::testing
