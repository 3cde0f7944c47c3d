#pragma once

#include <memory>

#include "backend/server/core/router.h"
#include "backend/server/core/settings.h"

namespace backend {

// The HTTP server: the main process accepts connections and gives each, in turn, to one of
// `workers` worker processes, each with its own HTTP loop and database connection, which
// answers every request of that connection itself.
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
