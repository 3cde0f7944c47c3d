// The storefront hub and the public store pages headless: the hub's store card, badges and
// subtitles from stand-in services; the public pages against an unreachable backend (the demo
// catalog answers), their shared carts, and where back leads without a page to return to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/show/public_show_pages.h"
#include "app/show/show_hub_screen.h"
#include "app/show/show_requests_service.h"
#include "app/show/show_storefront_service.h"
#include "app/show/show_storefronts_service.h"
#include "app/show/show_test_shots.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Each stub answers with an already completed future built from a public field, so a test sets the
// field, mounts a page and reads the result from the widget tree. ShowScreensTest owns the tester,
// the router and the stubs; its mount adds plain placeholder pages to the routes under test, and a
// test proves where navigation went by finding the text "page " plus the path. PublicShowPagesTest
// builds on it with a dead backend address and the public store routes. Mounting again within one
// test starts a fresh router, so stub fields and the signed-in user must be set before the mount
// that should show them.
class StubStore : public ShowStorefrontService {
 public:
  // Left empty, the hub is told that no settings exist; the inbox test runs that way.
  std::optional<Json> settings;
  base::Future<std::optional<Json>> loadSettings() override {
    return base::Future<std::optional<Json>>::ready(settings);
  }
};
class StubRequests : public ShowRequestsService {
 public:
  ShowRequestCounts value;
  base::Future<ShowRequestCounts> counts() override {
    return base::Future<ShowRequestCounts>::ready(value);
  }
};
class StubStorefronts : public ShowStorefrontsService {
 public:
  // Becomes that many default-constructed records, since the hub tests check only how many
  // storefronts there are.
  int count = 0;
  base::Future<std::vector<ShowStorefrontRecord>> list() override {
    return base::Future<std::vector<ShowStorefrontRecord>>::ready(
        std::vector<ShowStorefrontRecord>(count));
  }
};

Widget page(const std::string& text) {
  return Scaffold({.body = Text(text)});
}

class ShowScreensTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process and must be set before a page is mounted: the
  // address expected on the store card begins with this origin.
  void SetUp() override { setenv("BALTRUNE_WEB_ORIGIN", "https://shop.example", 1); }
  // Undoes process-wide state so the next test does not inherit a user, an origin or a client. The
  // check before dispose is needed because the plain hub tests never initialize SupaLoom, while
  // the derived fixture does and relies on this method to take it down.
  void TearDown() override {
    unsetenv("BALTRUNE_WEB_ORIGIN");
    AuthService::instance().setCurrentUser(std::nullopt);
    if (SupaLoom::isInitialized()) SupaLoom::dispose();
  }

  // Adds the five placeholder destinations to the given routes, starts a new router at the given
  // address and pumps until the tree is quiet. The starting address is the first page, so nothing
  // lies below it to go back to.
  void mount(std::vector<RouteEntry> routes, const std::string& at) {
    for (const char* path :
         {"/show", "/welcome", "/show-store-settings", "/show-requests", "/show-storefronts"})
      routes.push_back({path, path, [path](BuildContext&, const RouterState&) {
                          // The builder runs after the loop has ended. It captures a pointer to a
                          // string literal, which lives as long as the program, so the text stays
                          // valid.
                          return page(std::string("page ") + path);
                        }});
    router_ =
        std::make_shared<Router>(RouterConfig{.routes = std::move(routes), .initialLocation = at});
    // The app's builder shares ownership of this router through a copy. Capturing the fixture
    // instead would let a later mount change the router under an older tree.
    auto r = router_;
    t_.setWindowSize({900, 1400});
    t_.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t_.pumpAndSettle();
  }
  // The services struct holds pointers to the fixture's stubs, and the route builder keeps its own
  // copy of the struct. A second call in the same test therefore shows whatever the stub fields
  // hold by then.
  void showHub() {
    ShowHubServices services{&store_, &requests_, &storefronts_};
    mount({{"ShowHub", "/hub",
            [services](BuildContext&, const RouterState&) -> Widget {
              return make<ShowHubScreen>(services);
            }}},
          "/hub");
  }

  WidgetTester t_;
  std::shared_ptr<Router> router_;
  StubStore store_;
  StubRequests requests_;
  StubStorefronts storefronts_;
};

// Parts with a zero count drop out of the subtitle, each remaining part picks its own singular or
// plural, and when nothing remains a fixed sentence takes over. The arguments are open orders, new
// configurations and feature requests, in that order.
TEST(ShowHubTexts, SubtitlesAndBadges) {
  EXPECT_EQ(showInboxSubtitle(1, 0, 2), "1 open order \u00b7 2 feature requests");
  EXPECT_EQ(showInboxSubtitle(0, 3, 1), "3 new configurations \u00b7 1 feature request");
  EXPECT_EQ(showInboxSubtitle(0, 0, 0), "Quotes, paid orders, and custom requests.");
  EXPECT_EQ(showExtraWebsitesText(1), "1 extra site.");
  EXPECT_EQ(showExtraWebsitesText(3), "3 extra sites.");
  EXPECT_EQ(showExtraWebsitesText(0), "One slug per company under this umbrella.");
  EXPECT_EQ(showBadgeText(3), "3");
  // Nine is the last count written out; 12 shows as "9+".
  EXPECT_EQ(showBadgeText(9), "9");
  EXPECT_EQ(showBadgeText(12), "9+");
}

