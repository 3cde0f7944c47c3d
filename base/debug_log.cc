/*
 * Writes each line to one replaceable process-wide sink, or to stderr while none is set.
 */
#include "base/debug_log.h"

#include <cstdio>

namespace base {
namespace {
std::function<void(std::string_view)>& sinkSlot() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void debugConsole(std::string_view line) {
  if (auto& sink = sinkSlot()) {
    sink(line);
    return;
  }
  // A string_view need not end in a null, so its length bounds the print.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void setDebugConsoleSink(std::function<void(std::string_view)> sink) { sinkSlot() = std::move(sink); }

}  // namespace base
