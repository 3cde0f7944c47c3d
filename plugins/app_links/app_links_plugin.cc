#include "plugins/app_links/app_links_plugin.h"

#include "engine/embedding/ui_engine_view.h"
#include "plugins/support/plugin_support.h"

namespace plugins {

std::optional<std::string> initialLinkFrom(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments) {
    g_autofree gchar* scheme = g_uri_parse_scheme(a.c_str());
    if (!scheme) continue;
    g_autofree gchar* lower = g_ascii_strdown(scheme, -1);
    if (g_str_equal(lower, "baltrune") || g_str_equal(lower, "oskendel")) return a;
  }
  return std::nullopt;
}

}  // namespace plugins

void app_links_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  std::vector<std::string> arguments;
  GtkWidget* view = ui_plugin_registrar_get_view(registrar);
  if (UI_IS_ENGINE_VIEW(view)) {
    UiEngineProject* project = ui_engine_view_get_project(UI_ENGINE_VIEW(view));
    for (gchar** a = ui_engine_project_get_entry_arguments(project); a && *a; ++a)
      arguments.emplace_back(*a);
  }
  auto link = plugins::initialLinkFrom(arguments);
  plugins::serveChannel(registrar, [link](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method != "getInitialLink") plugins::unknownMethod(call);
    return base::Future<base::Json>::ready(link ? base::Json(*link) : base::Json());
  });
}
