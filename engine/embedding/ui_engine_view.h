// The engine view: the GTK widget a window shows the app in. It is also the window's plugin
// registry, and it starts the project's app library once the plugins are registered.
#pragma once

#include <gtk/gtk.h>

#include "engine/embedding/ui_engine_project.h"
#include "engine/embedding/ui_plugin_registry.h"

G_BEGIN_DECLS

#define UI_TYPE_ENGINE_VIEW (ui_engine_view_get_type())
G_DECLARE_FINAL_TYPE(UiEngineView, ui_engine_view, UI, ENGINE_VIEW, GtkBox)

// The view keeps a reference to project. The app starts on the next turn of the main loop, so
// plugins registered right after creating the view are there when it starts.
UiEngineView* ui_engine_view_new(UiEngineProject* project);

// Transfer none.
UiEngineProject* ui_engine_view_get_project(UiEngineView* view);

G_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

#include "engine/channels/message_endpoint.h"

// The app's side of this view's channels (what the app library's entry point receives).
ui::MessageEndpoint* ui_engine_view_get_app_endpoint(UiEngineView* view);
// Plugin names in the order their registrars were requested.
const std::vector<std::string>& ui_engine_view_get_registered_plugins(UiEngineView* view);
#endif
