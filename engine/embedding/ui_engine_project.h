// An engine project: where the app library is and which arguments its entry point receives.
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

#define UI_TYPE_ENGINE_PROJECT (ui_engine_project_get_type())
G_DECLARE_FINAL_TYPE(UiEngineProject, ui_engine_project, UI, ENGINE_PROJECT, GObject)

// Starts the engine's slow one-time set-up (reading the font configuration) on a thread of its
// own; call it first thing in main, so that it runs while GTK connects and loads its theme.
void ui_engine_warm_up(void);

// Default locations: the app library is "lib/liboskendel_app.so" beside the program, unless the
// environment variable OSKENDEL_APP_LIBRARY names another file (builds and tests use this).
UiEngineProject* ui_engine_project_new(void);

// A NULL-terminated vector (NULL means none); copied. Order is kept, an empty list is allowed.
void ui_engine_project_set_entry_arguments(UiEngineProject* project, char** arguments);
// Transfer none; never NULL (an empty vector when none were set).
gchar** ui_engine_project_get_entry_arguments(UiEngineProject* project);

// Transfer none; NULL when the project runs no app library.
const gchar* ui_engine_project_get_app_library(UiEngineProject* project);
// NULL: run no app library (plugin tests drive the channels themselves).
void ui_engine_project_set_app_library(UiEngineProject* project, const gchar* path);

G_END_DECLS
