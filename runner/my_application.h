// The runner's GTK application: one window with the engine view, the plugins registered on it.
#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new application with id "com.mervald.oskendel"; every launch is its own instance.
MyApplication* my_application_new();
