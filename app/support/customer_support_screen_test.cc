// The support hub headless under a router: the request count through its states, the cards each
// access area brings, and where every card leads.
#include "app/support/customer_support_screen.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "base/debug_log.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Every load waits until the test answers it.
struct FakeRequests {
  // Oldest request first. A test can hold a load open for as long as it likes and check the page
  // before the answer comes.
  std::deque<base::Completer<std::vector<Json>>> waiting;
  // Counts loads started, whether or not they were answered, which lets tests prove that a step
  // did or did not trigger one.
  int calls = 0;

  // The returned function points back at this object, so the fake has to outlive every screen that
  // was given it. As a fixture member it outlives the testers, which are locals of the test
  // bodies.
  CustomerSupportScreen::RequestLoader loader() {
    return [this] {
      ++calls;
      waiting.emplace_back();
      return waiting.back().future();
    };
  }
  // Completes the oldest waiting load with that many empty objects; only the length matters to the
  // screen. The assertion leaves this helper before front() is called on an empty deque, which
  // would be undefined behaviour.
  void answer(std::size_t rows) {
    ASSERT_FALSE(waiting.empty());
    waiting.front().complete(std::vector<Json>(rows, Json::object()));
    waiting.pop_front();
  }
  // The counterpart of answer: the text becomes the exception's what(), which the screen appends
  // to its console line.
  void fail(const std::string& why) {
    ASSERT_FALSE(waiting.empty());
    waiting.front().completeError(std::make_exception_ptr(std::runtime_error(why)));
    waiting.pop_front();
  }
};

// Titles are grouped by what makes the cards appear: these need no access area, and the next two
// lists depend on smsSettings and companyBranding. They are matched as whole texts, so they must
// equal the screen's wording exactly.
const std::vector<std::string> kCustomerCards = {"Appointment Requests", "Lead pipeline",
                                                 "Job reminders"};
const std::vector<std::string> kSmsCards = {"SMS inbox", "Client SMS"};
const std::vector<std::string> kBrandingCards = {"Marketing & Reviews", "Review request history",
                                                 "Client Portal Intake", "Online Booking & Hours",
                                                 "Quote Website"};

class CustomerSupportScreenTest : public ::testing::Test {
 protected:
  // The sink collects console lines for comparison and holds a pointer to this fixture, which is
  // why TearDown has to remove it before the fixture is destroyed. Tests start as an owner unless
  // they sign in again.
  void SetUp() override {
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
    signInAs("owner");
  }
  void TearDown() override {
    base::setDebugConsoleSink(nullptr);
    // The services are process-wide singletons, so a role or group left here would leak into the
    // next test.
    AuthService::instance().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
  }

  static void signInAs(std::optional<std::string> role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }
  // Installs a single group, both as the complete list and as the second argument. In the access
  // test below its levels then replace the defaults of the role.
  static void assignGroup(std::map<AppArea, AreaAccessLevel> levels) {
    PermissionGroup g{.id = "g1", .organizationId = "org-1", .levels = std::move(levels)};
    PermissionGroupService::instance().setGroups({g}, g);
  }

  // The hub as the page of "/support-hub"; every other path is a plain page.
  void open(WidgetTester& t, CustomerSupportScreen::RequestLoader loader) {
    // Prints its location as text. The "/:page" route matches any path of one segment, such as
    // "/help", so the real destination screens are not needed here.
    auto page = [](BuildContext&, const RouterState& s) -> Widget {
      return Scaffold({.body = Text("page " + s.location)});
    };
    // Kept in the fixture as well as in the app, so tests can read the location and page stack and
    // navigate without a tap.
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"SupportHub", "/support-hub",
                                 [loader](BuildContext&, const RouterState&) {
                                   return make<CustomerSupportScreen>(loader);
                                 }},
                                {"Other", "/:page", page}},
                     .initialLocation = "/support-hub"});
    auto r = router_;
    t.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pump();
  }

  // Finds the count line without knowing its state. The fixed texts are tried one by one;
  // otherwise the fragment " pending request" matches both singular and plural, and the full text
  // is returned. An empty string means that no such line is on the page.
  static std::string subtitle(WidgetTester& t) {
    for (const char* s : {"Loading...", "Tap to retry", "No pending requests"})
      if (t.exists(find::text(s))) return s;
    return t.exists(find::textContaining(" pending request"))
               ? t.props<RawTextProps>(find::textContaining(" pending request")).text
               : "";
  }
  static Finder badge() { return find::byKey(ValueKey("badge")); }
  static bool shows(WidgetTester& t, const std::string& title) {
    return t.exists(find::text(title));
  }

  FakeRequests requests_;
  std::shared_ptr<Router> router_;
  std::vector<std::string> console_;
};

