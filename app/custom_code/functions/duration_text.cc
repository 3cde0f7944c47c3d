/*
 * Splits a millisecond count by integer division, dropping leftover seconds.
 */
#include "app/custom_code/functions/duration_text.h"

namespace app {

std::string formatMsToHours(std::optional<std::int64_t> millis) {
  if (!millis || *millis == 0) return "0h 0m";
  const std::int64_t hours = *millis / 3'600'000;
  std::int64_t minutes = (*millis / 60'000) % 60;
  // The remainder keeps the sign: -60'000 gives -1, lifted to 59.
  if (minutes < 0) minutes += 60;
  return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

}  // namespace app
