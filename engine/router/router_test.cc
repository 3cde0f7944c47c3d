/*
 * Exercises the router without any view, through its public calls and the state they leave behind.
 * RouterTest wires a router to a fake sign-in model that serves as both redirect source and
 * refresh listenable, so changing the model moves the router. RouterRedirectTest swaps in
 * hand-written callbacks to reach limits, loops and failures. Many tests are tables of cases run
 * in a loop, with SCOPED_TRACE naming the case that failed.
 */
#include "engine/router/router.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/change_notifier.h"

namespace ui {
namespace {

// Order matters, since the first match wins: "/boms/new" has to stand before "/boms/:bomId", or
// "new" would be taken as a bomId.
std::vector<RouteEntry> sampleRoutes() {
  const std::pair<const char*, const char*> table[] = {
      {"_initialize", "/"},
      {"LoginPage", "/LoginPage"},
      {"Onboarding", "/onboarding"},
      {"Jobs", "/jobs"},
      {"Dashboard", "/Dashboard"},
      {"Finance", "/finance"},
      {"InvoiceListAll", "/invoices"},
      {"InvoiceList", "/invoices/:clientId"},
      {"BomList", "/boms"},
      {"CreateBom", "/boms/new"},
      {"BomRevisionDiff", "/boms/:bomId/diff"},
      {"BomDesigner", "/boms/:bomId"},
      {"WhereUsed", "/where-used"},
      {"PublicShowCart", "/s/:slug/cart"},
      {"PublicShowProduct", "/s/:slug/p/:productSlug"},
      {"PublicShowStore", "/s/:slug"},
      {"ClientPortal", "/portal/:token"},
      {"HelpCenter", "/help"},
      {"AcceptInvite", "/accept-invite"},
      {"Admin", "/Admin"},
  };
  std::vector<RouteEntry> out;
  // The null is the page builder; these tests look only at the model, so no page is ever built.
  for (auto [name, path] : table) out.push_back({name, path, nullptr});
  return out;
}

// A small sign-in model, enough to drive redirects and refreshes the way an app would.
struct FakeAuth : base::ChangeNotifier {
  bool ready = true;
  bool signedIn = true;

  // Both flags are set before the one notification, so a router that refreshes on it never sees a
  // half-changed state.
  void set(bool isReady, bool isSignedIn) {
    ready = isReady;
    signedIn = isSignedIn;
    notifyListeners();
  }

  // A plain prefix test, not a segment test: "/helpdesk" counts as public because it starts with
  // "/help", while a bare "/s" does not match "/s/".
  static bool isPublic(const std::string& path) {
    for (const char* prefix : {"/portal/", "/s/", "/LoginPage", "/accept-invite", "/help"}) {
      if (path.starts_with(prefix)) return true;
    }
    return false;
  }

  std::optional<std::string> redirect(const RouterState& s) const {
    std::string lower = s.path;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Aliases are handled before the ready check, so "/LOGIN" moves even while sign-in is still
    // unknown. "/LoginPage" itself lowers to "/loginpage" and does not match, so the alias cannot
    // redirect to itself.
    if (lower == "/login" || lower == "/sign-in") {
      return s.query.empty() ? "/LoginPage" : "/LoginPage?" + s.query;
    }
    // Until the state is known every other location stays put; the notification that comes with
    // ready then decides it anew.
    if (!ready) return std::nullopt;
    if (!signedIn && !isPublic(s.path)) {
      if (s.path == "/") return "/LoginPage";
      // The whole location is encoded so that its own query survives as one value:
      // "/jobs?tab=dispatch" becomes "next=%2Fjobs%3Ftab%3Ddispatch".
      return "/LoginPage?next=" + encodeQueryComponent(s.location);
    }
    // The way back from the line above: next is already decoded in queryParameters, so
    // "%2Finvoices" gives "/invoices".
    if (signedIn && s.path == "/LoginPage") {
      auto next = s.queryParameters.find("next");
      return next == s.queryParameters.end() ? "/" : next->second;
    }
    return std::nullopt;
  }
};

class RouterTest : public ::testing::Test {
 protected:
  std::unique_ptr<Router> makeRouter(std::string initial = "/") {
    RouterConfig config;
    config.routes = sampleRoutes();
    config.initialLocation = std::move(initial);
    // Captures the fixture, so the router must not outlive the test. The flags are read on each
    // call, which lets a test change them after the router is built.
    config.redirect = [this](const RouterState& s) { return auth->redirect(s); };
    config.refreshListenable = auth;
    return std::make_unique<Router>(std::move(config));
  }

