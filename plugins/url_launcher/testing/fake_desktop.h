// A desktop for tests whose only link handler is a script that writes the link it gets to a file:
// the XDG folders point into a private temporary folder for as long as it lives.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_loop.h"

namespace plugins::testing {

class FakeDesktop {
 public:
  // `keepSystemFolders`: the system's data and settings folders stay readable (a program that
  // needs GSettings schemas); the handler still wins, as the user's own default.
  explicit FakeDesktop(std::vector<std::string> schemes = {"https", "mailto", "sms", "smsto"},
                       bool keepSystemFolders = false) {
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
    if (!keepSystemFolders) {
      g_setenv("XDG_DATA_DIRS", (root_ + "/none").c_str(), TRUE);
      g_setenv("XDG_CONFIG_DIRS", (root_ + "/none").c_str(), TRUE);
    }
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

}  // namespace plugins::testing
