#pragma once

#include <memory>

#include "backend/server/core/router.h"
#include "backend/server/core/settings.h"

namespace backend {

// The HTTP server: the main loop accepts connections and gives each to one of `workers` threads.
// Each thread runs its own libsoup server on its own main context and its own database
// connection; a request is handled and answered on the thread that read it.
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
