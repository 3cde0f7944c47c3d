// The help centre headless under a router, with the URL launcher played by a fake plugin.
#include "app/help/help_center_screen.h"

#include <gtest/gtest.h>

#include "app/config/app_config.h"
#include "app/models/help_topic.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;

// What the desktop was asked to open; refuses everything while `refuse` is set.
class FakeUrlLauncher {
 public:
  // Registered on the platform side of the test's hub, so a launch sent through that hub ends up
  // here and not at the desktop.
  explicit FakeUrlLauncher(MessageHub& hub)
      : channel_(plugins::kUrlLauncherChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      // Recorded before the refusal is checked, so a test can count the attempts that failed as
      // well.
      opened.push_back(requireArgument<std::string>(call, "url"));
      if (refuse) throw PlatformException("no_handler", "no application for this address");
      co_return base::Json();
    });
  }
  std::vector<std::string> opened;
  bool refuse = false;

 private:
  MethodChannel channel_;
};

class HelpCenterScreenTest : public ::testing::Test {
 protected:
  // The endpoint is a raw pointer into this fixture's hub, so TearDown has to clear it before the
  // hub goes away with the fixture.
  void SetUp() override { setAppEndpoint(&hub_.app()); }
  void TearDown() override { setAppEndpoint(nullptr); }

  // "/help" (with its query) under a router; `over` puts another page beneath it.
  void open(WidgetTester& t, const std::string& location, bool over = false) {
    // Prints its own location, and serves both "/" and whatever address the help pushes.
    auto page = [](BuildContext&, const RouterState& s) -> Widget {
      return Scaffold({.body = Text("page " + s.location)});
    };
    // "/help" has a route of its own ahead of "/:page", a pattern its address would fit too.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{HelpCenterScreen::kRouteName, HelpCenterScreen::kRoutePath,
                    [](BuildContext&, const RouterState& s) {
                      auto q = s.queryParameters.find(HelpCenterScreen::kQueryParameter);
                      return make<HelpCenterScreen>(
                          q == s.queryParameters.end() ? std::nullopt : std::optional(q->second));
                    }},
                   {"Home", "/", page},
                   {"Other", "/:page", page}},
        .initialLocation = over ? "/" : location});
    // The builder holds its own share of the router instead of capturing the fixture.
    auto r = router_;
    t.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    // Started at "/" and then pushed, the help has a page beneath it, which is what brings the
    // back button. The push is not awaited, because the test goes on while the page is open.
    if (over) base::unawaited(router_->push(location));
    t.pumpAndSettle();
  }

  // Expects a single editable field on the page; fieldText reads what that field was last built
  // with.
  static Finder field() { return find::byKind("EditableText"); }
  static std::string fieldText(WidgetTester& t) { return t.props<EditableTextProps>(field()).text; }
  static void expand(WidgetTester& t, const std::string& title) {
    t.tap(find::text(title));
    t.pumpAndSettle();
  }

  // Declared before the launcher, whose channel keeps to this hub: members are built in this order
  // and destroyed in reverse.
  MessageHub hub_;
  FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<Router> router_;
};

// Shown while browsing and gone once there are results, so the tests use it to tell the two views
// apart.
constexpr const char* kIntro =
    "Short answers to the things people ask in their first week. Search above, or pick a subject.";

