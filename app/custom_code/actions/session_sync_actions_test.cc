// Session ids and the duration a pull keeps.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "app/custom_code/actions/session_sync_actions.h"

namespace app {
namespace {

TEST(PulledDurationTest, KeepsLocalMillisecondsOnlyWhenTheyRoundToTheBackendMinutes) {
  struct Case {
    std::optional<std::int64_t> minutes, localMs, expected;
  };
  const Case cases[] = {
      {1, 89'999, 89'999},   // rounds down to the minute the backend holds
      {2, 90'000, 90'000},   // half a minute rounds up
      {2, 89'999, 120'000},  // another device changed it
      {3, std::nullopt, 180'000}, {0, 29'999, 29'999}, {std::nullopt, 5'000, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pulledDurationMillis(c.minutes, c.localMs), c.expected)
        << c.minutes.value_or(-1) << " min, local " << c.localMs.value_or(-1);
}

TEST(SessionTextTest, SessionIdsAreTenLettersOrDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = generateSessionUUID();
    EXPECT_EQ(id.size(), 10u);
    for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace app
