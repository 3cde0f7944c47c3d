/*
 * Finds the view's window anew at each activate and asks the window manager to raise it. A view
 * without a window ends in no_window.
 */
#include "plugins/window_to_front/window_to_front_plugin.h"

#include <gdk/gdkx.h>

#include "plugins/support/plugin_support.h"

void window_to_front_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto view = std::make_shared<plugins::ViewRef>(ui_plugin_registrar_get_view(registrar));
  plugins::serveChannel(registrar, [view](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method != "activate") plugins::unknownMethod(call);
    GtkWindow* window = view->window();
    if (!window) throw ui::PlatformException("no_window", "the window is closed");
    // Window managers refuse a raise without a recent timestamp.
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    // Only an X11 window can be asked for the server's time; a window not yet realized, or on
    // another backend, keeps GDK_CURRENT_TIME.
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) time = gdk_x11_get_server_time(gdkWindow);
    gtk_window_present_with_time(window, time);
    return base::Future<base::Json>::ready(nullptr);
  });
}