TEST_F(HelpCenterScreenTest, WithoutAQueryItOpensOnTheSubjectsCollapsed) {
  WidgetTester t;
  open(t, "/help");
  EXPECT_EQ(fieldText(t), "");
  EXPECT_TRUE(t.exists(find::text(kIntro)));
  EXPECT_EQ(t.props<EditableTextProps>(field()).decoration.hintText, "What are you trying to do?");
  EXPECT_EQ(t.props<EditableTextProps>(field()).action, TextInputAction::search);
  // Walks the catalogue itself, so a section added there is checked here without a change.
  for (HelpSection s : allHelpSections()) {
    EXPECT_TRUE(t.exists(find::text(std::string(helpSectionTitle(s)))));
    EXPECT_TRUE(t.exists(find::text(std::string(helpSectionSubtitle(s)))));
  }
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("clear-search"))));
  EXPECT_TRUE(t.exists(find::text("Still stuck?")));
  // Topics wait inside their section, and answers inside their topic.
  const std::string question = "Does it work without signal?";
  // Checked as absent first, so that finding it after the tap proves the section was closed and
  // the tap opened it.
  EXPECT_FALSE(t.exists(find::text(question)));
  expand(t, "Getting started");
  EXPECT_TRUE(t.exists(find::text(question)));
  // Index 2 ties this to the third topic of the section: it must be the one that asks the question
  // above, or the answer looked for is another topic's.
  const auto offline = HelpCatalog::inSection(HelpSection::firstDay).at(2);
  EXPECT_FALSE(t.exists(find::text(offline.answer)));
  expand(t, question);
  EXPECT_TRUE(t.exists(find::text(offline.answer)));
  // Opened as the only page, the bar shows the mark instead of a way back.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("mark-badge"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("app-bar-back"))));
}

TEST_F(HelpCenterScreenTest, TheQueryParameterOpensOnItsResults) {
  WidgetTester t;
  // "basement" does not occur in the question that is found, so the search must look further than
  // the questions.
  open(t, "/help?q=basement", /*over=*/true);
  EXPECT_EQ(fieldText(t), "basement");
  EXPECT_TRUE(t.exists(find::text("1 answer")));
  EXPECT_TRUE(t.exists(find::text("Does it work without signal?")));
  EXPECT_FALSE(t.exists(find::text(kIntro)));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("clear-search"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("app-bar-back"))));

  // Every keystroke searches again; capitals find the same.
  t.enterText(field(), "STRIPE");
  // The results are expected right after the typing, with no settling in between.
  EXPECT_TRUE(t.exists(find::text("2 answers")));
  EXPECT_TRUE(t.exists(find::text("How do customers pay me?")));
  EXPECT_TRUE(t.exists(find::text("A customer cannot pay their invoice")));

  // One tap undoes the whole search: the text, the results and the button itself.
  t.tap(find::byKey(ValueKey("clear-search")));
  EXPECT_EQ(fieldText(t), "");
  EXPECT_TRUE(t.exists(find::text(kIntro)));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("clear-search"))));
}

TEST_F(HelpCenterScreenTest, BlanksBrowseAndAMissShowsTheQueryQuoted) {
  WidgetTester t;
  open(t, "/help");
  // Three spaces are text in the field but no search, so the subjects stay and there is nothing to
  // clear.
  t.enterText(field(), "   ");
  EXPECT_TRUE(t.exists(find::text(kIntro)));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("clear-search"))));

  // The outer blanks are dropped before the text is quoted, and the one between the words stays.
  t.enterText(field(), "  accounts receivable ");
  EXPECT_TRUE(t.exists(find::text("Nothing matches \"accounts receivable\".")));
  EXPECT_TRUE(t.exists(
      find::text("Try a plainer word — \"invoice\" rather than \"accounts receivable\". If it is "
                 "genuinely not here, ask us below and we will add it.")));
  // A miss shows its own message and no count line, while the contact card stays within reach.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("result-count"))));
  EXPECT_TRUE(t.exists(find::text("Still stuck?")));
}

