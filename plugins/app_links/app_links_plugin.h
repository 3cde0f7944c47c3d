// Links into the app for the schemes "baltrune" and "oskendel". Channel "baltrune/app_links":
//   getInitialLink -> the first entry argument that is such a link, or null
// and calls to the app on the same channel:
//   onLink {url}   a link that reached the running process (a sign-in redirect caught by a web
//                  window)
// A link opened from outside starts a process of its own (the app is not single-instance), which
// learns it from its arguments; the desktop file registers the schemes.
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void app_links_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <optional>
#include <string>
#include <vector>

namespace plugins {
bool isAppLink(const std::string& text);
std::optional<std::string> initialLinkFrom(const std::vector<std::string>& arguments);
// Hands a link to the app of every window of this process.
void deliverAppLink(const std::string& url);
}  // namespace plugins
#endif