  // Shared because each router's config keeps a reference too; the model and the listenable have
  // to be the same object for set() to cause a refresh.
  std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
};

TEST_F(RouterTest, LocationsLandWhereMatchingAndRedirectsSay) {
  struct Case {
    const char* label;
    bool ready;
    bool signedIn;
    const char* location;
    const char* landsAt;
    const char* route;  // "" for the error page
    std::vector<std::string> redirects;
  };
  // Each row gives the sign-in state, the location asked for, and where it should land. redirects
  // lists each stop after the first location, the landing included, and is empty when nothing
  // moved.
  const Case cases[] = {
      {"alias before auth is ready",
       false,
       false,
       "/LOGIN",
       "/LoginPage",
       "LoginPage",
       {"/LoginPage"}},
      {"alias, then signed-in login page",
       true,
       true,
       "/sign-in?next=%2Finvoices",
       "/invoices",
       "InvoiceListAll",
       {"/LoginPage?next=%2Finvoices", "/invoices"}},
      {"not ready keeps every location", false, false, "/jobs", "/jobs", "Jobs", {}},
      {"signed out keeps the query in next",
       true,
       false,
       "/jobs?tab=dispatch",
       "/LoginPage?next=%2Fjobs%3Ftab%3Ddispatch",
       "LoginPage",
       {"/LoginPage?next=%2Fjobs%3Ftab%3Ddispatch"}},
      {"signed out on the root", true, false, "/", "/LoginPage", "LoginPage", {"/LoginPage"}},
      {"public portal", true, false, "/portal/abc", "/portal/abc", "ClientPortal", {}},
      {"public cart", true, false, "/s/shop-1/cart", "/s/shop-1/cart", "PublicShowCart", {}},
      {"public help", true, false, "/help", "/help", "HelpCenter", {}},
      {"public invite",
       true,
       false,
       "/accept-invite?token=x",
       "/accept-invite?token=x",
       "AcceptInvite",
       {}},
      {"public by prefix, no route", true, false, "/helpdesk", "/helpdesk", "", {}},
      {"literal before template", true, true, "/boms/new", "/boms/new", "CreateBom", {}},
      {"template", true, true, "/boms/12", "/boms/12", "BomDesigner", {}},
      {"longer template", true, true, "/boms/12/diff", "/boms/12/diff", "BomRevisionDiff", {}},
      {"case-sensitive", true, true, "/dashboard", "/dashboard", "", {}},
      {"trailing slash", true, true, "/boms/", "/boms", "BomList", {}},
      {"too many segments", true, true, "/boms/12/diff/x", "/boms/12/diff/x", "", {}},
      {"empty segment is no parameter", true, true, "/boms//diff", "/boms//diff", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auth->ready = c.ready;
    auth->signedIn = c.signedIn;
    // Built after the flags are set, because the constructor already runs the redirect for "/".
    auto router = makeRouter();
    RouteResolution r = router->resolve(c.location, nullptr);
    EXPECT_EQ(r.page.state.location, c.landsAt);
    EXPECT_EQ(r.page.state.name, c.route);
    EXPECT_EQ(r.page.isError(), std::string(c.route).empty());
    EXPECT_EQ(r.redirects, c.redirects);

    // go must land exactly where resolve said it would, and leave a single page.
    router->go(c.location);
    EXPECT_EQ(router->location(), c.landsAt);
    EXPECT_EQ(router->current().name, c.route);
    EXPECT_EQ(router->pages().size(), 1u);
  }
}

TEST_F(RouterTest, PathParametersAreDecodedPerSegment) {
  struct Case {
    const char* location;
    std::map<std::string, std::string> params;
  };
  // Decoding happens after the path is split, so "c%2Fd" stays one segment and yields "c/d". The
  // query in the last row must not leak into the path parameters.
  const Case cases[] = {
      {"/boms/12", {{"bomId", "12"}}},
      {"/boms/x", {{"bomId", "x"}}},
      {"/s/a%20b/p/c%2Fd", {{"slug", "a b"}, {"productSlug", "c/d"}}},
      {"/invoices/7?clientName=A+B", {{"clientId", "7"}}},
  };
  auto router = makeRouter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(router->resolve(c.location, nullptr).page.state.pathParameters, c.params);
  }
}

TEST_F(RouterTest, ParametersMergePathThenQueryThenExtra) {
  struct Case {
    const char* label;
    const char* location;
    base::Json extra;
    const char* name;
    base::Json expected;  // null when absent
    bool empty;
  };
  // Later sources override earlier ones: for "/where-used?partId=3" with an extra partId of 9, the
  // result is the number 9. Path and query values arrive as strings, while extra values keep their
  // JSON type. An extra holding nothing but the transition key still counts as no parameters.
  const Case cases[] = {
      {"bare tab route", "/finance", nullptr, "x", nullptr, true},
      {"any query counts", "/finance?x=1", nullptr, "x", "1", false},
      {"transition info alone counts as none", "/finance",
       base::Json{{kTransitionInfoKey, {{"kind", "fade"}}}}, "x", nullptr, true},
      {"transition info and more", "/finance", base::Json{{kTransitionInfoKey, 1}, {"x", 2}}, "x",
       2, false},
      {"path parameter counts", "/invoices/7", nullptr, "clientId", "7", false},
      {"query wins over path", "/invoices/7?clientId=8", nullptr, "clientId", "8", false},
      {"extra wins over query", "/where-used?partId=3", base::Json{{"partId", 9}}, "partId", 9,
       false},
      {"extra keeps its type", "/where-used", base::Json{{"ids", {4, "4", 5.9}}}, "ids",
       base::Json{4, "4", 5.9}, false},
  };
  auto router = makeRouter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    router->go(c.location, c.extra);
    const RouterState& s = router->current();
    auto all = s.allParams();
    auto it = all.find(c.name);
    // A missing name is turned into a null Json, so one comparison covers both present and absent
    // parameters.
    EXPECT_EQ(it == all.end() ? base::Json() : it->second, c.expected);
    EXPECT_EQ(s.paramsEmpty(), c.empty);
    EXPECT_TRUE(s.extraMap().is_object());
    EXPECT_EQ(s.location.find("partId=9"), std::string::npos);  // extra never enters the location
  }
}

TEST_F(RouterTest, ExtraMustBeAnObject) {
  auto router = makeRouter();
  EXPECT_THROW(router->go("/jobs", base::Json::array({1})), std::invalid_argument);
  EXPECT_THROW((void)router->push("/jobs", "text"), std::invalid_argument);
  // The check on extra comes first in resolve, so both throws happen before the stack is touched.
  EXPECT_EQ(router->location(), "/");
}

TEST_F(RouterTest, RefreshReroutesTheCurrentLocation) {
  auth->signedIn = true;
  auto router = makeRouter("/invoices");
  int changes = 0;
  router->addListener([&] { ++changes; });
  ASSERT_EQ(router->location(), "/invoices");

  // Signing out makes the callback send "/invoices" to the login page with next set; signing in
  // again then follows next back to where the user was.
  auth->set(true, false);
  EXPECT_EQ(router->location(), "/LoginPage?next=%2Finvoices");
  auth->set(true, true);
  EXPECT_EQ(router->location(), "/invoices");
  // One per set() call, even though signing in and out each run the redirect callback more than
  // once.
  EXPECT_EQ(changes, 2);

  auth->notifyListeners();  // nothing to change: the page stays and nobody hears of it
  EXPECT_EQ(router->location(), "/invoices");
  EXPECT_EQ(changes, 2);
}

TEST_F(RouterTest, AuthBecomingReadyMovesTheWaitingLocation) {
  auth->ready = false;
  auth->signedIn = false;
  auto router = makeRouter("/jobs");
  EXPECT_EQ(router->location(), "/jobs");
  // The page opened while the state was unknown is judged only now: not ready let "/jobs" stay,
  // signed out sends it to the login page.
  auth->set(true, false);
  EXPECT_EQ(router->location(), "/LoginPage?next=%2Fjobs");
}

TEST_F(RouterTest, RefreshAfterTheRouterIsGoneIsHarmless) {
  // The fixture still holds auth, so the model outlives the router and its notification below
  // really fires.
  makeRouter("/jobs").reset();
  auth->set(true, false);  // would touch a destroyed router if the listener were still there
  SUCCEED();
}

class RouterRedirectTest : public ::testing::Test {
 protected:
  // Each call replaces the router in the fixture, so a reference from an earlier call must not be
  // used afterwards. No refreshListenable is set; the callback runs only on construction and
  // navigation.
  Router& build(RedirectCallback redirect, int limit = 5) {
    RouterConfig config;
    config.routes = sampleRoutes();
    config.redirect = std::move(redirect);
    config.redirectLimit = limit;
    router = std::make_unique<Router>(std::move(config));
    return *router;
  }
  std::unique_ptr<Router> router;
};

// "/hop/N" redirects to "/hop/N-1", and "/hop/0" to "/jobs".
std::optional<std::string> hops(const RouterState& s) {
  if (!s.path.starts_with("/hop/")) return std::nullopt;
  // Skips the five characters of "/hop/"; what follows must start with a number, or std::stoi
  // throws.
  int n = std::stoi(s.path.substr(5));
  return n == 0 ? std::string("/jobs") : "/hop/" + std::to_string(n - 1);
}

TEST_F(RouterRedirectTest, ChainsAreFollowedUpToTheLimit) {
  struct Case {
    const char* start;
    bool lands;
  };
  const Case cases[] = {
      {"/hop/0", true},   // one redirect
      {"/hop/4", true},   // five
      {"/hop/5", false},  // six
  };
  // From "/hop/4" the stops are 3, 2, 1, 0 and "/jobs", which uses up the default limit of 5. From
  // "/hop/5" the fifth stop is "/hop/0", and its redirect to "/jobs" is refused.
  Router& r = build(hops);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    r.go(c.start);
    if (c.lands) {
      EXPECT_EQ(r.location(), "/jobs");
      EXPECT_EQ(r.current().name, "Jobs");
    } else {
      EXPECT_TRUE(r.pages().back().isError());
      // The error page shows the location asked for, not the hop where the chain was cut.
      EXPECT_EQ(r.location(), c.start);
      EXPECT_NE(r.current().error.find("too many redirects"), std::string::npos);
    }
  }
}

