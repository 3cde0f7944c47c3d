#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/run_loop.h"
#include "plugins/support/plugin_test_support.h"
#include "plugins/url_launcher/url_launcher.h"

namespace {

using plugins::testing::PluginHarness;

// A desktop whose only link handler is a script that writes the link it gets to a file.
class FakeDesktop {
 public:
  explicit FakeDesktop(std::vector<std::string> schemes = {"https", "mailto", "sms", "smsto"}) {
    g_autofree gchar* root = g_dir_make_tmp("fake-desktop-XXXXXX", nullptr);
    root_ = root;
    out_ = root_ + "/opened";
    std::string apps = root_ + "/share/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    g_mkdir_with_parents((root_ + "/config").c_str(), 0700);
    std::string script = root_ + "/open.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << out_ << ".tmp' && mv '" << out_
                          << ".tmp' '" << out_ << "'\n";
    g_chmod(script.c_str(), 0700);
    std::string types, defaults = "[Default Applications]\n";
    for (const auto& s : schemes) {
      types += "x-scheme-handler/" + s + ";";
      defaults += "x-scheme-handler/" + s + "=fake-browser.desktop\n";
    }
    std::ofstream(apps + "/fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake\nExec=" << script
        << " %u\nMimeType=" << types << "\n";
    std::ofstream(root_ + "/config/mimeapps.list") << defaults;
    g_setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), TRUE);
    g_setenv("XDG_DATA_DIRS", (root_ + "/none").c_str(), TRUE);
    g_setenv("XDG_CONFIG_DIRS", (root_ + "/none").c_str(), TRUE);
  }
  ~FakeDesktop() {
    g_autofree gchar* cmd = g_strdup_printf("rm -rf '%s'", root_.c_str());
    (void)system(cmd);
  }

  // What the handler was given, once it has run.
  std::string opened() const {
    for (int i = 0; i < 500 && !g_file_test(out_.c_str(), G_FILE_TEST_EXISTS); ++i) {
      base::drainPendingTasks();
      g_usleep(10000);
    }
    gchar* text = nullptr;
    if (!g_file_get_contents(out_.c_str(), &text, nullptr, nullptr)) return "";
    std::string s = text;
    g_free(text);
    g_unlink(out_.c_str());
    return s;
  }

 private:
  std::string root_;
  std::string out_;
};

TEST(UrlLauncherPluginTest, OpensLinksWithTheDesktopHandlerAndExplainsFailures) {
  FakeDesktop desktop;
  PluginHarness h("url_launcher", url_launcher_plugin_register_with_registrar);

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
  ui::setAppEndpoint(nullptr);
}

// The phone links a call places, where the desktop has a dialler for them.
TEST(UrlLauncherPluginTest, PhoneLinksReachTheDialler) {
  FakeDesktop desktop({"tel"});
  PluginHarness h("url_launcher", url_launcher_plugin_register_with_registrar);
  EXPECT_EQ(h.call("launch", {{"url", "tel:+155501001997"}}), true);
  EXPECT_EQ(desktop.opened(), "tel:+155501001997");
}

}  // namespace