// A card needs a slug that is more than spaces. Whether it reads live or off then depends on the
// enabled flag, where only the JSON boolean true counts: the string "true" and null both read as
// off.
TEST_F(ShowScreensTest, TheHubShowsTheStoreCardOnlyWithAnAddress) {
  struct Case {
    Json settings;
    const char* title;  // none: no card
    const char* address;
  } cases[] = {
      {{{"show_slug", "Acme"}, {"show_store_enabled", true}},
       "Store is live",
       "https://shop.example/s/Acme"},
      {{{"show_slug", "acme"}, {"show_store_enabled", "true"}}, "Store is off", nullptr},
      {{{"show_slug", "acme"}, {"show_store_enabled", nullptr}}, "Store is off", nullptr},
      {{{"show_slug", "   "}, {"show_store_enabled", true}}, nullptr, nullptr},
      {{{"show_store_enabled", true}}, nullptr, nullptr},
  };
  // The first case also shows that the address keeps the slug's capitals: "Acme" gives "/s/Acme".
  // Title and address are checked only where the case names them, so an off store makes no claim
  // about its address.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    store_.settings = c.settings;
    showHub();
    EXPECT_EQ(t_.exists(find::byKey(ValueKey("show-hub-store-card"))), c.title != nullptr);
    if (c.title) EXPECT_TRUE(t_.exists(find::text(c.title)));
    if (c.address) EXPECT_TRUE(t_.exists(find::text(c.address)));
  }
  // The last case of the table leaves the hub without a card, so one has to be brought back before
  // it can be tapped.
  store_.settings = Json{{"show_slug", "acme"}, {"show_store_enabled", true}};
  showHub();
  t_.tap(find::byKey(ValueKey("show-hub-store-card")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("page /show-store-settings")));
}

TEST_F(ShowScreensTest, TheHubsInboxTileCountsWhatWaits) {
  requests_.value = {.newConfigurations = 0, .openFeatureRequests = 2, .openOrders = 1};
  storefronts_.count = 1;
  showHub();
  EXPECT_TRUE(t_.exists(find::text("1 open order \u00b7 2 feature requests")));
  EXPECT_TRUE(t_.exists(find::text("1 extra site.")));
  // The badge adds up all three counts: 0 + 2 + 1 = 3. Searching below the badge's key keeps a "3"
  // elsewhere on the page from passing the test.
  EXPECT_TRUE(
      t_.exists(find::descendant(find::byKey(ValueKey("show-hub-badge")), find::text("3"))));
  // 10 + 1 + 1 = 12, which is past nine and so is capped in the badge.
  requests_.value = {.newConfigurations = 10, .openFeatureRequests = 1, .openOrders = 1};
  showHub();
  EXPECT_TRUE(
      t_.exists(find::descendant(find::byKey(ValueKey("show-hub-badge")), find::text("9+"))));
  // With nothing waiting the badge is absent rather than showing 0, and both subtitles fall back
  // to their fixed sentences.
  requests_.value = {};
  storefronts_.count = 0;
  showHub();
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("show-hub-badge"))));
  EXPECT_TRUE(t_.exists(find::text("Quotes, paid orders, and custom requests.")));
  EXPECT_TRUE(t_.exists(find::text("One slug per company under this umbrella.")));
  t_.tap(find::byKey(ValueKey("show-hub-tile/show-requests")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("page /show-requests")));
}

class PublicShowPagesTest : public ShowScreensTest {
 protected:
  // The base set-up still has to run for the web origin, and the base tear-down disposes the
  // client made here.
  void SetUp() override {
    ShowScreensTest::SetUp();
    // Nothing listens there: every backend call fails at once.
    SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
  }
  // The product route takes its cart from the slug in its own address instead of receiving one
  // from the store page, so the two pages share a cart only because forSlug returns the same one
  // for both.
  void mountStore(const std::string& at) {
    mount({{"PublicShowStore", "/s/:slug",
            [](BuildContext&, const RouterState& s) -> Widget {
              return make<PublicShowStoreScreen>(s.pathParameters.at("slug"), false);
            }},
           {"PublicShowProduct", "/s/:slug/p/:productSlug",
            [](BuildContext&, const RouterState& s) -> Widget {
              const std::string slug = s.pathParameters.at("slug");
              return make<PublicShowProductScreen>(slug, s.pathParameters.at("productSlug"), false,
                                                   ShowCartStore::forSlug(slug));
            }}},
          at);
  }
};

