#include "app/services/call_tracking/call_tracking_service.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace app {
namespace {

TEST(CallTrackingServiceTest, APendingCallIsHandedOverOnceAfterFourWholeSeconds) {
  base::FakeClock clock;
  auto& calls = CallTrackingService::instance();
  for (auto [after, ready] : {std::pair{std::chrono::milliseconds(3999), false},
                              std::pair{std::chrono::milliseconds(4000), true}}) {
    SCOPED_TRACE(after.count());
    calls.setPending({.phone = "555-0100", .clientId = 7, .dialedAt = base::DateTime::now()});
    clock.advance(after);
    auto call = calls.consumePendingIfReady();
    EXPECT_EQ(call != nullptr, ready);
    EXPECT_EQ(calls.pending(), !ready);
    if (call) EXPECT_EQ(call->clientId, 7);
    calls.consumePending();
  }
  EXPECT_EQ(calls.consumePending(), nullptr);
}

}  // namespace
}  // namespace app
