/*
 * Runs the engine view and its project against a real GTK display and checks what an embedder and
 * the app can observe. The first test needs no view: it follows the app library path and the entry
 * arguments through a project. The others build a view and talk to it from the app's side, by
 * method calls on the view's app endpoint, with the main loop run until the answer arrives. Both
 * then destroy the widget and check what is left, so anything needed afterwards is fetched while
 * the view still exists.
 */
#include "engine/embedding/ui_engine_view.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "engine/channels/app_entry.h"
#include "engine/channels/method_channel.h"

namespace {

class UiEngineViewTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no widget is created without a
  // display.
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs $DISPLAY"; }
};

TEST_F(UiEngineViewTest, ProjectFindsTheAppLibraryBesideTheProgramUnlessTold) {
  // A value inherited from the shell would replace the default path that is tested first.
  g_unsetenv("OSKENDEL_APP_LIBRARY");
  UiEngineProject* project = ui_engine_project_new();
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  g_autofree gchar* dir = g_path_get_dirname(exe);
  g_autofree gchar* expected = g_build_filename(dir, "lib", "liboskendel_app.so", nullptr);
  EXPECT_STREQ(ui_engine_project_get_app_library(project), expected);
  EXPECT_EQ(ui_engine_project_get_entry_arguments(project)[0], nullptr);

  char* args[] = {const_cast<char*>("a"), const_cast<char*>("b c"), nullptr};
  ui_engine_project_set_entry_arguments(project, args);
  args[0] = const_cast<char*>("changed");  // the project keeps its own copy
  gchar** kept = ui_engine_project_get_entry_arguments(project);
  ASSERT_EQ(g_strv_length(kept), 2u);
  EXPECT_STREQ(kept[0], "a");
  EXPECT_STREQ(kept[1], "b c");
  // Null clears the list, and the getter still returns an array that ends at once, so callers can
  // walk it without a null check.
  ui_engine_project_set_entry_arguments(project, nullptr);
  EXPECT_EQ(ui_engine_project_get_entry_arguments(project)[0], nullptr);
  g_object_unref(project);

  g_setenv("OSKENDEL_APP_LIBRARY", "/opt/other/libapp.so", TRUE);
  project = ui_engine_project_new();
  EXPECT_STREQ(ui_engine_project_get_app_library(project), "/opt/other/libapp.so");
  g_object_unref(project);
  // The environment belongs to the whole process, so a leftover value would reach projects made by
  // later tests.
  g_unsetenv("OSKENDEL_APP_LIBRARY");
}

TEST_F(UiEngineViewTest, RegistrarsComeInRequestOrderAndLetGoOfAClosedView) {
  UiEngineProject* project = ui_engine_project_new();
  ui_engine_project_set_app_library(project, nullptr);
  // Sinking the floating reference gives the test its own, which keeps the view's memory valid
  // between the destroy call and the unref below.
  UiEngineView* view = UI_ENGINE_VIEW(g_object_ref_sink(ui_engine_view_new(project)));
  g_object_unref(project);
  UiPluginRegistrar* first =
      ui_plugin_registry_get_registrar_for_plugin(UI_PLUGIN_REGISTRY(view), "first");
  UiPluginRegistrar* second =
      ui_plugin_registry_get_registrar_for_plugin(UI_PLUGIN_REGISTRY(view), "second");
  EXPECT_STREQ(ui_plugin_registrar_get_name(second), "second");
  EXPECT_EQ(ui_plugin_registrar_get_view(first), GTK_WIDGET(view));
  EXPECT_EQ(ui_engine_view_get_registered_plugins(view),
            (std::vector<std::string>{"first", "second"}));
  // The app asks the engine for the same list.
  auto plugins = ui::MethodChannel(ui::kEngineChannel, ui_engine_view_get_app_endpoint(view))
                     .invokeMethod("registeredPlugins");
  EXPECT_EQ(base::runUntil(plugins), base::Json({"first", "second"}));

  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  // The registrar outlives the view here, so this must read null and not a dangling pointer.
  EXPECT_EQ(ui_plugin_registrar_get_view(first), nullptr);
  g_object_unref(first);
  g_object_unref(second);
}

TEST_F(UiEngineViewTest, AppKeepsAWorkingEndpointAfterItsWindowCloses) {
  UiEngineProject* project = ui_engine_project_new();
  ui_engine_project_set_app_library(project, base::testing::buildPath(EXAMPLE_APP_LIBRARY).c_str());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  UiEngineView* view = ui_engine_view_new(project);
  g_object_unref(project);
  // The window takes over the view's floating reference, so destroying the window also ends the
  // view. That is why the endpoint is fetched before.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  ui::MessageEndpoint* appSide = ui_engine_view_get_app_endpoint(view);
  // Let the app start (it answers on the engine channel from then on).
  auto started = ui::MethodChannel(ui::kEngineChannel, appSide).invokeMethod("registeredPlugins");
  base::runUntil(started);
  base::drainPendingTasks();

  gtk_widget_destroy(window);
  // A late call from the app is answered, not a use of freed memory.
  try {
    base::runUntil(ui::MethodChannel("baltrune/secure_storage", appSide).invokeMethod("read"));
    ADD_FAILURE() << "answered after the window closed";
  } catch (const ui::PlatformException& e) {
    EXPECT_EQ(e.code(), ui::kChannelNotFound);
  }
}

}  // namespace
