// The router shown through the navigator of the App root, driven headless.
#include "engine/router/router_view.h"

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// A page that remembers the tab it was first built with, so a kept state shows.
class JobsPage : public StatefulWidget {
 public:
  explicit JobsPage(std::string tab) : tab(std::move(tab)) {}
  std::string tab;
  std::shared_ptr<StateBase> createState() const override;
};
// Shows the tab at creation and the tab now: "jobs a/b" proves that one state lived through the
// change from a to b, where a recreated page would read "jobs b/b".
class JobsPageState : public State<JobsPage> {
 public:
  std::string firstTab;
  void initState() override { firstTab = widget().tab; }
  Widget build(BuildContext&) override {
    return Scaffold({.body = Text("jobs " + firstTab + "/" + widget().tab)});
  }
};
std::shared_ptr<StateBase> JobsPage::createState() const {
  return std::make_shared<JobsPageState>();
}

struct Fixture {
  // Plays two parts: the redirect reads its value, and as refreshListenable its change makes the
  // router check the redirect again.
  std::shared_ptr<ValueNotifier<bool>> signedIn = std::make_shared<ValueNotifier<bool>>(true);
  GlobalKey<NavigatorState> navigator;
  std::shared_ptr<Router> router;
  // Tests use it to open dialogs and snack bars from inside a page. The Guarded page does not set
  // it, so after showing that page it still points to an earlier one.
  BuildContext* pageContext = nullptr;  // of the page built last

  explicit Fixture(bool withErrorPage = true, RouterBuilder hook = {}) {
    RouterConfig config;
    // The builders and the redirect capture this, so a Fixture must stay where it was constructed.
    auto text = [this](std::string label) {
      return [this, label](BuildContext& c, const RouterState& s) -> Widget {
        pageContext = &c;
        return Scaffold({.body = Text(label + s.location)});
      };
    };
    config.routes = {
        {"Home", "/", text("home ")},
        {"LoginPage", "/LoginPage", text("login ")},
        {"Jobs", "/jobs",
         [this](BuildContext& c, const RouterState& s) -> Widget {
           pageContext = &c;
           // Without a tab parameter the page gets an empty tab and shows "jobs /".
           auto tab = s.queryParameters.find("tab");
           return make<JobsPage>(tab == s.queryParameters.end() ? "" : tab->second);
         }},
        {"Detail", "/detail/:id",
         [this](BuildContext& c, const RouterState& s) -> Widget {
           pageContext = &c;
           return Scaffold({.body = Text("detail " + s.pathParameters.at("id"))});
         }},
        {"Guarded", "/guarded",
         [](BuildContext&, const RouterState&) -> Widget {
           return PopScope({.canPop = false, .child = Scaffold({.body = Text("guarded")})});
         }},
    };
    if (withErrorPage) {
      config.errorBuilder = [](BuildContext&, const RouterState& s) -> Widget {
        return Scaffold({.body = Text("No route for " + s.location)});
      };
    }
    config.redirect = [this](const RouterState& s) -> std::optional<std::string> {
      // The path test lets the login page itself through; without it a signed-out user would be
      // redirected from login to login. The wanted location is encoded to fit in one query value,
      // so /detail/9 becomes next=%2Fdetail%2F9.
      if (!signedIn->value() && s.path != "/LoginPage") {
        return "/LoginPage?next=" + encodeQueryComponent(s.location);
      }
      return std::nullopt;
    };
    config.refreshListenable = signedIn;
    config.builder = std::move(hook);
    router = std::make_shared<Router>(std::move(config));
  }

  // Hands over the same router and navigator key on every build, since RouterView throws when its
  // router is exchanged.
  void pump(WidgetTester& t) {
    t.pumpWidget(App({.navigatorBuilder = [this](BuildContext&) {
      return RouterView({.router = router, .navigatorKey = navigator});
    }}));
  }
};

TEST(RouterViewTest, PagesFollowTheRouterAndKeepTheirState) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  EXPECT_TRUE(t.exists(find::text("home /")));

  f.router->go("/jobs?tab=a");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("jobs a/a")));
  // Searching offstage as well shows that the page is gone, not merely covered.
  EXPECT_FALSE(t.exists(find::text("home /").includingOffstage()));

  f.router->go("/jobs?tab=b");  // same page, new parameters: the screen updates in place
  t.pump();
  EXPECT_TRUE(t.exists(find::text("jobs a/b")));

  auto pushed = f.router->push("/detail/7");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("detail 7")));
  // The pair of checks shows that a push covers the page below but keeps it in the tree: the
  // default finder misses it, the offstage one finds it.
  EXPECT_FALSE(t.exists(find::text("jobs a/b")));
  EXPECT_TRUE(t.exists(find::text("jobs a/b").includingOffstage()));
  EXPECT_EQ(f.navigator.currentState()->topRoute()->settings().name, "Detail");

  f.router->pop(std::string("done"));
  t.pump();
  // Still a/b, so the covered page kept its state while the detail page was above it.
  EXPECT_TRUE(t.exists(find::text("jobs a/b")));
  ASSERT_TRUE(pushed.isReady());
  EXPECT_EQ(std::any_cast<std::string>(pushed.get()), "done");
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(RouterViewTest, TheNavigatorsOwnBackStepMovesTheRouter) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  f.router->go("/jobs");
  auto pushed = f.router->push("/detail/3");
  t.pump();

  // The back button pops the root navigator; the router's stack and location follow.
  base::unawaited(f.navigator.currentState()->maybePop(5));
  t.pump();
  // Nobody called the router here: the navigator's history lost the page's route, navigatorChanged
  // noticed, and the router popped its page with the 5.
  EXPECT_EQ(f.router->location(), "/jobs");
  ASSERT_TRUE(pushed.isReady());
  EXPECT_EQ(std::any_cast<int>(pushed.get()), 5);
  EXPECT_TRUE(t.exists(find::text("jobs /")));

  auto guarded = f.router->push("/guarded");
  t.pump();
  auto refused = f.navigator.currentState()->maybePop();
  t.pump();
  // PopScope refuses the step, so the page stays in the history, the router is not moved and the
  // push stays unanswered.
  EXPECT_FALSE(refused.get());
  EXPECT_EQ(f.router->location(), "/guarded");
  EXPECT_FALSE(guarded.isReady());
}

