/*
 * Holds the launch settings of an app as a GObject: the path of its library and the argument
 * vector for its entry point. Init fills in defaults, the setters replace them with copies, and
 * finalize frees both. The getters lend the project's own memory, which stays valid until the
 * matching setter runs or the project is finalized.
 */
#include "engine/embedding/ui_engine_project.h"

#include <gio/gio.h>
#include <pango/pangocairo.h>

struct _UiEngineProject {
  GObject parent_instance;
  gchar** arguments;
  gchar* app_library;
};

G_DEFINE_TYPE(UiEngineProject, ui_engine_project, G_TYPE_OBJECT)

namespace {

// Tries a non-empty environment override, then the program's directory, then a relative path if
// the link cannot be read. A program at /opt/demo/run gives /opt/demo/lib/liboskendel_app.so. Each
// branch returns a new string that the caller frees.
gchar* default_app_library() {
  const gchar* override_path = g_getenv("OSKENDEL_APP_LIBRARY");
  if (override_path && *override_path) return g_strdup(override_path);
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return g_strdup("lib/liboskendel_app.so");
  g_autofree gchar* dir = g_path_get_dirname(exe);
  return g_build_filename(dir, "lib", "liboskendel_app.so", nullptr);
}

}  // namespace

static void ui_engine_project_finalize(GObject* object) {
  UiEngineProject* self = UI_ENGINE_PROJECT(object);
  g_strfreev(self->arguments);
  g_free(self->app_library);
  G_OBJECT_CLASS(ui_engine_project_parent_class)->finalize(object);
}

static void ui_engine_project_class_init(UiEngineProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ui_engine_project_finalize;
}

static void ui_engine_project_init(UiEngineProject* self) {
  // One zeroed slot is an empty NULL-terminated vector, so readers can loop over it without a null
  // check.
  self->arguments = g_new0(gchar*, 1);
  self->app_library = default_app_library();
}

void ui_engine_warm_up(void) {
  // The default font map reads the configuration on a thread of its own; the first text waits.
  pango_cairo_font_map_get_default();
}

UiEngineProject* ui_engine_project_new(void) {
  return UI_ENGINE_PROJECT(g_object_new(UI_TYPE_ENGINE_PROJECT, nullptr));
}

void ui_engine_project_set_entry_arguments(UiEngineProject* project, char** arguments) {
  g_return_if_fail(UI_IS_ENGINE_PROJECT(project));
  g_strfreev(project->arguments);
  project->arguments = arguments ? g_strdupv(arguments) : g_new0(gchar*, 1);
}

gchar** ui_engine_project_get_entry_arguments(UiEngineProject* project) {
  g_return_val_if_fail(UI_IS_ENGINE_PROJECT(project), nullptr);
  return project->arguments;
}

const gchar* ui_engine_project_get_app_library(UiEngineProject* project) {
  g_return_val_if_fail(UI_IS_ENGINE_PROJECT(project), nullptr);
  return project->app_library;
}

void ui_engine_project_set_app_library(UiEngineProject* project, const gchar* path) {
  g_return_if_fail(UI_IS_ENGINE_PROJECT(project));
  g_free(project->app_library);
  // g_strdup returns NULL for NULL, which is how "no app library" is stored.
  project->app_library = g_strdup(path);
}