TEST_F(RouterRedirectTest, LoopsAndFailuresShowTheErrorPage) {
  struct Case {
    const char* label;
    RedirectCallback redirect;
  };
  const Case cases[] = {
      {"bounce between two paths",
       [](const RouterState& s) -> std::optional<std::string> {
         // From "/jobs" it goes to "/Dashboard" and back to "/jobs", which was already seen, so
         // the loop check stops it well before the limit.
         return s.path == "/jobs" ? "/Dashboard" : "/jobs";
       }},
      {"callback throws",
       [](const RouterState&) -> std::optional<std::string> {
         throw std::runtime_error("rules broke");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Router& r = build(c.redirect);
    EXPECT_TRUE(r.pages().back().isError());  // the initial location too
    r.go("/jobs");
    EXPECT_TRUE(r.pages().back().isError());
    // Both failures keep the requested location, and the exception ends up in the page's error
    // text instead of reaching the caller of go.
    EXPECT_EQ(r.location(), "/jobs");
    EXPECT_FALSE(r.current().error.empty());
  }
}

TEST_F(RouterRedirectTest, RedirectKeepsExtraAndSeesTheMatchedRoute) {
  std::vector<std::string> seenNames;
  Router& r = build([&](const RouterState& s) -> std::optional<std::string> {
    seenNames.push_back(s.name);
    if (s.path == "/boms") return "/where-used";
    return s.location;  // the same location means stay
  });
  // Building the router has already called the callback for the initial "/", so that entry is
  // dropped first.
  seenNames.clear();
  r.go("/boms", {{"partId", 9}});
  EXPECT_EQ(r.location(), "/where-used");
  EXPECT_EQ(r.current().extra, (base::Json{{"partId", 9}}));
  // The route is matched anew before each call, so the callback sees the name for "/boms" first
  // and then the one for its target.
  EXPECT_EQ(seenNames, (std::vector<std::string>{"BomList", "WhereUsed"}));

  auto result = r.push("/boms");
  EXPECT_EQ(r.location(), "/where-used");
  // A redirected push still adds one page on top and leaves the page below alone.
  EXPECT_EQ(r.pages().size(), 2u);
}

TEST_F(RouterTest, PushedPagesReturnTheirPopResult) {
  auto router = makeRouter("/jobs");
  EXPECT_FALSE(router->canPop());
  // The stack is now "/jobs", "/boms/12", "/boms/new", so the pops below finish second before
  // first.
  base::Future<std::any> first = router->push("/boms/12");
  base::Future<std::any> second = router->pushNamed("CreateBom");
  EXPECT_EQ(router->location(), "/boms/new");  // the reported location follows pushes
  EXPECT_TRUE(router->canPop());

  EXPECT_TRUE(router->pop("saved"));  // a text literal arrives as std::string
  ASSERT_TRUE(second.isReady());
  EXPECT_EQ(std::any_cast<std::string>(second.get()), "saved");
  // Only the popped page's future completes; the page uncovered by the pop is still waiting for
  // its own result.
  EXPECT_FALSE(first.isReady());
  EXPECT_EQ(router->location(), "/boms/12");

  EXPECT_TRUE(router->pop(42));
  EXPECT_EQ(std::any_cast<int>(first.get()), 42);
  EXPECT_EQ(router->location(), "/jobs");
  EXPECT_FALSE(router->pop(1));  // never empties the stack
  EXPECT_EQ(router->location(), "/jobs");
}

TEST_F(RouterTest, GoReleasesWaitingPushers) {
  auto router = makeRouter("/jobs");
  auto pushed = router->push("/boms");
  router->go("/finance");
  ASSERT_TRUE(pushed.isReady());
  // An empty std::any tells the pusher that the page went away without a result, which differs
  // from a future that never completes.
  EXPECT_FALSE(pushed.get().has_value());
  EXPECT_EQ(router->pages().size(), 1u);
  EXPECT_FALSE(router->canPop());
}

TEST_F(RouterTest, SafePopGoesHomeFromTheFirstPage) {
  auto router = makeRouter("/jobs");
  auto pushed = router->push("/boms");
  // The first call has a page to pop; the second finds only "/jobs" left, where pop returns false,
  // and so goes to "/".
  router->safePop();
  EXPECT_EQ(router->location(), "/jobs");
  ASSERT_TRUE(pushed.isReady());
  router->safePop();
  EXPECT_EQ(router->location(), "/");
}

TEST_F(RouterTest, ReplaceHandsThePushersFutureToTheNewPage) {
  auto router = makeRouter("/jobs");
  auto pushed = router->push("/boms");
  // A copy, not a reference, because replace overwrites the page that current() refers to.
  const std::string key = router->current().pageKey;
  auto replaced = router->replace("/boms/new");
  EXPECT_EQ(router->location(), "/boms/new");
  EXPECT_EQ(router->current().pageKey, key);
  EXPECT_EQ(router->pages().size(), 2u);
  EXPECT_FALSE(pushed.isReady());
  router->pop(7);
  EXPECT_EQ(std::any_cast<int>(pushed.get()), 7);
  // The new page took over the old completer, so both calls hold the same future and the single
  // pop result reaches both callers.
  EXPECT_TRUE(replaced.sameAs(pushed));
}

TEST_F(RouterTest, PageKeysKeepGonePagesAndSeparatePushes) {
  auto router = makeRouter("/jobs");
  router->go("/finance");
  const std::string finance = router->current().pageKey;
  // The key of a matched page comes from the path alone, so "?tab=2" does not change it.
  router->go("/finance?tab=2");  // same page, new parameters
  EXPECT_EQ(router->current().pageKey, finance);
  auto a = router->push("/boms");
  auto b = router->push("/boms");
  // Same location, but each push draws a fresh number for its key, so the two pages stay distinct.
  EXPECT_NE(router->pages()[1].state.pageKey, router->pages()[2].state.pageKey);
  EXPECT_NE(router->pages()[1].state.pageKey, finance);
}

TEST_F(RouterTest, NamedLocations) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> path;
    QueryParams query;
    const char* expected;
  };
  // A query entry without a value is left out, as "gone" shows, and a path parameter the template
  // does not use is ignored. Reserved characters are escaped, so the slash in "a b/c" cannot start
  // a new segment.
  const Case cases[] = {
      {"_initialize", {}, {}, "/"},
      {"Jobs", {}, {{"tab", "dispatch"}}, "/jobs?tab=dispatch"},
      {"InvoiceList",
       {{"clientId", "a b/c"}},
       {{"clientName", "A&B"}, {"gone", std::nullopt}},
       "/invoices/a%20b%2Fc?clientName=A%26B"},
      {"PublicShowProduct",
       {{"slug", "s1"}, {"productSlug", "p1"}, {"unused", "x"}},
       {},
       "/s/s1/p/p1"},
  };
  auto router = makeRouter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(router->namedLocation(c.name, c.path, c.query), c.expected);
  }
  // The round trip: what namedLocation escapes has to come back unescaped once the location is
  // parsed and matched.
  router->goNamed("InvoiceList", {{"clientId", "a b/c"}}, {{"clientName", "A&B"}});
  EXPECT_EQ(router->current().name, "InvoiceList");
  EXPECT_EQ(router->current().pathParameters.at("clientId"), "a b/c");
  EXPECT_EQ(router->current().queryParameters.at("clientName"), "A&B");

  EXPECT_THROW(router->namedLocation("NoSuchRoute"), std::invalid_argument);
  EXPECT_THROW(router->namedLocation("InvoiceList"), std::invalid_argument);
  // An empty value is refused like a missing one; the path it would give has an empty segment,
  // which matches no parameter.
  EXPECT_THROW(router->namedLocation("InvoiceList", {{"clientId", ""}}), std::invalid_argument);
}

