// Registers the eight native plugins with a window's plugin registry, always in the same order.
#pragma once

#include "engine/embedding/ui_plugin_registry.h"

void fl_register_plugins(UiPluginRegistry* registry);
