// The company-network gate headless, with the rule and the current Wi-Fi name set by the test.
#include "app/widgets/network_access_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/foundation/network_access_service.h"
#include "base/debug_log.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Stands in for the organization's backend. By default the user is no manager and one network,
// Shop-Floor, is listed, so with the default Wi-Fi name below the gate blocks.
class Rule : public NetworkAccessBackend {
 public:
  bool manager = false;
  CompanyWifiRule rule{true, {"Shop-Floor"}};
  // Counts rule reads, which lets a test tell a check that ran from one that was skipped.
  int reads = 0;
  std::optional<base::Completer<CompanyWifiRule>> held;  // set: the next read waits for it
  bool canManageOrganization() override { return manager; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    ++reads;
    // The caller keeps the future it got here, so a test may complete the completer and then reset
    // held; later reads are answered at once again.
    if (held) return held->future();
    return base::Future<CompanyWifiRule>::ready(rule);
  }
};

class Wifi : public net::WifiNameReader {
 public:
  std::optional<std::string> ssid = "Cafe";
  base::Future<std::optional<std::string>> currentSsid() override {
    return base::Future<std::optional<std::string>>::ready(ssid);
  }
};

// A page that keeps what was typed in its state.
class Counter : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class CounterState : public State<Counter> {
 public:
  // Shows whether the page was kept: a page built anew would read "Shop data 0" instead of the
  // count reached by tapping.
  int taps = 0;
  Widget build(BuildContext&) override {
    return TextButton({.onPressed = [this] { setState([&] { ++taps; }); },
                       .child = Text("Shop data " + std::to_string(taps))});
  }
};
std::shared_ptr<StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

class NetworkAccessGateTest : public ::testing::Test {
 protected:
  // The service is one shared instance, so the fakes set here would reach other tests if
  // TearDown() did not replace them.
  void SetUp() override {
    NetworkAccessService::instance().setBackend(rule_);
    NetworkAccessService::instance().setWifiReader(wifi_);
  }
  void TearDown() override {
    NetworkAccessService::instance().setBackend(nullptr);
    NetworkAccessService::instance().setWifiReader(
        std::make_shared<net::NetworkManagerWifiReader>());
  }
  // The first pump builds the gate, which starts its check; the second shows the outcome, unless
  // the rule read is held.
  void open(WidgetTester& t, bool bypass = false) {
    t.pumpWidget(App({.home = NetworkAccessGate({.child = make<Counter>(), .bypass = bypass})}));
    t.pump();
  }
  static void resume(WidgetTester& t) {
    t.binding().handleLifecycleStateChanged(AppLifecycleState::inactive);
    t.binding().handleLifecycleStateChanged(AppLifecycleState::resumed);
    t.pump();
  }
  static bool blocked(WidgetTester& t) { return t.exists(find::text(kCompanyNetworkRequired)); }

  // Shared with the service, so a test can change the rule or the network name between two checks.
  std::shared_ptr<Rule> rule_ = std::make_shared<Rule>();
  std::shared_ptr<Wifi> wifi_ = std::make_shared<Wifi>();
};

TEST_F(NetworkAccessGateTest, ATechnicianOffTheListSeesTheBlockedPageUntilOnAnAllowedNetwork) {
  WidgetTester t;
  open(t);
  ASSERT_TRUE(blocked(t));
  EXPECT_FALSE(t.exists(find::textContaining("Shop data")));
  EXPECT_TRUE(t.exists(find::text("Network \"Cafe\" is not allowed. Join: Shop-Floor")));
  const auto& icon = t.props<IconProps>(find::byKind("Icon").first());
  EXPECT_EQ(icon.icon, Icons::wifi_off);
  EXPECT_EQ(icon.size, 56);
  EXPECT_EQ(icon.color, Color(0xff4b986c));

  // Differs from the listed "Shop-Floor" in case only, and is still let in.
  wifi_->ssid = "shop-floor";
  t.tap(find::text(kCheckAgain));
  t.pump();
  EXPECT_FALSE(blocked(t));
  EXPECT_TRUE(t.exists(find::text("Shop data 0")));
  // One read for opening the gate and one for the button.
  EXPECT_EQ(rule_->reads, 2);
}

TEST_F(NetworkAccessGateTest, OwnersAndAdministratorsAndTheBypassedScreenAreNeverBlocked) {
  rule_->manager = true;
  {
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Shop data 0")));
  }
  rule_->manager = false;
  WidgetTester t;
  open(t, /*bypass=*/true);
  EXPECT_TRUE(t.exists(find::text("Shop data 0")));
  resume(t);
  EXPECT_TRUE(t.exists(find::text("Shop data 0")));
  // Covers both testers, since they share rule_: neither a manager nor the bypassed screen, even
  // after a resume, causes the rule to be read.
  EXPECT_EQ(rule_->reads, 0);
}

TEST_F(NetworkAccessGateTest, EachReturnToTheForegroundChecksAgainWithoutLosingTheShownPage) {
  wifi_->ssid = "Shop-Floor";
  WidgetTester t;
  // Has to be set before open(), because the gate starts its first check as it opens.
  rule_->held.emplace();
  open(t);
  // The first check shows a spinner and not the page.
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  EXPECT_FALSE(t.exists(find::textContaining("Shop data")));
  rule_->held->complete(rule_->rule);
  rule_->held.reset();
  t.pump();
  t.tap(find::text("Shop data 0"));
  EXPECT_TRUE(t.exists(find::text("Shop data 1")));

  rule_->held.emplace();
  resume(t);
  EXPECT_EQ(rule_->reads, 2);
  EXPECT_TRUE(t.exists(find::text("Shop data 1")));  // the same page, checked behind it
  // Changed while the rule is still awaited. The gate blocks afterwards, so the name that counts
  // is the one read after this point, not the one from the start of the check.
  wifi_->ssid = "Cafe";
  rule_->held->complete(rule_->rule);
  rule_->held.reset();
  t.pump();
  EXPECT_TRUE(blocked(t));

  // From the blocked page a return to the foreground checks again too.
  wifi_->ssid = "Shop-Floor";
  // Nothing is held now, so the check ends within the pump of resume() and the page is back.
  resume(t);
  EXPECT_FALSE(blocked(t));
  EXPECT_EQ(rule_->reads, 3);
}

TEST_F(NetworkAccessGateTest, AGateClosedWhileCheckingOrACheckThatFailsLeavesNoSpinnerBehind) {
  {
    WidgetTester t;
    rule_->held.emplace();
    open(t);
    // Takes the gate out of the tree while its check is waiting; the answer that comes next must
    // not disturb the new page.
    t.pumpWidget(App({.home = Text("elsewhere")}));
    rule_->held->complete(rule_->rule);
    rule_->held.reset();
    t.pump();
    EXPECT_TRUE(t.exists(find::text("elsewhere")));
  }
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  // Without a backend evaluate() throws, which is the failure this part needs.
  NetworkAccessService::instance().setBackend(nullptr);
  WidgetTester t;
  open(t);
  // The sink refers to the local vector, so it is taken off before that vector goes away.
  base::setDebugConsoleSink({});
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  // No check has ever answered here, so the gate shows its child instead of waiting on.
  EXPECT_TRUE(t.exists(find::text("Shop data 0")));
  EXPECT_EQ(console, std::vector<std::string>{
                         "NetworkAccessGate._check: NetworkAccessService has no backend"});
}

}  // namespace
}  // namespace app
