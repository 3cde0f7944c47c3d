/*
 * Runs the plugin against a desktop whose link handler writes down what it was given. Successful
 * launches go straight through the harness and are compared with the recorded text. Failures go
 * through the app's helper, so its wording is tested together with the plugin's.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/run_loop.h"
#include "plugins/support/plugin_test_support.h"
#include "plugins/url_launcher/testing/fake_desktop.h"
#include "plugins/url_launcher/url_launcher.h"

namespace {

using plugins::testing::FakeDesktop;
using plugins::testing::PluginHarness;

TEST(UrlLauncherPluginTest, OpensLinksWithTheDesktopHandlerAndExplainsFailures) {
  // Declared before the harness, so the XDG variables are set before GTK starts and the folder is
  // removed only after the window is gone.
  FakeDesktop desktop;
  PluginHarness h("url_launcher", url_launcher_plugin_register_with_registrar);

  // The raw space in the first link and the %26 in the third must reach the handler unchanged: the
  // comparison is with the exact text sent.
  for (const char* url : {"https://example.com/a?b=c d", "mailto:sales@example.com",
                          "sms:+15550100?body=On%20my%20way%20%26%20parking", "smsto:5550100"}) {
    EXPECT_EQ(h.call("launch", {{"url", url}}), true);
    EXPECT_EQ(desktop.opened(), url);
  }

  // The app's helper words every failure the same way.
  ui::setAppEndpoint(ui_engine_view_get_app_endpoint(h.view()));
  struct Case {
    const char* url;
    const char* why;
  };
  // A null why stands for text that GIO chooses; such a case checks only the prefix and that
  // something follows it.
  const Case failures[] = {
      {"tel:+15550100", nullptr},  // no handler on this desktop; GIO's words follow
      {"file:///etc/passwd", "links of the kind \"file:\" are not opened"},
      {"no link at all", "not a link"},
  };
  for (const auto& c : failures) {
    try {
      base::runUntil(plugins::launchUrl(c.url));
      ADD_FAILURE() << c.url << " was launched";
    } catch (const std::runtime_error& e) {
      std::string prefix = std::string("Could not launch ") + c.url + ": ";
      EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
      if (c.why) {
        EXPECT_EQ(e.what(), prefix + c.why);
      }
      EXPECT_GT(std::string(e.what()).size(), prefix.size());
    }
  }
  // The endpoint belongs to the harness's view, so it is withdrawn before the harness goes.
  ui::setAppEndpoint(nullptr);
}

// The phone links a call places, where the desktop has a dialler for them.
TEST(UrlLauncherPluginTest, PhoneLinksReachTheDialler) {
  // The default schemes leave out "tel", which is why the same kind of link fails in the test
  // above and opens here.
  FakeDesktop desktop({"tel"});
  PluginHarness h("url_launcher", url_launcher_plugin_register_with_registrar);
  EXPECT_EQ(h.call("launch", {{"url", "tel:+155501001997"}}), true);
  EXPECT_EQ(desktop.opened(), "tel:+155501001997");
}

}  // namespace
