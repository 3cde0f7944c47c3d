/*
 * Tests WebViewWindows against a fake plugin on the same MessageHub, with no real web view. Calls
 * go through the app side of the hub to the fake, and its reports come back to the listener given
 * at open. The fake counts ids up from 1 and keeps the open ones in a set, which tells a closed
 * window from an open one. After sending reports the tests run the loop before they check what was
 * heard.
 */
#include "plugins/webview_window/webview_window.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <set>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"

namespace plugins {
namespace {

// The plugin's side: each open reports its first navigation before it answers, as a page that
// starts loading at once does; close reports the close.
class FakeWebViewPlugin {
 public:
  explicit FakeWebViewPlugin(ui::MessageHub& hub)
      : channel_(kWebViewWindowChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) {
      if (call.method == "open") {
        std::string url = ui::requireArgument<std::string>(call, "url");
        // Thrown before an id is taken, so a refused open leaves no window behind and sends no
        // report.
        if (url == "refused:") throw ui::PlatformException("unavailable", "no web view");
        opened.push_back(call.arguments);
        std::int64_t id = ++lastId;
        open.insert(id);
        // Sent ahead of the answer, so the app hears of an id it hasn't been told yet and must
        // still bring this URL to the right listener.
        report("onNavigation", {{"windowId", id}, {"url", url}});
        return base::Future<base::Json>::ready({{"windowId", id}});
      }
      auto id = ui::requireArgument<std::int64_t>(call, "windowId");
      // erase returns 0 for an id that isn't open, so closing a window a second time fails here.
      if (!open.erase(id)) throw ui::PlatformException("unknown_window", "gone");
      report("onClose", {{"windowId", id}});
      return base::Future<base::Json>::ready(nullptr);
    });
  }
  void report(const std::string& method, base::Json args) {
    auto f = channel_.invokeMethod(method, std::move(args));
    // Nobody waits for the reply; its error is read and dropped when it completes.
    f.onComplete([f] { (void)f.error(); });
  }
  void navigate(std::int64_t id, const std::string& url) {
    report("onNavigation", {{"windowId", id}, {"url", url}});
  }

  std::vector<base::Json> opened;
  std::set<std::int64_t> open;
  std::int64_t lastId = 0;

 private:
  ui::MethodChannel channel_;
};

void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(WebViewWindowsTest, EachWindowHearsItsOwnNavigationsAndItsCloseOnce) {
  ui::MessageHub hub;
  FakeWebViewPlugin plugin(hub);
  WebViewWindows windows(&hub.app());
  std::vector<std::string> heard;
  WebViewWindows* self = &windows;
  auto listenerFor = [&](const std::string& name) {
    // name is copied because the caller's string is a temporary that ends with the open statement,
    // while the listener is called later.
    return WebViewWindowListener{[&, name, self](std::int64_t id, const std::string& url) {
                                   heard.push_back(name + " " + url);
                                   // Closing from inside a report, as a sign-in does when its
                                   // return address comes.
                                   if (url.rfind("baltrune:", 0) == 0) (void)self->close(id);
                                 },
                                 [&, name](std::int64_t) { heard.push_back(name + " closed"); }};
  };

  auto a =
      base::runUntil(windows.open({"https://a.example/", "Sign in", 500, 600}, listenerFor("a")));
  auto b = base::runUntil(windows.open({.url = "https://b.example/"}, listenerFor("b")));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(
      plugin.opened[0],
      (base::Json{
          {"url", "https://a.example/"}, {"title", "Sign in"}, {"width", 500}, {"height", 600}}));
  // The second open sets only the URL, so this title is a default.
  EXPECT_EQ(plugin.opened[1]["title"], "Baltrune");

  plugin.navigate(b, "https://b.example/next");
  plugin.navigate(a, "baltrune://auth/callback?code=1");
  settle();
  plugin.navigate(a, "https://late.example/");  // after the close: nobody listens
  base::runUntil(windows.close(b));
  settle();
  // Both first URLs are heard although they were reported before the answers; a's close appears
  // once and the late address not at all.
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "a https://a.example/", "b https://b.example/", "b https://b.example/next",
                       "a baltrune://auth/callback?code=1", "a closed", "b closed"}));
  EXPECT_TRUE(plugin.open.empty());
}

TEST(WebViewWindowsTest, FailuresOfThePluginReachTheCaller) {
  ui::MessageHub hub;
  FakeWebViewPlugin plugin(hub);
  WebViewWindows windows(&hub.app());
  try {
    base::runUntil(windows.open({.url = "refused:"}, {}));
    FAIL() << "the refused open succeeded";
  } catch (const ui::PlatformException& e) {
    EXPECT_EQ(e.code(), "unavailable");
  }
  // No window was opened, so id 7 is unknown.
  EXPECT_THROW(base::runUntil(windows.close(7)), ui::PlatformException);
}

}  // namespace
}  // namespace plugins
