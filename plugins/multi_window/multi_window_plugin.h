// Further top-level windows. Each is a new process of this program, which reads the launch
// configuration text it was created with. Channel "baltrune/multi_window":
//   createWindow {arguments: text, hiddenAtLaunch?: bool} -> {windowId}
//   showWindow {windowId} -> null
//   currentWindow -> {windowId, arguments} (windowId 0 and arguments "" in the main window)
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"
#include "engine/embedding/ui_plugin_registry.h"

G_BEGIN_DECLS

void multi_window_plugin_register_with_registrar(UiPluginRegistrar* registrar);

// Called with the registry of every window this process creates with its own engine. Windows made
// through createWindow are processes of their own, which register their plugins at their start.
typedef void (*MultiWindowCreatedCallback)(UiPluginRegistry* registry);
void multi_window_plugin_set_window_created_callback(MultiWindowCreatedCallback callback);

G_END_DECLS

// The environment variable that carries a new window's launch configuration text.
#define MULTI_WINDOW_ARGUMENTS_ENV "OSKENDEL_WINDOW_ARGUMENTS"
