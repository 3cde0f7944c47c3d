// Native open and save dialogs. Channel "baltrune/file_selector":
//   openFile {title?, acceptedTypes?, multiple?, initialDirectory?} -> [paths] ([] when cancelled)
//   saveFile {title?, suggestedName?, acceptedTypes?, initialDirectory?} -> path or null
//   openDirectory {title?, initialDirectory?} -> path or null (the folder is not read)
// acceptedTypes: [{label, extensions?: ["png", ...], mimeTypes?: ["image/png", ...]}]
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void file_selector_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <vector>

#include "base/json.h"

namespace plugins {
// One filter per accepted type (transfer full); throws PlatformException on a malformed list.
std::vector<GtkFileFilter*> fileFiltersFrom(const base::Json& acceptedTypes);
}  // namespace plugins
#endif
