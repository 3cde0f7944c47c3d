/*
 * Recognises the app's links by their scheme and brings them to the app in two ways: one found in
 * the entry arguments is kept for the app to ask for, and one that turns up later is pushed to it.
 * Registration reads the arguments once and adds its channel to a process-wide list, which
 * deliverAppLink walks.
 */
#include "plugins/app_links/app_links_plugin.h"

#include "engine/embedding/ui_engine_view.h"
#include "plugins/support/plugin_support.h"

namespace plugins {
namespace {

// The app_links channels of this process's windows; a channel goes when its handler does.
std::vector<std::weak_ptr<ui::MethodChannel>>& listeners() {
  // Allocated once and never freed, so no destructor runs on it at process exit.
  static auto* list = new std::vector<std::weak_ptr<ui::MethodChannel>>();
  return *list;
}

}  // namespace

bool isAppLink(const std::string& text) {
  g_autofree gchar* scheme = g_uri_parse_scheme(text.c_str());
  if (!scheme) return false;
  g_autofree gchar* lower = g_ascii_strdown(scheme, -1);
  return g_str_equal(lower, "baltrune") || g_str_equal(lower, "oskendel");
}

std::optional<std::string> initialLinkFrom(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments)
    if (isAppLink(a)) return a;
  return std::nullopt;
}

void deliverAppLink(const std::string& url) {
  auto& list = listeners();
  // The loop below dereferences lock() untested, so expired entries must go first.
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  for (const auto& w : list) {
    auto f = w.lock()->invokeMethod("onLink", {{"url", url}});
    f.onComplete([f] { (void)f.error(); });  // an app that does not listen is no fault
  }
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
  auto channel = std::make_shared<ui::MethodChannel>(plugins::channelFor(registrar));
  plugins::listeners().push_back(channel);
  // The handler's copy of channel is the strong reference that remains after this function
  // returns; without it the weak entry in the list would expire at once.
  channel->setMethodCallHandler([link, channel](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method != "getInitialLink") plugins::unknownMethod(call);
    return base::Future<base::Json>::ready(link ? base::Json(*link) : base::Json());
  });
}
