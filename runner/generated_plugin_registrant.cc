/*
 * Connects the plugins with one window's registry: each gets a registrar fetched under its name
 * and passed to its register function. my_application.cc runs this for the main window's view and
 * again, through the multi_window callback, for windows created later, so it must bear several
 * runs in one process. The order of the blocks shows in the view's list of registered plugins,
 * which my_application_test.cc compares name by name.
 */
#include "runner/generated_plugin_registrant.h"

#include "plugins/app_links/app_links_plugin.h"
#include "plugins/clipboard/clipboard_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "plugins/notifications/notifications_plugin.h"
#include "plugins/printing/printing_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/webview_window/webview_window_plugin.h"
#include "plugins/window_to_front/window_to_front_plugin.h"

void fl_register_plugins(UiPluginRegistry* registry) {
  // g_autoptr drops this function's reference on return, not after the block, so the reference is
  // held until the last plugin is registered.
  g_autoptr(UiPluginRegistrar) app_links_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "app_links");
  app_links_plugin_register_with_registrar(app_links_registrar);
  // Created windows run through here as well, so they get multi_window too.
  g_autoptr(UiPluginRegistrar) multi_window_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "multi_window");
  multi_window_plugin_register_with_registrar(multi_window_registrar);
  g_autoptr(UiPluginRegistrar) webview_window_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "webview_window");
  webview_window_plugin_register_with_registrar(webview_window_registrar);
  g_autoptr(UiPluginRegistrar) file_selector_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "file_selector");
  file_selector_plugin_register_with_registrar(file_selector_registrar);
  g_autoptr(UiPluginRegistrar) secure_storage_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "secure_storage");
  secure_storage_plugin_register_with_registrar(secure_storage_registrar);
  g_autoptr(UiPluginRegistrar) printing_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "printing");
  printing_plugin_register_with_registrar(printing_registrar);
  g_autoptr(UiPluginRegistrar) url_launcher_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "url_launcher");
  url_launcher_plugin_register_with_registrar(url_launcher_registrar);
  g_autoptr(UiPluginRegistrar) window_to_front_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "window_to_front");
  window_to_front_plugin_register_with_registrar(window_to_front_registrar);
  g_autoptr(UiPluginRegistrar) clipboard_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "clipboard");
  clipboard_plugin_register_with_registrar(clipboard_registrar);
  // A new plugin needs its include, a block like this with a variable name of its own, and its
  // name in the expected list of the application test.
  g_autoptr(UiPluginRegistrar) notifications_registrar =
      ui_plugin_registry_get_registrar_for_plugin(registry, "notifications");
  notifications_plugin_register_with_registrar(notifications_registrar);
}
