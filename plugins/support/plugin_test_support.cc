#include "plugins/support/plugin_test_support.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"

namespace plugins::testing {

PluginHarness::PluginHarness(const char* name, RegisterFn registerFn) : name_(name) {
  if (!gtk_init_check(nullptr, nullptr)) {
    ADD_FAILURE() << "no X display: run the gui tests through scripts/test";
    return;
  }
  UiEngineProject* project = ui_engine_project_new();
  ui_engine_project_set_app_library(project, nullptr);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  view_ = UI_ENGINE_VIEW(g_object_ref_sink(ui_engine_view_new(project)));
  g_object_unref(project);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  UiPluginRegistrar* registrar =
      ui_plugin_registry_get_registrar_for_plugin(UI_PLUGIN_REGISTRY(view_), name);
  registerFn(registrar);
  g_object_unref(registrar);
}

PluginHarness::~PluginHarness() {
  if (window_) gtk_widget_destroy(window_);
  if (view_) g_object_unref(view_);
  base::drainPendingTasks();
}

ui::MethodChannel PluginHarness::channel() const {
  return ui::MethodChannel("baltrune/" + name_, ui_engine_view_get_app_endpoint(view_));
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
  ADD_FAILURE() << method << " answered without an error";
  return ui::PlatformException("", "");
}

}  // namespace plugins::testing
