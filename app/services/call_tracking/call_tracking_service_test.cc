/*
 * Checks when a pending call is handed over and what dialling opens, with a fake clock and a fake
 * URL launcher in place of the real ones. The tests share the process-wide CallTrackingService, so
 * each one takes its pending call back before it ends.
 */
#include "app/services/call_tracking/call_tracking_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CallTrackingServiceTest, APendingCallIsHandedOverOnceAfterFourWholeSeconds) {
  base::FakeClock clock;
  auto& calls = CallTrackingService::instance();
  const struct {
    const char* name;
    base::Duration wallMove;  // how far the wall clock moved since the dial
    bool ready;
  } cases[] = {
      {"3.9 s", milliseconds(3900), false},    {"3.999 s", milliseconds(3999), false},
      {"4.0 s", milliseconds(4000), true},     {"an hour", seconds(3600), true},
      {"clock set back", -seconds(60), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.setPending({.phone = "555-0100", .clientId = 7, .dialedAt = base::DateTime::now()});
    // Moves the wall clock directly, which also allows a step backwards; the wait is measured on
    // this clock.
    clock.setUtcMicros(clock.utcMicros() + c.wallMove.count());
    auto call = calls.consumePendingIfReady();
    EXPECT_EQ(call != nullptr, c.ready);
    EXPECT_EQ(calls.pending(), !c.ready);
    if (call) EXPECT_EQ(call->clientId, 7);
    // Drops the call in the cases that were not ready. The last case is one of them, and its call
    // would otherwise still be there for the check after the loop.
    calls.consumePending();
  }
  EXPECT_EQ(calls.consumePending(), nullptr);
}

TEST(CallTrackingServiceTest, AClockSetBackOffersTheCallOnlyOncePastTheDialPlusFourSeconds) {
  base::FakeClock clock;
  auto& calls = CallTrackingService::instance();
  const auto dialed = base::DateTime::now();
  calls.setPending({.phone = "555-0101", .dialedAt = dialed});
  // The clock now stands 30 s before the dial, so 33 s later it is at dial + 3 s, which is not yet
  // more than 3. One more second makes it 4.
  clock.setUtcMicros(dialed.microsecondsSinceEpoch() - base::Duration(seconds(30)).count());
  clock.advance(seconds(33));  // 3 s past the dial
  EXPECT_EQ(calls.consumePendingIfReady(), nullptr);
  clock.advance(seconds(1));
  EXPECT_NE(calls.consumePendingIfReady(), nullptr);
}

TEST(CallTrackingServiceTest, DialsTheDigitsAndLeavesThePendingCallAlone) {
  ui::MessageHub hub;
  ui::setAppEndpoint(&hub.app());
  plugins::testing::FakeUrlLauncher desktop(hub);
  auto& opened = desktop.opened;
  auto& refuse = desktop.refuse;
  base::FakeClock clock;
  auto& calls = CallTrackingService::instance();
  const auto dialed = base::DateTime::now();
  calls.setPending({.phone = "(555) 010-0199 x12", .dialedAt = dialed});

  // The extension's digits stay in the link while its "x" is dropped, giving tel:555010019912.
  EXPECT_EQ(base::runUntil(calls.dialPhone(" (555) 010-0199 x12 ")), std::nullopt);
  refuse = true;
  EXPECT_EQ(base::runUntil(calls.dialPhone("+1 555 0100")), "Could not open phone app.");
  // Without a single digit nothing is opened, so these four leave no entry in the list compared
  // below. The refused +1 number does, as the launcher was asked for it.
  for (const char* none : {"", "   ", " - - ", "ask front desk"})
    EXPECT_EQ(base::runUntil(calls.dialPhone(none)), "No phone number on file.") << none;
  EXPECT_EQ(opened, (std::vector<std::string>{"tel:555010019912", "tel:+15550100"}));
  ASSERT_TRUE(calls.pending());
  EXPECT_EQ(calls.consumePending()->dialedAt, dialed);
  // The hub is local to this test, so the global endpoint must stop pointing at it before it is
  // destroyed.
  ui::setAppEndpoint(nullptr);
}

}  // namespace
}  // namespace app
