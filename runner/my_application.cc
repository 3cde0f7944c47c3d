/*
 * Takes one launch from command line to window. g_application_run calls local_command_line first,
 * which keeps the arguments, registers the application and activates it; activate then builds the
 * window, puts an engine view with those arguments in it and registers the plugins. The two share
 * entry_arguments, so it must be set before activation. An open window keeps the application
 * running.
 */
#include "runner/my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "engine/embedding/ui_engine_view.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "runner/generated_plugin_registrant.h"

struct _MyApplication {
  GtkApplication parent_instance;
  char** entry_arguments;  // the command line without the program name; NULL until handled
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

static void on_window_created(UiPluginRegistry* registry) {
  fl_register_plugins(registry);
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  // GNOME Shell and non-X11 desktops expect the title in a header bar; other X11 window managers
  // draw their own title bar.
  gboolean use_header_bar = TRUE;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    // Without a window manager GDK gives the name "unknown", so the window gets the plain title.
    const gchar* wm_name = gdk_x11_screen_get_window_manager_name(screen);
    if (g_strcmp0(wm_name, "GNOME Shell") != 0) use_header_bar = FALSE;
  }
#endif
  if (use_header_bar) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "Baltrune");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "Baltrune");
  }

  gtk_window_set_default_size(window, 1280, 720);
  gtk_widget_show(GTK_WIDGET(window));

  UiEngineProject* project = ui_engine_project_new();
  ui_engine_project_set_entry_arguments(project, self->entry_arguments);

  UiEngineView* view = ui_engine_view_new(project);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  fl_register_plugins(UI_PLUGIN_REGISTRY(view));
  multi_window_plugin_set_window_created_callback(on_window_created);

  // Focus is set through the toplevel window, so the view has to be in it by now.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Drops only this function's reference; the view still gives the project out later.
  g_object_unref(project);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // g_strfreev accepts NULL, as on a first run. From {"oskendel_runner", "a", "b c"} the app gets
  // {"a", "b c"}, and from the bare program name an empty list.
  g_strfreev(self->entry_arguments);
  // The program name is not the app's business.
  self->entry_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  // A non-unique application still exports its object on the session bus, so registration can
  // fail, for example when its path is taken in this process.
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    // TRUE says the command line is dealt with, so GApplication parses no options itself. No
    // window exists on this path.
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // Dispose can run more than once; the pointer becomes NULL with the free, so a second run finds
  // nothing to free.
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                     "com.mervald.oskendel", "flags", G_APPLICATION_NON_UNIQUE,
                                     nullptr));
}