TEST_F(CustomerSupportScreenTest, TheRequestCountReadsAsTheNumberWithABadge) {
  struct Case {
    std::size_t rows;
    std::string subtitle;
    bool badge;
  };
  // The three rows cover the edges of the wording: zero has its own sentence and no badge, one is
  // singular, and twelve is plural with two digits in the badge.
  const Case cases[] = {
      {0, "No pending requests", false},
      {1, "1 pending request", true},
      {12, "12 pending requests", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtitle);
    // A new tester for each row gives a new screen state, so each begins in loading. The fake is
    // shared, which works because answer removes the request it completes.
    WidgetTester t;
    open(t, requests_.loader());
    EXPECT_EQ(subtitle(t), "Loading...");
    EXPECT_FALSE(t.exists(badge()));
    requests_.answer(c.rows);
    t.pump();
    EXPECT_EQ(subtitle(t), c.subtitle);
    // An assertion rather than an expectation, since the next check looks inside the badge and
    // needs it to exist.
    ASSERT_EQ(t.exists(badge()), c.badge);
    if (c.badge)
      EXPECT_EQ(t.props<RawTextProps>(find::descendant(badge(), find::byKind("Text"))).text,
                std::to_string(c.rows));
    // Without a badge the card ends in its chevron.
    EXPECT_EQ(t.count(find::descendant(find::byKey(ValueKey("support-card-Appointment Requests")),
                                       find::icon(Icons::chevron_right.codePoint))),
              c.badge ? 0u : 1u);
  }
  // Successful loads, the empty one included, must not write anything to the console.
  EXPECT_TRUE(console_.empty());
}

TEST_F(CustomerSupportScreenTest, AFailedCountSaysRetryAndARefreshLoadsAgain) {
  WidgetTester t;
  open(t, requests_.loader());
  requests_.fail("network down");
  t.pump();
  EXPECT_EQ(subtitle(t), "Tap to retry");
  EXPECT_FALSE(t.exists(badge()));
  // Compares the whole list, so a second line for the same failure would break the test too.
  EXPECT_EQ(console_, std::vector<std::string>{
                          "CustomerSupportScreen: failed to load requests — network down"});
  EXPECT_FALSE(t.exists(find::byKind("SnackBar")));

  t.sendKey(LogicalKey::f5);
  // Checked without a pump in between: the key press itself must start the load and put the page
  // back into loading.
  EXPECT_EQ(requests_.calls, 2);
  EXPECT_EQ(subtitle(t), "Loading...");
  // The indicator follows the future it got from onRefresh, so it is still refreshing while the
  // fake holds the answer back.
  EXPECT_TRUE(t.props<RefreshIndicatorPrimitiveProps>(find::byKind("RefreshIndicator")).refreshing);
  requests_.answer(2);
  t.pump();
  EXPECT_EQ(subtitle(t), "2 pending requests");
  EXPECT_FALSE(
      t.props<RefreshIndicatorPrimitiveProps>(find::byKind("RefreshIndicator")).refreshing);

  // A refresh after a count goes back through loading too.
  t.sendKey(LogicalKey::keyR, false, true);
  // The count of 2 from the previous load must not show through while the new one is pending.
  EXPECT_EQ(subtitle(t), "Loading...");
  requests_.fail("again");
  t.pump();
  EXPECT_EQ(subtitle(t), "Tap to retry");

  // The card still opens its screen, whatever the count did.
  t.tap(find::text("Appointment Requests"));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/appointment-requests");
  // The first load and the two refreshes make three; tapping the card adds none.
  EXPECT_EQ(requests_.calls, 3);
}

