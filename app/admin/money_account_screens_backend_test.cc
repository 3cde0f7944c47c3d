// The accounting connection and payment account screens against the local backend and its
// stand-ins of the accounting service and the payment provider, signed in as the owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/admin/qbo_connect_screen.h"
#include "app/admin/stripe_connect_screen.h"
#include "app/services/accounting/qbo_backend_fixture.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using supabase::testing::wait;

// Opaque green, compared exactly with the colour set on a success message.
const Color kGreen700{0xff388e3c};

class MoneyScreensBackendTest : public testing::QboBackendTest {
 protected:
  // When the base fixture skips or fails, h_ stays null and the test body does not run. TearDown
  // still does, and resetting a null pointer does nothing.
  void SetUp() override {
    QboBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    h_ = std::make_unique<testing::RouterHarness>("/estimates");
    h_->settle();
    ui::setAppEndpoint(&hub_.app());
  }
  // The harness goes first, so no screen is left alive while the backend fixture is taken down.
  void TearDown() override {
    h_.reset();
    QboBackendTest::TearDown();
  }
  // Opens the screen afresh and waits for its first read.
  void openScreen(const std::string& location, const std::string& readyKey) {
    // Pops back to the first page, so that the push below builds a new screen with a new first
    // read. Without this, rows changed behind the screen's back might not show.
    while (h_->stack().size() > 1) {
      h_->router->pop();
      h_->settle();
    }
    (void)h_->router->push(location);
    // Replies come from a real backend, so this waits for the key to appear and not for a fixed
    // number of frames. The location only labels a timeout.
    h_->t.pumpUntil([&] { return h_->t.exists(byKey(ValueKey(readyKey))); }, location);
    h_->settle();
  }
  // The widget is scrolled into view first, since a tap needs it on the screen.
  void tap(const std::string& key) {
    h_->t.ensureVisible(byKey(ValueKey(key)));
    h_->t.tap(byKey(ValueKey(key)));
  }
  // Returns as soon as the key exists, so it suits the first message after opening a screen. A
  // message left by an earlier run would satisfy it at once, which is why later runs wait for
  // their own wording.
  std::string waitForMessage(const std::string& key) {
    h_->t.pumpUntil([&] { return h_->t.exists(byKey(ValueKey(key))); }, key);
    h_->settle();
    return h_->t.props<RawTextProps>(byKey(ValueKey(key))).text;
  }
  // Empty when the text sets no colour of its own.
  std::optional<Color> colourOf(const std::string& key) {
    return h_->t.props<RawTextProps>(byKey(ValueKey(key))).style.color;
  }
  // A button that is enabled again marks the end of a run, after which the next tap can take
  // effect.
  void waitIdle(const std::string& key) {
    h_->t.pumpUntil([&] { return h_->enabled(key); }, key + " enabled again");
    h_->settle();
  }

  std::unique_ptr<testing::RouterHarness> h_;
};

