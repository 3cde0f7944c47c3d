// The application in this process, on the test display (no window manager runs there).
#include "runner/my_application.h"

#include <gtest/gtest.h>

#include "base/testing/build_paths.h"
#include "engine/embedding/ui_engine_view.h"

namespace {

// What inspect read from the window, kept because the window is destroyed before the test
// compares. title starts empty and hasTitlebar true, so a run in which no window came fails the
// checks for a plain window.
struct Seen {
  std::string title;
  bool hasTitlebar = true;
  std::string headerTitle;
  bool headerCloseButton = false;
  int width = 0, height = 0;
  bool viewIsOnlyChild = false;
  bool viewHasFocus = false;
  std::vector<std::string> arguments;
  std::vector<std::string> plugins;
};

void inspect(GtkWindow* window, Seen* seen) {
  const gchar* title = gtk_window_get_title(window);
  seen->title = title ? title : "";
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  seen->hasTitlebar = titlebar != nullptr;
  // False for null as well, so a window without a title bar leaves the header fields at their
  // defaults.
  if (GTK_IS_HEADER_BAR(titlebar)) {
    const gchar* t = gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar));
    seen->headerTitle = t ? t : "";
    seen->headerCloseButton = gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(titlebar));
  }
  // The default size is what activate asked for; the actual size can differ and isn't read.
  gtk_window_get_default_size(window, &seen->width, &seen->height);
  GList* children = gtk_container_get_children(GTK_CONTAINER(window));
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  seen->viewIsOnlyChild = g_list_length(children) == 1 && UI_IS_ENGINE_VIEW(child);
  // Frees the list only; the children belong to the window.
  g_list_free(children);
  if (UI_IS_ENGINE_VIEW(child)) {
    UiEngineView* view = UI_ENGINE_VIEW(child);
    // Compares the window's focus widget, which is set even when the window itself is not active
    // on the display.
    seen->viewHasFocus = gtk_window_get_focus(window) == child;
    for (gchar** a = ui_engine_project_get_entry_arguments(ui_engine_view_get_project(view)); *a;
         ++a)
      seen->arguments.emplace_back(*a);
    seen->plugins = ui_engine_view_get_registered_plugins(view);
  }
}

// Runs the application with argv until its window appears, looks at it, then closes it.
Seen runOnce(MyApplication* app, std::vector<std::string> argv, int* status) {
  Seen seen;
  // The signal comes while activate is still creating the window, before the title, view and
  // plugins are set, so the look is put off to the main loop.
  gulong id = g_signal_connect(
      app, "window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* w, Seen* s) {
        // After activate has finished setting the window up.
        g_object_set_data(G_OBJECT(w), "seen", s);
        // G_PRIORITY_HIGH runs ahead of GTK's event and redraw work. The source takes one pointer,
        // the window, which is why seen travels as data on it.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer p) {
              auto* window = GTK_WINDOW(p);
              inspect(window, static_cast<Seen*>(g_object_get_data(G_OBJECT(window), "seen")));
              // With its only window destroyed, nothing holds the application any longer and
              // g_application_run returns.
              gtk_widget_destroy(GTK_WIDGET(window));
              return G_SOURCE_REMOVE;
            },
            w, nullptr);
      }),
      &seen);
  // The pointers refer into argv, this function's own copy, which stays unchanged during the run.
  // The closing NULL isn't counted in argc.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  *status = g_application_run(G_APPLICATION(app), static_cast<int>(argv.size()), args.data());
  // seen is a local, so the handler must not stay connected to app.
  g_signal_handler_disconnect(app, id);
  return seen;
}

TEST(MyApplicationTest, IsANonUniqueApplicationWhoseWindowHoldsTheFocusedEngineView) {
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "run the gui tests through scripts/test";
  g_setenv("OSKENDEL_APP_LIBRARY", base::testing::buildPath(EXAMPLE_APP_LIBRARY).c_str(), TRUE);
  MyApplication* app = my_application_new();
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(app), "MyApplication");
  EXPECT_STREQ(g_application_get_application_id(G_APPLICATION(app)), "com.mervald.oskendel");
  EXPECT_EQ(g_application_get_flags(G_APPLICATION(app)), G_APPLICATION_NON_UNIQUE);

  // Neither 0 nor 1, so a status that was never written can't pass for a result.
  int status = -1;
  Seen seen = runOnce(app, {"oskendel_runner", "a", "b c"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen.title, "Baltrune");
  EXPECT_FALSE(seen.hasTitlebar);
  EXPECT_EQ(seen.width, 1280);
  EXPECT_EQ(seen.height, 720);
  EXPECT_TRUE(seen.viewIsOnlyChild);
  EXPECT_TRUE(seen.viewHasFocus);
  EXPECT_EQ(seen.arguments, (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(seen.plugins, (std::vector<std::string>{"app_links", "multi_window", "webview_window",
                                                    "file_selector", "secure_storage", "printing",
                                                    "url_launcher", "window_to_front", "clipboard",
                                                    "notifications"}));
  g_object_unref(app);
}

TEST(MyApplicationTest, FailedRegistrationWarnsAndEndsWithStatusOneWithoutAWindow) {
  ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs the test session bus";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // The first holds the application's object path on this process's bus connection, so the
  // second cannot register.
  GApplication* first = g_application_new("com.mervald.oskendel", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(first, nullptr, nullptr));

  struct Log {
    std::vector<std::string> warnings;
    // Stays true only while the warnings have no log domain, as those of g_warning in the runner
    // do; GTK's and GLib's own carry a domain name.
    bool nullDomain = true;
  } log;
  GLogFunc previous = g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
        auto* l = static_cast<Log*>(data);
        if (level & G_LOG_LEVEL_WARNING) {
          l->warnings.emplace_back(message);
          l->nullDomain = l->nullDomain && domain == nullptr;
        }
      },
      &log);
  // Has the same id as first and so the same object path: com.mervald.oskendel gives
  // /com/mervald/oskendel.
  MyApplication* second = my_application_new();
  bool windowAdded = false;
  g_signal_connect_swapped(second, "window-added", G_CALLBACK(+[](bool* b) { *b = true; }),
                           &windowAdded);
  char program[] = "oskendel_runner";
  char* argv[] = {program, nullptr};
  int status = g_application_run(G_APPLICATION(second), 1, argv);
  // Put back before the checks, as log is a local of this test.
  g_log_set_default_handler(previous, nullptr);

  EXPECT_EQ(status, 1);
  EXPECT_FALSE(windowAdded);
  ASSERT_EQ(log.warnings.size(), 1u);
  EXPECT_EQ(log.warnings[0].rfind("Failed to register: ", 0), 0u) << log.warnings[0];
  EXPECT_GT(log.warnings[0].size(), std::string("Failed to register: ").size());
  EXPECT_TRUE(log.nullDomain);
  g_object_unref(second);
  g_object_unref(first);
}

