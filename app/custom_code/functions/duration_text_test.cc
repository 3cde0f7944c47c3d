/*
 * Checks formatMsToHours against a table of durations: none, zero, less than a minute, more than a
 * day and a negative one.
 */
#include "app/custom_code/functions/duration_text.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DurationTextTest, DurationsReadAsWholeHoursAndMinutes) {
  const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
      {std::nullopt, "0h 0m"}, {0, "0h 0m"},           {59'999, "0h 0m"},   {3'600'000, "1h 0m"},
      {5'400'000, "1h 30m"},   {90'060'000, "25h 1m"}, {-60'000, "0h 59m"},
  };
  // value_or lets a nullopt case print as -1.
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatMsToHours(ms), text) << ms.value_or(-1);
}

}  // namespace
}  // namespace app
