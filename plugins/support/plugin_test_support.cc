/*
 * Lets a test drive plugins in a real GTK window and wait for what they show. The harness builds a
 * window around an engine view, registers plugins on that view and calls them through its app
 * endpoint. The waiting functions turn the default main context themselves, so GTK events, dialogs
 * and answers make progress while the test stands still. They have to run on the thread that owns
 * that context.
 */
#include "plugins/support/plugin_test_support.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"

namespace plugins::testing {

GtkWidget* waitForWindow(GType type) {
  // The print dialog asks for printers (and, without a system bus, waits for that to fail) before
  // it shows: on a loaded machine under the sanitizers that took over 35 s.
  gint64 deadline = g_get_monotonic_time() + 90 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < deadline) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    // Hidden top-levels are passed over, so a dialog that has been built but not yet shown keeps
    // the loop waiting.
    for (GList* l = windows; l && !found; l = l->next)
      if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        found = GTK_WIDGET(l->data);
    // Frees only the list; the windows belong to GTK, and the returned pointer carries no
    // reference for the caller.
    g_list_free(windows);
    if (found) return found;
    // Does not block, so the deadline is checked even when no event comes. The sleep applies only
    // when there was nothing to do.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return nullptr;
}

void showFolder(GtkWidget* fileDialog, const std::string& folder) {
  bool changed = false;
  gulong id = g_signal_connect_swapped(fileDialog, "current-folder-changed",
                                       G_CALLBACK(+[](bool* flag) { *flag = true; }), &changed);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(fileDialog), folder.c_str());
  gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!changed && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  // The handler writes to the local flag, so it must be gone before this function returns, also
  // after a timeout.
  g_signal_handler_disconnect(fileDialog, id);
  EXPECT_TRUE(changed) << "the dialog did not show " << folder;
}

PluginHarness::PluginHarness(const char* name, RegisterFn registerFn) : name_(name) {
  if (!gtk_init_check(nullptr, nullptr)) {
    ADD_FAILURE() << "no X display: run the gui tests through scripts/test";
    return;
  }
  UiEngineProject* project = ui_engine_project_new();
  ui_engine_project_set_app_library(project, nullptr);
  window_ = GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)));  // tests may close it
  // A new widget has a floating reference. Sinking it makes the harness an owner beside the
  // container, so view_ stays valid after a test closes the window.
  view_ = UI_ENGINE_VIEW(g_object_ref_sink(ui_engine_view_new(project)));
  g_object_unref(project);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  registerPlugin(name, registerFn);
}

void PluginHarness::registerPlugin(const char* name, RegisterFn registerFn) {
  UiPluginRegistrar* registrar =
      ui_plugin_registry_get_registrar_for_plugin(UI_PLUGIN_REGISTRY(view_), name);
  registerFn(registrar);
  g_object_unref(registrar);
}

PluginHarness::~PluginHarness() {
  // Both pointers are still null when the constructor stopped for want of a display.
  if (window_) {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  if (view_) g_object_unref(view_);
  // Runs last, so that tasks queued while the window and view were taken down do not wait for the
  // next test.
  base::drainPendingTasks();
}

ui::MethodChannel PluginHarness::channel() const {
  return channel(name_);
}

ui::MethodChannel PluginHarness::channel(const std::string& pluginName) const {
  return ui::MethodChannel("baltrune/" + pluginName, ui_engine_view_get_app_endpoint(view_));
}

base::Json PluginHarness::call(const std::string& method, base::Json arguments) const {
  return base::runUntil(channel().invokeMethod(method, std::move(arguments)));
}

ui::PlatformException PluginHarness::callError(const std::string& method,
                                               base::Json arguments) const {
  try {
    call(method, std::move(arguments));
  } catch (const ui::PlatformException& e) {
    return e;
  }
  // Reached only when the call succeeded. The test is marked as failed and goes on with an empty
  // exception.
  ADD_FAILURE() << method << " answered without an error";
  return ui::PlatformException("", "");
}

}  // namespace plugins::testing
