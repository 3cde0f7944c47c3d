// Plain text on the desktop's clipboard. Channel "baltrune/clipboard": setText {text} -> null;
// getText -> the text, or null when the clipboard holds none; "no_display" without a display.
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void clipboard_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
