// The app's side against the real plugin: a page that heads for the app is closed by its
// listener, which then hears the close.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/async.h"
#include "base/run_loop.h"
#include "plugins/support/plugin_test_support.h"
#include "plugins/webview_window/webview_window.h"
#include "plugins/webview_window/webview_window_plugin.h"

namespace {

using namespace std::chrono_literals;

// Two navigations are expected from one open: the page itself, then the app link its script goes
// to at once. Files, harness and windows are all real, so the test needs a display and WebKit.
TEST(WebViewWindowsGuiTest, AListenerClosesItsWindowWhenThePageHeadsForTheApp) {
  g_autofree gchar* dir = g_dir_make_tmp("webview-app-XXXXXX", nullptr);
  std::string page = std::string(dir) + "/signin.html";
  std::ofstream(page) << "<html><body><script>"
                         "location.href='baltrune://auth/callback?code=7'</script></body></html>";
  g_autofree gchar* pageUrl = g_filename_to_uri(page.c_str(), nullptr, nullptr);

  plugins::testing::PluginHarness h("webview_window",
                                    webview_window_plugin_register_with_registrar);
  plugins::WebViewWindows windows(ui_engine_view_get_app_endpoint(h.view()));
  // Declared before the open, since the listener holds references to both and can run while open
  // is still being awaited.
  std::vector<std::string> heard;
  base::Completer<> closed;
  plugins::WebViewWindows* self = &windows;
  auto id =
      base::runUntil(windows.open({.url = pageUrl, .title = "Sign in"},
                                  {[&heard, self](std::int64_t window, const std::string& url) {
                                     heard.push_back(url);
                                     // Uses the id from the report: the outer id is not set until
                                     // open has answered, which may be later than this. The answer
                                     // to close is ignored, as onClose shows that the window went.
                                     if (url.rfind("baltrune:", 0) == 0) (void)self->close(window);
                                   },
                                   [&closed](std::int64_t) { closed.complete(); }}));
  // Bounded, so a close that is never reported fails the test and does not hang it.
  base::runUntil(base::timeout(closed.future(), 60s));

  EXPECT_EQ(heard, (std::vector<std::string>{pageUrl, "baltrune://auth/callback?code=7"}));
  EXPECT_THROW(base::runUntil(windows.close(id)), ui::PlatformException);  // gone
  // The page goes first, because g_rmdir removes only an empty folder.
  g_unlink(page.c_str());
  g_rmdir(dir);
}

}  // namespace