TEST_F(HelpCenterScreenTest, ATopicShowsItsStepsAndOnlyTheButtonsItHas) {
  WidgetTester t;
  open(t, "/help");
  struct Case {
    const char* query;
    const char* id;
    bool route, guide;
  };
  // One topic with both buttons, one with the route alone and one with neither. Each query must
  // bring its topic up as the first hit.
  const Case cases[] = {
      {"put yourself on it", "start-order", true, true},
      {"merge", "client-duplicate", true, false},
      {"basement", "start-offline", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto topic = HelpCatalog::search(c.query).at(0);
    // Stops the test on a wrong topic, since every check below reads from it.
    ASSERT_EQ(topic.id, c.id);
    t.enterText(field(), c.query);
    expand(t, topic.question);
    EXPECT_TRUE(t.exists(find::text(topic.answer)));
    EXPECT_EQ(t.exists(find::byKey(ValueKey(std::string("topic-route-") + c.id))), c.route);
    EXPECT_EQ(t.exists(find::byKey(ValueKey(std::string("topic-guide-") + c.id))), c.guide);
  }
  // The numbered steps of the first topic.
  t.enterText(field(), "put yourself on it");
  // The loop left the field on "basement", so the first topic is searched for again. The page puts
  // the numbers before the steps.
  expand(t, "I just signed up. What should I do first?");
  EXPECT_TRUE(t.exists(find::text("1. Add one real customer, not a test one.")));
  EXPECT_TRUE(t.exists(find::text("4. Mark it complete and turn it into an invoice.")));
}

TEST_F(HelpCenterScreenTest, TheRouteButtonPushesOverTheHelpAndTheGuideOpensOnTheSite) {
  WidgetTester t;
  // The escape is decoded on the way in: "put%20yourself" reaches the field as "put yourself".
  open(t, "/help?q=put%20yourself");
  expand(t, "I just signed up. What should I do first?");
  t.tap(find::text("Add a customer"));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/ClientList");
  // Two pages mean that the button pushed and did not replace, so pop can return to the help.
  ASSERT_EQ(router_->pages().size(), 2u);
  router_->pop();
  t.pumpAndSettle();
  // Back on the help, the search and the open topic are as they were.
  EXPECT_EQ(fieldText(t), "put yourself");
  // The button sits inside the topic, so finding it without another expand shows that the topic
  // stayed open.
  t.tap(find::text("Full guide"));
  EXPECT_EQ(launcher_.opened,
            std::vector<std::string>{AppConfig::helpSiteUrl() + "/help/getting-started.html"});
}

TEST_F(HelpCenterScreenTest, EmailUsCarriesTheQueryEncodedAndAllGuidesOpensTheIndex) {
  WidgetTester t;
  open(t, "/help");
  const std::string mail = "mailto:" + AppConfig::supportEmail() + "?subject=";
  // Below every topic: the page scrolls to the contact card.
  t.ensureVisible(find::byKey(ValueKey("email-us")));
  t.tap(find::byKey(ValueKey("email-us")));
  // "&" and "=" have a meaning of their own in a mailto query. Left raw, the "&" would end the
  // subject after "parts", so they must arrive as %26 and %3D.
  t.enterText(field(), " parts & labour=cost ");
  // Typing swaps the subjects for results and moves the card, so it is scrolled to again.
  t.ensureVisible(find::byKey(ValueKey("email-us")));
  t.tap(find::byKey(ValueKey("email-us")));
  t.tap(find::byKey(ValueKey("all-guides")));
  // In the order of the taps: no search gives the plain subject, a search is added after a colon
  // with its outer blanks trimmed, and the guides open the index.
  EXPECT_EQ(launcher_.opened, (std::vector<std::string>{
                                  mail + "Help%20with%20Baltrune",
                                  mail + "Help%20with%20Baltrune%3A%20parts%20%26%20labour%3Dcost",
                                  AppConfig::helpSiteUrl() + "/help/",
                              }));
}

TEST_F(HelpCenterScreenTest, APageTheDesktopCannotOpenChangesNothing) {
  launcher_.refuse = true;
  WidgetTester t;
  open(t, "/help?q=basement");
  t.tap(find::byKey(ValueKey("email-us")));
  t.tap(find::byKey(ValueKey("all-guides")));
  // Both taps did reach the launcher, so the empty error list below means that the refusals were
  // handled and not that nothing was tried.
  EXPECT_EQ(launcher_.opened.size(), 2u);
  EXPECT_TRUE(t.takeErrors().empty());
  EXPECT_EQ(fieldText(t), "basement");
  EXPECT_TRUE(t.exists(find::text("1 answer")));
}

}  // namespace
}  // namespace app
