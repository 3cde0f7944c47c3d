// libFuzzer entry: any request text either is refused or yields SQL built only from the catalog.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/server/rest/query_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string finding =
      backend::rest::probeQuery(std::string(reinterpret_cast<const char*>(data), size));
  if (!finding.empty()) {
    std::fprintf(stderr, "query_fuzz: %s\n", finding.c_str());
    std::abort();
  }
  return 0;
}