TEST_F(RouterTest, ListenersHearEveryStackChange) {
  auto router = makeRouter("/jobs");
  std::vector<std::string> heard;
  // Reading the location inside the listener also proves that the stack is already changed when
  // listeners are told.
  router->addListener([&] { heard.push_back(router->location()); });
  router->go("/finance");
  auto pushed = router->push("/boms");
  router->pop();
  router->pop();  // nothing to pop: no change
  EXPECT_EQ(heard, (std::vector<std::string>{"/finance", "/boms", "/finance"}));
}

TEST(RouterConfigTest, BadTablesAreRefused) {
  struct Case {
    const char* label;
    std::vector<RouteEntry> routes;
  };
  // The first two rows fail the constructor's name check. The rest have good names, so there the
  // exception has to come from the path template.
  const Case cases[] = {
      {"repeated name", {{"A", "/a", nullptr}, {"A", "/b", nullptr}}},
      {"missing name", {{"", "/a", nullptr}}},
      {"no leading slash", {{"A", "a", nullptr}}},
      {"empty segment", {{"A", "/a//b", nullptr}}},
      {"unnamed parameter", {{"A", "/a/:", nullptr}}},
      {"repeated parameter", {{"A", "/a/:id/:id", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RouterConfig config;
    config.routes = c.routes;
    EXPECT_THROW(Router{std::move(config)}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace ui