TEST_F(PublicShowPagesTest, AnOfflineProductPageOpensOnTheDemoDefaults) {
  mountStore("/s/northline/p/showroom-press");
  auto& state = t_.state<PublicShowProductState>(find::byType<PublicShowProductScreen>());
  // The demo product arrives only after the backend call has failed, so the test pumps until the
  // detail is there; reading it straight after mounting could find it empty.
  t_.pumpUntil([&] { return state.detail().has_value(); }, "the demo product");
  EXPECT_EQ(state.detail()->product.name, "Showroom press");
  // Nothing was tapped, so the chosen option and the view are what the page picked by itself.
  EXPECT_EQ(state.chosen(), (std::vector<std::string>{"force-120"}));
  EXPECT_EQ(state.viewId(), "hero");
  EXPECT_TRUE(t_.exists(find::text("The storefront lives on the web")));
}

// Slugs are matched without regard to case or surrounding spaces, so "ABC" and " abc " name one
// cart, while "abd" gets its own.
TEST_F(PublicShowPagesTest, AStoreKeepsOneCartWhateverTheCase) {
  EXPECT_EQ(ShowCartStore::forSlug("ABC"), ShowCartStore::forSlug(" abc "));
  EXPECT_NE(ShowCartStore::forSlug("abc"), ShowCartStore::forSlug("abd"));
  mountStore("/s/ABC");
  const auto first = ShowCartStore::forSlug("abc");
  (void)router_->push("/s/abc/p/x");
  t_.pumpAndSettle();
  // Reads the cart handed to the widget, not its loaded state, so it does not matter whether a
  // product "x" exists. The store was opened as "ABC" and the product as "abc", and both must lead
  // to the same cart.
  EXPECT_EQ(t_.widget<PublicShowProductScreen>(find::byType<PublicShowProductScreen>()).cart,
            first);
}

// With no page below, the destination depends on who is signed in, and the on-screen button and
// the system back must agree on it.
TEST_F(PublicShowPagesTest, BackWithoutAPageLeavesForTheHubOrWelcome) {
  struct Case {
    bool signedIn;
    bool systemBack;
    const char* lands;
  } cases[] = {
      {true, false, "page /show"},
      {false, false, "page /welcome"},
      {true, true, "page /show"},
      {false, true, "page /welcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lands) + (c.systemBack ? " by the back key" : " by the button"));
    if (c.signedIn) {
      AuthService::instance().setCurrentUser(supabase::User{.id = "staff"});
    } else {
      // An earlier case may have signed a user in, so the signed-out cases clear it explicitly.
      AuthService::instance().setCurrentUser(std::nullopt);
    }
    mountStore("/s/acme");
    // The system back is imitated by asking the navigator around the notice to pop, which takes a
    // different route into the page than the button's own handler.
    if (c.systemBack) {
      (void)Navigator::maybePop(t_.findOne(find::byType<ShowWebOnlyNotice>()));
    } else {
      t_.tap(find::byKey(ValueKey("show-web-notice-back")));
    }
    t_.pumpAndSettle();
    EXPECT_TRUE(t_.exists(find::text(c.lands)));
  }
  // With a page below, back returns to it.
  mountStore("/show");
  (void)router_->push("/s/acme");
  t_.pumpAndSettle();
  t_.tap(find::byKey(ValueKey("show-web-notice-back")));
  t_.pumpAndSettle();
  // The last case of the table left nobody signed in, so the fallback would have been "/welcome".
  // Landing on "/show" proves that the page below was returned to.
  EXPECT_TRUE(t_.exists(find::text("page /show")));
  EXPECT_FALSE(t_.exists(find::byType<ShowWebOnlyNotice>()));
}

// Writes four pictures, two pages in two brightnesses, and checks nothing about their content. The
// hub's data comes from the stubs, and its badge adds up to 2 + 1 + 3 = 6.
TEST_F(PublicShowPagesTest, PicturesOfTheHubAndTheStoreNotice) {
  store_.settings = Json{{"show_slug", "northline"}, {"show_store_enabled", true}};
  requests_.value = {.newConfigurations = 2, .openFeatureRequests = 1, .openOrders = 3};
  storefronts_.count = 2;
  ShowHubServices services{&store_, &requests_, &storefronts_};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const char* at : {"/hub", "/s/northline"}) {
      // The router is built here because mount creates a plain App, and the pictures need the
      // themed one for the current brightness.
      auto router = std::make_shared<Router>(RouterConfig{
          .routes = {{"ShowHub", "/hub",
                      [services](BuildContext&, const RouterState&) -> Widget {
                        return make<ShowHubScreen>(services);
                      }},
                     {"PublicShowStore", "/s/:slug",
                      [](BuildContext&, const RouterState& s) -> Widget {
                        return make<PublicShowStoreScreen>(s.pathParameters.at("slug"), false);
                      }}},
          .initialLocation = at});
      AppProps app = testing::themedApp(b);
      app.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); };
      t_.setWindowSize({900, 900});
      t_.pumpWidget(App(std::move(app)));
      t_.pumpAndSettle();
      testing::writeShot(t_, std::string(at) == "/hub" ? "show-hub" : "show-store-northline", b);
    }
  }
}

}  // namespace
}  // namespace app
