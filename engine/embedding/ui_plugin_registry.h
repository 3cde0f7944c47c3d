// A plugin registry hands out one registrar per plugin name. Each window's engine view is one.
#pragma once

#include <glib-object.h>

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS

#define UI_TYPE_PLUGIN_REGISTRY (ui_plugin_registry_get_type())
G_DECLARE_INTERFACE(UiPluginRegistry, ui_plugin_registry, UI, PLUGIN_REGISTRY, GObject)

struct _UiPluginRegistryInterface {
  GTypeInterface g_iface;
  UiPluginRegistrar* (*get_registrar_for_plugin)(UiPluginRegistry* registry, const gchar* name);
};

// Transfer full: release it with g_object_unref once the plugin has registered.
UiPluginRegistrar* ui_plugin_registry_get_registrar_for_plugin(UiPluginRegistry* registry,
                                                               const gchar* name);

G_END_DECLS
