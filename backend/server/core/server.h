#pragma once

#include <memory>

#include "backend/server/core/router.h"
#include "backend/server/core/settings.h"

namespace backend {

// The HTTP server: libsoup on the GLib main loop accepts requests; each one runs on a worker
// thread with that worker's own database connection, and its answer is sent from the main loop.
class Server {
 public:
  explicit Server(Settings settings);
  ~Server();
  // Sets up every registered module, loads the schema, listens, and runs until SIGTERM/SIGINT.
  // Returns the process exit code.
  int run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace backend
