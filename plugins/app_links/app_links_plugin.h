// Links into the app for the schemes "baltrune" and "oskendel". Channel "baltrune/app_links":
//   getInitialLink -> the first entry argument that is such a link, or null.
// Every link opened from outside starts its own process (the app is not single-instance), so a
// process learns its link from its arguments; the desktop file registers the schemes.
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
std::optional<std::string> initialLinkFrom(const std::vector<std::string>& arguments);
}
#endif