TEST_F(MoneyScreensBackendTest, TheAccountingScreenConnectsPushesPullsAndSwitchesAutoSync) {
  openScreen("/qbo-connect", "qbo-status");
  EXPECT_TRUE(h_->shows("Not connected"));
  tap("qbo-connect");
  // The tap only starts the request; the address reaches the launcher some frames later.
  h_->t.pumpUntil([&] { return !launcher_.opened.empty(); }, "the authorisation page");
  h_->settle();
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("qbo-message")))) << "a started authorisation";
  const std::string url = launcher_.opened.back();
  // Skips the 7 characters of "&state=" and takes all that follows, so "...&state=abc" gives
  // "abc". This relies on state being the last parameter of the address.
  ASSERT_EQ(callback(url.substr(url.find("&state=") + 7), "4620"), 200);

  // The callback reached the backend without passing through the screen, so the screen is opened
  // again to read the new connection.
  openScreen("/qbo-connect", "qbo-status");
  EXPECT_TRUE(h_->shows("Reconnect QuickBooks"));
  // A null switch column shows off, as automatic sync reads it.
  setConnection("sync_enabled = null");
  openScreen("/qbo-connect", "qbo-status");
  EXPECT_FALSE(h_->t.props<ToggleProps>(descendant(byKey(ValueKey("qbo-auto-sync")), byKind("Toggle"))).value.value_or(false));

  tap("qbo-push");
  EXPECT_EQ(waitForMessage("qbo-message"),
            "Push complete: 0 new / 0 updated customers, 0 new / 0 updated invoices, 0 payments, "
            "0 settlements, 0 bills, 0 bill payments, 0 estimates, 0 expenses, 0 part items.");
  EXPECT_EQ(colourOf("qbo-message"), kGreen700);
  waitIdle("qbo-pull");
  EXPECT_TRUE(h_->t.exists(byKey(ValueKey("qbo-last-sync"))));
  EXPECT_TRUE(h_->shows("push customers"));

  tap("qbo-pull");
  // Waits for the wording and not for the message key, as the push sentence may still stand under
  // that key.
  h_->t.pumpUntil([&] { return h_->shows("Pull complete: 0 new customers, 0 updated, 0 invoices "
                                         "marked paid, 0 POs marked paid, 0 vendors, 0 parts "
                                         "imported."); },
                  "the pull sentence");
  waitIdle("qbo-sync-both");

  tap("qbo-sync-both");
  // Only the start of the sentence is matched; the counters after it are left open.
  h_->t.pumpUntil([&] { return h_->t.exists(textContaining("Sync complete: ")); }, "both");
  waitIdle("qbo-sync-both");

  // Counted before the tap, as the runs above are already in the list. The wait asks for exactly
  // one more, so a switch that started two syncs would not pass unnoticed.
  const auto runs = syncRuns().size();
  tap("qbo-auto-sync");
  h_->t.pumpUntil([&] { return syncRuns().size() == runs + 1; }, "the switch's first sync");
  h_->t.pumpUntil([&] { return h_->t.exists(textContaining("Sync complete: ")) &&
                               h_->t.props<ToggleProps>(descendant(byKey(ValueKey("qbo-auto-sync")), byKind("Toggle"))).value.value_or(false); },
                  "the switch's message");
  EXPECT_EQ(syncRuns().back(), "both");
  // Reads the stored column, which the test had set to null, so the switch must have written it
  // and not merely redrawn itself. Postgres casts a true boolean to the text "true".
  EXPECT_EQ(value("select sync_enabled::text from public.qbo_connections where organization_id "
                  "= $1::uuid",
                  {org_}),
            "true");
}

TEST_F(MoneyScreensBackendTest, ThePaymentAccountScreenFollowsTheProvidersStatus) {
  openScreen("/stripe-connect", "stripe-connect");
  EXPECT_TRUE(h_->shows("Connect with Stripe"));
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("stripe-account-set"))));

  // Onboarding is started through the service and not the button, to create the account that the
  // updates below need. An empty result means no error.
  ASSERT_EQ(wait(StripeConnectService::instance().startOnboarding()), std::nullopt);
  const auto flags = [&](const char* charges, const char* details) {
    sql("update app_private.stripe_stand_in_accounts set charges_enabled = $2::boolean, "
        "details_submitted = $3::boolean where organization_id = $1::uuid",
        {org_, charges, details});
  };
  flags("true", "false");
  openScreen("/stripe-connect", "stripe-connect");
  // Charges without submitted details set one row and leave the other unset, so the ready line
  // must stay away.
  EXPECT_TRUE(h_->t.exists(byKey(ValueKey("stripe-charges-set"))));
  EXPECT_TRUE(h_->t.exists(byKey(ValueKey("stripe-onboarding-unset"))));
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("stripe-ready"))));
  // Read after the refresh the screen asks for on opening, as the flags were only at the provider.
  EXPECT_TRUE(h_->shows("Connect with Stripe"));

  flags("true", "true");
  // The screen stays open this time, so the new flags can arrive only through the button's own
  // refresh.
  tap("stripe-refresh");
  EXPECT_EQ(waitForMessage("stripe-message"), "Stripe status updated.");
  EXPECT_EQ(colourOf("stripe-message"), Colors::green);
  EXPECT_TRUE(h_->t.exists(byKey(ValueKey("stripe-ready"))));
  EXPECT_TRUE(h_->shows("Update Stripe Account"));
}

}  // namespace
}  // namespace app