TEST_F(CustomerSupportScreenTest, TheAccessAreasDecideTheFurtherCards) {
  using L = AreaAccessLevel;
  struct Case {
    const char* who;
    std::optional<std::map<AppArea, L>> group;  // none: the role's defaults
    std::optional<std::string> role;
    bool phone, sms, branding;
  };
  // The last two rows pair a group with the member role. By role alone a member sees the phone
  // card, but with a group that does not list that area the card is gone, so the group decides.
  // View level is enough to show a card.
  const Case cases[] = {
      {"owner", std::nullopt, "owner", true, true, true},
      {"member", std::nullopt, "member", true, false, false},
      {"technician", std::nullopt, "technician", false, false, false},
      {"group with none of them", std::map<AppArea, L>{{AppArea::navSupport, L::edit}}, "member",
       false, false, false},
      {"group viewing texts and branding",
       std::map<AppArea, L>{{AppArea::smsSettings, L::view}, {AppArea::companyBranding, L::view}},
       "member", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    signInAs(c.role);
    if (c.group) {
      assignGroup(*c.group);
    } else {
      // Drops any group set by an earlier row, so that the role's defaults apply again.
      PermissionGroupService::instance().clear();
    }
    WidgetTester t;
    open(t, requests_.loader());
    // No load is answered in this test: the cards have to be there while the count is still
    // pending.
    for (const auto& title : kCustomerCards) EXPECT_TRUE(shows(t, title)) << title;
    EXPECT_TRUE(shows(t, "Configuration"));
    EXPECT_EQ(shows(t, "Phone Time & Call Log"), c.phone);
    for (const auto& title : kSmsCards) EXPECT_EQ(shows(t, title), c.sms) << title;
    for (const auto& title : kBrandingCards) EXPECT_EQ(shows(t, title), c.branding) << title;
  }
}

TEST_F(CustomerSupportScreenTest, EveryCardPushesItsScreenOverTheHub) {
  const std::pair<std::string, std::string> cases[] = {
      {"Looking for help using Baltrune?", "/help"},
      {"Appointment Requests", "/appointment-requests"},
      {"Lead pipeline", "/quote-requests"},
      {"Job reminders", "/reminders-inbox"},
      {"Phone Time & Call Log", "/phone-time"},
      {"SMS inbox", "/sms-inbox"},
      {"Client SMS", "/sms-settings"},
      {"Marketing & Reviews", "/marketing-settings"},
      {"Review request history", "/review-requests"},
      {"Client Portal Intake", "/portal-intake-settings"},
      {"Online Booking & Hours", "/booking-availability"},
      {"Quote Website", "/quote-portal-settings"},
  };
  WidgetTester t;
  open(t, requests_.loader());
  // Answered once up front, so the final checks can tell a kept count from a reloaded one.
  requests_.answer(3);
  t.pump();
  for (const auto& [title, path] : cases) {
    SCOPED_TRACE(title);
    t.ensureVisible(find::text(title));  // the hub scrolls
    t.tap(find::text(title));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), path);
    // Two pages mean the hub is still underneath, as a push leaves it; replacing it would leave
    // one.
    EXPECT_EQ(router_->pages().size(), 2u);
    router_->pop();
    t.pumpAndSettle();
    // Stops at the first failed return, because the following rows look for their titles on the
    // hub.
    ASSERT_EQ(router_->location(), "/support-hub");
  }
  // Coming back to the kept hub loads nothing again.
  EXPECT_EQ(requests_.calls, 1);
  EXPECT_EQ(subtitle(t), "3 pending requests");
}

TEST_F(CustomerSupportScreenTest, AFailureAfterTheHubClosedIsOnlyReported) {
  WidgetTester t;
  open(t, requests_.loader());
  // Unlike a push, go leaves the hub's route, and settling lets the screen close while its load is
  // still waiting. The late failure then reaches a state that is no longer shown, and must raise
  // no error there.
  router_->go("/elsewhere");
  t.pumpAndSettle();
  requests_.fail("late");
  t.pump();
  EXPECT_TRUE(t.takeErrors().empty());
  // The failure is still reported on the console.
  EXPECT_EQ(console_,
            std::vector<std::string>{"CustomerSupportScreen: failed to load requests — late"});
}

TEST_F(CustomerSupportScreenTest, WithoutAnOrganizationThereIsNothingPending) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  WidgetTester t;
  open(t, {});  // the organization's own list: no organization, no request to send
  t.pumpAndSettle();
  // The empty loader makes the screen use the booking service. Its answer without an organization
  // counts as zero requests and not as a failure, which would read "Tap to retry".
  EXPECT_EQ(subtitle(t), "No pending requests");
  EXPECT_FALSE(t.exists(badge()));
}

}  // namespace
}  // namespace app