// An X server of its own, optionally with a window manager that only announces its name.
class ScratchDisplay {
 public:
  // Starts the server, then the window manager on it, each time blocking until the program prints
  // its first line, so no sleep or guessed display number is needed.
  explicit ScratchDisplay(const char* windowManager) {
    // With -displayfd 1 Xvfb picks a free display number and prints it to standard output: "7"
    // gives the name ":7".
    server_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "Xvfb", "-displayfd", "1",
                               "-nolisten", "tcp", nullptr);
    name_ = ":" + firstLine(server_);
    if (windowManager) {
      g_autoptr(GSubprocessLauncher) launcher =
          g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
      g_subprocess_launcher_setenv(launcher, "DISPLAY", name_.c_str(), TRUE);
      const std::string program = base::testing::buildPath(FAKE_WM_PROGRAM);
      wm_ = g_subprocess_launcher_spawn(launcher, nullptr, program.c_str(), windowManager, nullptr);
      // A window manager that can't reach the display ends without printing; the line is then
      // empty and ready_ stays false.
      ready_ = firstLine(wm_) == "ready";
    } else {
      // A server that didn't start leaves just ":", one character long.
      ready_ = name_.size() > 1;
    }
  }
  ~ScratchDisplay() {
    // The window manager is a client of the server, so it goes first. Waiting after the kill means
    // neither process outlives the object.
    for (GSubprocess* p : {wm_, server_}) {
      if (!p) continue;
      g_subprocess_force_exit(p);
      g_subprocess_wait(p, nullptr, nullptr);
      g_object_unref(p);
    }
  }
  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

 private:
  // Blocks until a line or the end of the output; the end gives an empty string. Call it once for
  // a process, since releasing the stream closes the pipe.
  static std::string firstLine(GSubprocess* p) {
    if (!p) return "";
    g_autoptr(GDataInputStream) in = g_data_input_stream_new(g_subprocess_get_stdout_pipe(p));
    g_autofree gchar* line = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr);
    return line ? line : "";
  }
  GSubprocess* server_ = nullptr;
  GSubprocess* wm_ = nullptr;
  std::string name_;
  bool ready_ = false;
};

TEST(MyApplicationTest, HeaderBarWithTitleAndCloseButtonOnlyUnderGnomeShell) {
  // Each scratch display opened and closed loads and unloads Mesa's GL driver, which keeps a few
  // blocks at every unload; the window checks here need no GL.
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("OSKENDEL_APP_LIBRARY", base::testing::buildPath(EXAMPLE_APP_LIBRARY).c_str(), TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GdkDisplayManager* manager = gdk_display_manager_get();
  GdkDisplay* usual = gdk_display_manager_get_default_display(manager);
  struct Case {
    const char* windowManager;
    bool headerBar;
  };
  // Xfwm4 covers an X11 window manager with another name, null a display without one.
  for (const Case& c : {Case{"GNOME Shell", true}, Case{"Xfwm4", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.windowManager ? c.windowManager : "none");
    ScratchDisplay scratch(c.windowManager);
    ASSERT_TRUE(scratch.ready());
    GdkDisplay* display = gdk_display_open(scratch.name().c_str());
    ASSERT_NE(display, nullptr);
    // New windows open on the default display, so it must be switched before the application runs.
    gdk_display_manager_set_default_display(manager, display);
    MyApplication* app = my_application_new();
    int status = -1;
    Seen seen = runOnce(app, {"oskendel_runner"}, &status);
    g_object_unref(app);
    // The default goes back before the scratch display closes, so the next case and later tests
    // don't meet a closed one.
    gdk_display_manager_set_default_display(manager, usual);
    gdk_display_close(display);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen.hasTitlebar, c.headerBar);
    EXPECT_EQ(seen.title, "Baltrune");  // GTK gives the window its header bar's title
    EXPECT_EQ(seen.headerTitle, c.headerBar ? "Baltrune" : "");
    EXPECT_EQ(seen.headerCloseButton, c.headerBar);
    EXPECT_TRUE(seen.viewHasFocus);
  }
}

}  // namespace
