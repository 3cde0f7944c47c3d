// The baselines: a GTK 3 program that opens an empty 1280 x 720 window and says when it first
// painted it; with "--application" it does so through a GtkApplication as the runner does.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

void onAfterPaint(GdkFrameClock* clock, gpointer) {
  std::printf("{\"event\":\"first-frame\"}\n");
  std::fflush(stdout);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(onAfterPaint), nullptr);
}

void onRealize(GtkWidget* window, gpointer) {
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(onAfterPaint),
                   nullptr);
}

void showWindow(GtkWidget* window) {
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "realize", G_CALLBACK(onRealize), nullptr);
  gtk_widget_show(window);
}

void onActivate(GApplication* app, gpointer) {
  showWindow(gtk_application_window_new(GTK_APPLICATION(app)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--application") == 0) {
    GtkApplication* app =
        gtk_application_new("com.mervald.oskendel.baseline", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(onActivate), nullptr);
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  showWindow(window);
  gtk_main();
  return 0;
}
