/*
 * Drives the real plugin through a test harness: a page written to a temporary folder sends itself
 * to the app's own scheme after 50 ms, and the test follows what the plugin reports. Recorder
 * turns the plugin's calls into text lines and lets the test run the loop until a wanted line
 * comes. Both channel handlers are set before open, so the first navigation isn't missed.
 */
#include "plugins/webview_window/webview_window_plugin.h"

#include <gtest/gtest.h>
#include "plugins/app_links/app_links_plugin.h"

#include <glib/gstdio.h>

#include <fstream>
#include <optional>

#include "base/async.h"
#include "base/run_loop.h"
#include "plugins/support/plugin_test_support.h"

namespace {

using namespace std::chrono_literals;
using plugins::testing::PluginHarness;

// What the plugin tells the app, as "method url-or-id" lines.
class Recorder {
 public:
  explicit Recorder(const PluginHarness& h) {
    h.channel().setMethodCallHandler([this](const ui::MethodCall& call) {
      events_.push_back(call.method + " " +
                        (call.method == "onNavigation" ? call.arguments["url"].get<std::string>()
                                                       : call.arguments["windowId"].dump()));
      // The wait is cleared before it completes, so a second event with the same prefix can't
      // complete the same completer again.
      if (waiting_ && events_.back().rfind(*waiting_, 0) == 0) {
        waiting_.reset();
        done_->complete();
      }
      return base::Future<base::Json>::ready(nullptr);
    });
  }
  // Runs the loop until an event starting with prefix arrives (or was there already).
  bool waitFor(const std::string& prefix) {
    // Events that came before the call count too; without this, a navigation reported during open
    // would run into the 60 s timeout.
    for (const auto& e : events_)
      if (e.rfind(prefix, 0) == 0) return true;
    waiting_ = prefix;
    done_.emplace();
    try {
      base::runUntil(base::timeout(done_->future(), 60s));
    } catch (const base::TimeoutError&) {
      return false;
    }
    return true;
  }
  const std::vector<std::string>& events() const { return events_; }

 private:
  std::vector<std::string> events_;
  std::optional<std::string> waiting_;
  std::optional<base::Completer<>> done_;
};

TEST(WebViewWindowPluginTest, ReportsNavigationsCatchesTheAppRedirectAndReportsTheClose) {
  g_autofree gchar* dir = g_dir_make_tmp("webview-XXXXXX", nullptr);
  std::string page = std::string(dir) + "/signin.html";
  // The temporary stream closes at the end of this statement, so the page is on disk before the
  // web view loads it.
  std::ofstream(page) << "<html><body>Signing in<script>"
                         "setTimeout(function(){location.href='baltrune://auth/callback?code=42'},"
                         "50)</script></body></html>";
  g_autofree gchar* pageUrl = g_filename_to_uri(page.c_str(), nullptr, nullptr);

  PluginHarness h("webview_window", webview_window_plugin_register_with_registrar);
  h.registerPlugin("app_links", app_links_plugin_register_with_registrar);
  Recorder recorder(h);
  std::vector<std::string> links;
  h.channel("app_links").setMethodCallHandler([&links](const ui::MethodCall& call) {
    if (call.method == "onLink") links.push_back(call.arguments["url"].get<std::string>());
    return base::Future<base::Json>::ready(nullptr);
  });
  auto opened = h.call("open", {{"url", pageUrl}, {"title", "Sign in"}});
  auto id = opened["windowId"];
  ASSERT_TRUE(id.is_number_integer());

  ASSERT_TRUE(recorder.waitFor("onNavigation baltrune:"))
      << testing::PrintToString(recorder.events());
  // The first load is reported like a later navigation, ahead of the redirect.
  EXPECT_EQ(recorder.events().front(), std::string("onNavigation ") + pageUrl);
  EXPECT_EQ(recorder.events().back(), "onNavigation baltrune://auth/callback?code=42");
  // The caught link reaches the app as a link into the app, too.
  for (int i = 0; i < 100 && links.empty(); ++i) base::drainPendingTasks();
  EXPECT_EQ(links, std::vector<std::string>{"baltrune://auth/callback?code=42"});

  h.call("close", {{"windowId", id}});
  ASSERT_TRUE(recorder.waitFor("onClose"));
  // The id is compared as JSON text, so window 1 gives "onClose 1".
  EXPECT_EQ(recorder.events().back(), "onClose " + id.dump());
  // Gone means gone.
  EXPECT_EQ(h.callError("close", {{"windowId", id}}).code(), "unknown_window");

  // g_rmdir removes only an empty folder, so the page goes first.
  g_unlink(page.c_str());
  g_rmdir(dir);
}

}  // namespace
