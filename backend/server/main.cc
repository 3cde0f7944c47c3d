// oskendel_backend: the local stand-in of the hosted backend's HTTP API.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "backend/server/core/server.h"

int main(int argc, char** argv) {
  std::optional<std::string> config;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else {
      std::fprintf(stderr, "usage: oskendel_backend [--config FILE]\n");
      return 2;
    }
  }
  try {
    backend::Server server(backend::Settings::load(config));
    return server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: %s\n", e.what());
    return 1;
  }
}