TEST(RouterViewTest, RoutesOpenedOnTheNavigatorCountForPopAndStayAboveTheirPage) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  f.router->go("/jobs");
  t.pump();
  // One page with nothing above it leaves nothing to pop.
  EXPECT_FALSE(f.router->canPop());

  auto dialog = showDialogAny(*f.pageContext, {.builder = [](BuildContext&) {
    return AlertDialog({.title = Text("Sure?")});
  }});
  t.pump();
  // The router still has a single page; the answer now comes from the canPopAbove hook, which sees
  // the dialog on top.
  EXPECT_TRUE(f.router->canPop());

  auto pushed = f.router->push("/detail/1");  // the dialog stays with the page it came from
  t.pump();
  EXPECT_TRUE(t.exists(find::text("detail 1")));
  // sync() puts the dialog back right after the jobs page, so the history reads jobs, dialog,
  // detail, and the detail page covers both.
  EXPECT_FALSE(t.exists(find::text("Sure?")));
  // The detail page is the top route here, so this takes the page away and not the dialog beneath
  // it.
  f.router->pop();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Sure?")));

  f.router->pop(std::string("yes"));  // closes the dialog, not the page
  t.pump();
  ASSERT_TRUE(dialog.isReady());
  EXPECT_EQ(std::any_cast<std::string>(dialog.get()), "yes");
  EXPECT_FALSE(t.exists(find::text("Sure?")));
  // The value went to the dialog through the popAbove hook, and the router's own stack did not
  // change.
  EXPECT_EQ(f.router->location(), "/jobs");
  EXPECT_FALSE(f.router->canPop());

  (void)showDialogAny(*f.pageContext, {.builder = [](BuildContext&) { return Text("again"); }});
  t.pump();
  f.router->go("/");  // going elsewhere closes what was open above the old page
  t.pump();
  EXPECT_FALSE(t.exists(find::text("again").includingOffstage()));
  EXPECT_TRUE(t.exists(find::text("home /")));
}

TEST(RouterViewTest, SnackBarsOutliveAGo) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  f.router->go("/jobs");
  t.pump();
  (void)ScaffoldMessenger::of(*f.pageContext)
      .showSnackBar(SnackBar({.content = Text("Saved"), .duration = std::chrono::seconds(4)}));
  t.pump();
  f.router->go("/detail/2");
  // One second is well within the bar's four, so a missing bar would mean the page change removed
  // it, not its timer.
  t.pump(std::chrono::seconds(1));
  EXPECT_TRUE(t.exists(find::text("Saved")));
  EXPECT_TRUE(t.exists(find::text("detail 2")));
}

TEST(RouterViewTest, RefreshMovesTheShownPageWithoutAnyScreenNavigating) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  f.router->go("/detail/9");
  t.pump();
  // Only the value changes; the router hears it through refreshListenable and the redirect
  // replaces the shown page.
  f.signedIn->setValue(false);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("login /LoginPage?next=%2Fdetail%2F9")));
  EXPECT_FALSE(t.exists(find::text("detail 9").includingOffstage()));
}

TEST(RouterViewTest, UnknownLocationsShowTheErrorPage) {
  struct Case {
    bool withErrorPage;
    const char* shows;
  };
  // The capital letter tells the two sources apart: "No route" comes from the fixture's error
  // builder, "no route" from the router's own error message in the built-in error widget.
  const Case cases[] = {{true, "No route for /nowhere?x=1"}, {false, "no route for /nowhere?x=1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Fixture f(c.withErrorPage);
    WidgetTester t;
    f.pump(t);
    f.router->go("/nowhere?x=1");
    t.pump();
    if (c.withErrorPage) {
      EXPECT_TRUE(t.exists(find::text(c.shows)));
    } else {
      EXPECT_EQ(t.props<ErrorProps>(find::byKind("Error")).message, c.shows);
    }
  }
}

// Gives the wrapper a kind of its own, so that the test can find and count it.
struct WrapProps {
  static constexpr const char* kind = "RouterWrap";
  std::string text;
};

TEST(RouterViewTest, TheBuilderHookWrapsTheNavigatorOnceAndSeesTheRouter) {
  Fixture f(true, [](BuildContext& c, Widget child) -> Widget {
    return make<Primitive<WrapProps>>(WrapProps{"at " + Router::of(c).location()},
                                      std::vector<Widget>{std::move(child)});
  });
  WidgetTester t;
  f.pump(t);
  auto pushed = f.router->push("/detail/4");
  t.pump();
  auto wrappers = t.findAll(find::byKind("RouterWrap"));
  // Two pages are on the stack but there is one wrapper, because the hook wraps the navigator and
  // not each page.
  ASSERT_EQ(wrappers.size(), 1u);
  EXPECT_TRUE(t.exists(find::descendant(find::byKind("RouterWrap"), find::text("detail 4"))));
  // Compares addresses: a page below the navigator reaches the very router the fixture made, not a
  // copy.
  EXPECT_EQ(&Router::of(*f.pageContext), f.router.get());
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace ui
