// The application in this process, on the test display (no window manager runs there).
#include "runner/my_application.h"

#include <gtest/gtest.h>

#include "engine/embedding/ui_engine_view.h"

namespace {

struct Seen {
  std::string title;
  bool hasTitlebar = true;
  int width = 0, height = 0;
  bool viewIsOnlyChild = false;
  bool viewHasFocus = false;
  std::vector<std::string> arguments;
  std::vector<std::string> plugins;
};

void inspect(GtkWindow* window, Seen* seen) {
  const gchar* title = gtk_window_get_title(window);
  seen->title = title ? title : "";
  seen->hasTitlebar = gtk_window_get_titlebar(window) != nullptr;
  gtk_window_get_default_size(window, &seen->width, &seen->height);
  GList* children = gtk_container_get_children(GTK_CONTAINER(window));
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  seen->viewIsOnlyChild = g_list_length(children) == 1 && UI_IS_ENGINE_VIEW(child);
  g_list_free(children);
  if (UI_IS_ENGINE_VIEW(child)) {
    UiEngineView* view = UI_ENGINE_VIEW(child);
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
  gulong id = g_signal_connect(
      app, "window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* w, Seen* s) {
        // After activate has finished setting the window up.
        g_object_set_data(G_OBJECT(w), "seen", s);
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer p) {
              auto* window = GTK_WINDOW(p);
              inspect(window, static_cast<Seen*>(g_object_get_data(G_OBJECT(window), "seen")));
              gtk_widget_destroy(GTK_WIDGET(window));
              return G_SOURCE_REMOVE;
            },
            w, nullptr);
      }),
      &seen);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  *status = g_application_run(G_APPLICATION(app), static_cast<int>(argv.size()), args.data());
  g_signal_handler_disconnect(app, id);
  return seen;
}

TEST(MyApplicationTest, IsANonUniqueApplicationWhoseWindowHoldsTheFocusedEngineView) {
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "run the gui tests through scripts/test";
  g_setenv("OSKENDEL_APP_LIBRARY", EXAMPLE_APP_LIBRARY, TRUE);
  MyApplication* app = my_application_new();
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(app), "MyApplication");
  EXPECT_STREQ(g_application_get_application_id(G_APPLICATION(app)), "com.mervald.oskendel");
  EXPECT_EQ(g_application_get_flags(G_APPLICATION(app)), G_APPLICATION_NON_UNIQUE);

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
                                                    "url_launcher", "window_to_front"}));
  g_object_unref(app);
}

}  // namespace
