// The open-in-window button over a fake multi-window plugin: the launch configuration the new
// window is created with, a route without extra, the tab and push where no further windows exist,
// an extra that cannot travel as JSON, and what a new window reads of itself at boot.
#include "app/workspace/open_in_window_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/workspace/desktop_window_service.h"
#include "app/services/workspace/workspace.h"
#include "app/workspace/testing/fake_windows.h"
#include "base/run_loop.h"
#include "base/time.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"

namespace app {
namespace {

using namespace ui;

using testing::FakeWindows;

// Runs the real button and the real window service against a fake plugin. The hub is declared
// before the fake because the fake registers its channel on it while being constructed.
class OpenInWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service's channel calls travel over the app endpoint, so it has to point at this hub
    // before a button is pressed.
    setAppEndpoint(&hub_.app());
    WorkspaceTabService::instance().resetForTesting();
  }
  // The tab service is shared by the whole process, so tabs left by one test would be counted by
  // the next. The endpoint is cleared while hub_ still exists, since members are destroyed after
  // TearDown.
  void TearDown() override {
    WorkspaceTabService::instance().resetForTesting();
    setAppEndpoint(nullptr);
  }

  // Shows the button at "/" and a plain text at "/invoice-detail". That text repeats the full
  // location, so a test can see which query the page was opened with.
  void show(WidgetTester& t, OpenInWindowButtonProps props) {
    auto page = [props](BuildContext&, const RouterState& s) -> Widget {
      if (s.path == "/invoice-detail") return Center(Text("detail " + s.location));
      return Center(std::make_shared<OpenInWindowButton>(props));
    };
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"Home", "/", page}, {"InvoiceDetail", "/invoice-detail", page}}});
    t.pumpWidget(App(
        {.navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
  }
  // The first pump lets the tap take effect; the second moves the tester's time on by 400 ms for
  // the work and page change that follow.
  void press(WidgetTester& t) {
    t.tap(find::icon(Icons::open_in_new.codePoint));
    t.pump();
    t.pump(std::chrono::milliseconds(400));
  }

  MessageHub hub_;
  FakeWindows windows_{hub_};
  std::shared_ptr<Router> router_;
};

TEST_F(OpenInWindowTest, ANewWindowIsCreatedHiddenWithItsLaunchConfigurationThenShown) {
  struct Case {
    const char* what;
    NavParams extra;
    TextParams query;
    const char* arguments;
  };
  // The first case shows invoiceId copied from the extra into the route's query. In the third the
  // explicit query wins, giving 8 in the route while the extra keeps 7; the array stays out of the
  // query, and "a b" is written as a+b.
  const std::vector<Case> cases = {
      {"an invoice",
       {{"invoiceId", 7}},
       {},
       R"({"route":"/invoice-detail?invoiceId=7","title":"INV-7","extra":{"invoiceId":7}})"},
      {"no extra", {}, {}, R"({"route":"/invoice-detail","title":"INV-7"})"},
      {"a query over the extra",
       {{"invoiceId", 7}, {"note", base::Json::array()}},
       {{"invoiceId", "8"}, {"tab", "a b"}},
       R"({"route":"/invoice-detail?invoiceId=8&tab=a+b","title":"INV-7","extra":{"invoiceId":7,"note":[]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake belongs to the fixture and outlives each round, so its record is emptied to make
    // the indexes below start at 0.
    windows_.calls.clear();
    WidgetTester t;
    show(t, {.route = "/invoice-detail", .title = "INV-7", .query = c.query, .extra = c.extra});
    press(t);
    ASSERT_EQ(windows_.calls.size(), 3u);
    EXPECT_EQ(windows_.calls[0]["method"], "currentWindow");
    EXPECT_EQ(windows_.calls[1]["method"], "createWindow");
    EXPECT_EQ(windows_.calls[1]["arguments"]["arguments"], c.arguments);
    EXPECT_EQ(windows_.calls[1]["arguments"]["hiddenAtLaunch"], true);
    EXPECT_EQ(windows_.calls[2]["method"], "showWindow");
    EXPECT_EQ(windows_.calls[2]["arguments"]["windowId"], 4242);
    // This window stays where it was.
    EXPECT_EQ(router_->location(), "/");
    EXPECT_TRUE(WorkspaceTabService::instance().tabs().empty());
  }
}

TEST_F(OpenInWindowTest, WithoutFurtherWindowsARouteOpensInANewTabHere) {
  windows_.supported = false;
  WidgetTester t;
  show(t, {.route = "/invoice-detail", .title = "INV-7", .extra = {{"invoiceId", 7}}});
  // The tab id is "tab-" followed by a time in milliseconds. Reading the clock before and after
  // the press gives the bounds that number must lie within.
  const std::int64_t before = base::DateTime::now().millisecondsSinceEpoch();
  press(t);
  const auto& tabs = WorkspaceTabService::instance();
  ASSERT_EQ(tabs.tabs().size(), 1u);
  const WorkspaceTab& tab = tabs.tabs()[0];
  ASSERT_TRUE(tab.id.starts_with("tab-"));
  const std::int64_t millis = std::stoll(tab.id.substr(4));
  EXPECT_GE(millis, before);
  EXPECT_LE(millis, base::DateTime::now().millisecondsSinceEpoch());
  EXPECT_EQ(tab.title, "INV-7");
  // The tab keeps the bare route and no extra; the invoice id shows up in the router's location
  // instead.
  EXPECT_EQ(tab.route, "/invoice-detail");
  EXPECT_TRUE(tab.extra.empty());
  EXPECT_EQ(tabs.activeId(), tab.id);
  // Pushed, with the id in the query.
  ASSERT_EQ(router_->pages().size(), 2u);
  EXPECT_EQ(router_->location(), "/invoice-detail?invoiceId=7");
  EXPECT_TRUE(t.exists(find::text("detail /invoice-detail?invoiceId=7")));
  ASSERT_EQ(windows_.calls.size(), 1u);  // only asked whether windows exist
}

TEST_F(OpenInWindowTest, AnExtraJsonCannotCarryFailsTheOpening) {
  WidgetTester t;
  show(t, {.route = "/invoice-detail", .title = "INV-7"});
  // The service is called directly because the button discards the future, and here its error is
  // what is checked. The bytes ff and fe are not valid UTF-8, so they cannot form a JSON string.
  base::Future<void> opened = DesktopWindowService::instance().openRoute(
      t.findOne(find::byType<OpenInWindowButton>()), "/invoice-detail", "INV-7", {},
      {{"name", std::string("\xff\xfe")}});
  t.pump();
  ASSERT_TRUE(opened.isReady());
  EXPECT_TRUE(opened.error());
  // The failure has to come before the plugin is asked for a window; other calls are allowed.
  for (const auto& call : windows_.calls) EXPECT_NE(call["method"], "createWindow");
}

TEST_F(OpenInWindowTest, TheButtonSaysWhatItDoes) {
  WidgetTester t;
  show(t, {.route = "/invoice-detail", .title = "INV-7"});
  EXPECT_EQ(t.props<TooltipPrimitiveProps>(find::byType<OpenInWindowButton>()).message,
            "Open in new window");
}

// The window that boots reads what it was created with, and which window it is: the tabs it
// keeps are its own.
TEST_F(OpenInWindowTest, ANewWindowReadsItsLaunchConfigurationAndItsId) {
  windows_.current = {{"windowId", 4242}, {"arguments", R"({"route":"/jobs","title":"Jobs"})"}};
  // No widget tester runs in this test, so runUntil drives the loop until the answer has come back
  // over the channel.
  auto config = base::runUntil(readSubWindowLaunchConfig());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->route, "/jobs");
  EXPECT_EQ(config->windowId, 4242);

  windows_.current = {{"windowId", 0}, {"arguments", ""}};  // the main window
  EXPECT_FALSE(base::runUntil(readSubWindowLaunchConfig()));
}

}  // namespace
}  // namespace app
