#include "app/services/clients/client_ids.h"

#include <gtest/gtest.h>

#include <set>

namespace app {
namespace {

TEST(ClientIdsTest, NumbersStayAboveTheSequenceAndBelowExactDoublesAndSeedsRepeat) {
  ClientIdGenerator a(1), b(1), c(2);
  std::set<std::int64_t> drawn;
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t n = a.next();
    EXPECT_EQ(b.next(), n);
    EXPECT_TRUE(isDrawnClientId(n)) << n;
    // The app's JSON and the backend's clients read numbers as doubles: exact below 2^53.
    EXPECT_EQ(static_cast<std::int64_t>(static_cast<double>(n)), n);
    drawn.insert(n);
    drawn.insert(c.next());
  }
  EXPECT_EQ(drawn.size(), 2000u) << "two seeds or one run repeated a number";
  EXPECT_FALSE(isDrawnClientId(kClientIdFirst - 1));
  EXPECT_FALSE(isDrawnClientId(kClientIdEnd));
  EXPECT_NE(newClientId(), newClientId());
}

}  // namespace
}  // namespace app
