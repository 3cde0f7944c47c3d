// What a plugin receives to register itself: its name, the window's view and the channel endpoint.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define UI_TYPE_PLUGIN_REGISTRAR (ui_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(UiPluginRegistrar, ui_plugin_registrar, UI, PLUGIN_REGISTRAR, GObject)

const gchar* ui_plugin_registrar_get_name(UiPluginRegistrar* registrar);
// Transfer none; NULL once the view is gone.
GtkWidget* ui_plugin_registrar_get_view(UiPluginRegistrar* registrar);

G_END_DECLS

#ifdef __cplusplus
#include "engine/channels/message_endpoint.h"
// The plugins' side of the window's channels; lives as long as the process.
ui::MessageEndpoint* ui_plugin_registrar_get_endpoint(UiPluginRegistrar* registrar);
// Internal: made by the view.
UiPluginRegistrar* ui_plugin_registrar_new(const gchar* name, GtkWidget* view,
                                           ui::MessageEndpoint* endpoint);
#endif
