// Raises the app's window. Channel "baltrune/window_to_front": activate -> null.
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void window_to_front_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
