// The runner's GTK application: one window with the engine view, the plugins registered on it.
#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new application with id "com.mervald.oskendel"; every launch is its own instance.
MyApplication* my_application_new();

// Starts what registering and starting the application wait for, first thing in main: the session
// bus connects on a thread of its own while GTK opens the display and loads its theme here. The
// registration then takes the same connection (the process keeps it).
void my_application_start_early();
