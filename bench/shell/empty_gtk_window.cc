// The baselines: a GTK 3 program that opens an empty 1280 x 720 window and says when it first
// painted it; with "--application" it does so through a GtkApplication as the runner does. With
// "--native-widgets" the window holds plain GTK widgets of the kinds and numbers the gallery's
// first screen needs (labels, buttons, event boxes, a field, a check box, a switch, a drawing area
// in a scrolled window), built by hand without the engine: what GTK's own widgets cost.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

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

GtkWidget* label(GtkWidget* into, const char* text) {
  GtkWidget* l = gtk_label_new(text);
  gtk_container_add(GTK_CONTAINER(into), l);
  return l;
}

GtkWidget* box(GtkWidget* into, GtkOrientation orientation) {
  GtkWidget* b = gtk_box_new(orientation, 8);
  gtk_container_add(GTK_CONTAINER(into), b);
  return b;
}

// 35 labels, 4 buttons, 13 event boxes, an entry, a check box, a switch and a drawing area.
void addGalleryWidgets(GtkWidget* window) {
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  GtkWidget* bar = box(page, GTK_ORIENTATION_HORIZONTAL);
  label(bar, "Gallery");
  for (const char* tab : {"Controls", "Text", "Cards"})
    label(box(bar, GTK_ORIENTATION_VERTICAL), tab);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_vexpand(scroll, TRUE);
  gtk_container_add(GTK_CONTAINER(page), scroll);
  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_add(GTK_CONTAINER(scroll), body);
  GtkWidget* press = gtk_button_new();
  label(press, "Press me");
  gtk_container_add(GTK_CONTAINER(body), press);
  label(body, "Themed text");
  label(body, "Pressed 0 times");
  gtk_container_add(GTK_CONTAINER(body), gtk_entry_new());
  GtkWidget* row = box(body, GTK_ORIENTATION_HORIZONTAL);
  for (const char* text : {"Elevated", "Outlined", "Disabled"}) {
    GtkWidget* b = gtk_button_new();
    label(b, text);
    gtk_container_add(GTK_CONTAINER(row), b);
  }
  gtk_container_add(GTK_CONTAINER(row), gtk_check_button_new());
  gtk_container_add(GTK_CONTAINER(row), gtk_switch_new());
  GtkWidget* chips = box(body, GTK_ORIENTATION_HORIZONTAL);
  for (int i = 0; i < 13; ++i) {
    GtkWidget* e = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(e), FALSE);
    label(e, i < 8 ? "Chip label" : "Tap here");
    gtk_container_add(GTK_CONTAINER(i < 8 ? chips : body), e);
  }
  GtkWidget* icons = box(body, GTK_ORIENTATION_HORIZONTAL);
  for (int i = 0; i < 10; ++i) label(icons, "home");
  for (const char* text : {"Headline", "Body text that runs along the line"}) label(body, text);
  GtkWidget* chart = gtk_drawing_area_new();
  gtk_widget_set_size_request(chart, -1, 160);
  gtk_container_add(GTK_CONTAINER(body), chart);
  gtk_container_add(GTK_CONTAINER(window), page);
}

bool nativeWidgets = false;

void showWindow(GtkWidget* window) {
  if (nativeWidgets) addGalleryWidgets(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "realize", G_CALLBACK(onRealize), nullptr);
  gtk_widget_show_all(window);
}

void onActivate(GApplication* app, gpointer) {
  showWindow(gtk_application_window_new(GTK_APPLICATION(app)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--native-widgets") == 0) {
    nativeWidgets = true;
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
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
