// oskendel_backend: the local stand-in of the hosted backend's HTTP API.
//   oskendel_backend [--config FILE]                      serve
//   oskendel_backend [--config FILE] --mint ROLE [SECS]   print an API key for ROLE and exit
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "backend/server/core/caller.h"
#include "backend/server/core/server.h"

int main(int argc, char** argv) {
  std::optional<std::string> config;
  std::optional<std::string> mintRole;
  long long mintSeconds = 10LL * 365 * 24 * 3600;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else if (std::strcmp(argv[i], "--mint") == 0 && i + 1 < argc) {
      mintRole = argv[++i];
      if (i + 1 < argc && argv[i + 1][0] != '-') mintSeconds = std::atoll(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: oskendel_backend [--config FILE] [--mint ROLE [SECONDS]]\n");
      return 2;
    }
  }
  try {
    auto settings = backend::Settings::load(config);
    if (mintRole) {
      if (!backend::isRequestRole(*mintRole)) throw std::runtime_error("unknown role " + *mintRole);
      std::printf("%s\n", backend::mintToken(settings, *mintRole, "", mintSeconds,
                                             {{"iss", "oskendel_backend"}})
                              .c_str());
      return 0;
    }
    backend::Server server(std::move(settings));
    return server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: %s\n", e.what());
    return 1;
  }
}
