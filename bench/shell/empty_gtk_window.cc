// The baselines: a GTK 3 program that opens an empty 1280 x 720 window and says when it first
// painted it; with "--application" it does so through a GtkApplication as the runner does. With
// "--native-widgets" the window holds plain GTK widgets of the kinds and numbers the gallery's
// first screen needs (labels, buttons, event boxes, a field, a check box, a switch, a drawing area
// in a scrolled window), built by hand without the engine: what GTK's own widgets cost. With
// "--drawn" the same screen is one drawing area that paints the texts with Pango and the buttons,
// chips, check box and switch with Cairo, beside one native entry: what drawing it costs.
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

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// Lays out and paints text at (x, y) on a filled rounded box when fill; returns its width.
double drawText(GtkWidget* area, cairo_t* cr, const char* text, double x, double y, bool fill) {
  PangoLayout* layout = gtk_widget_create_pango_layout(area, text);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  if (fill) {
    roundRect(cr, x - 12, y - 6, w + 24, h + 12, 8);
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.3);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, fill ? 1 : 0.1, fill ? 1 : 0.1, fill ? 1 : 0.1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return w + (fill ? 36 : 12);
}

gboolean drawScreen(GtkWidget* area, cairo_t* cr, gpointer) {
  double x = 16, y = 16;
  x += drawText(area, cr, "Gallery", x, y, false);
  for (const char* tab : {"Controls", "Text", "Cards"}) x += drawText(area, cr, tab, x, y, false);
  y = 80;
  drawText(area, cr, "Press me", 640, y, true);
  for (const char* text : {"Themed text", "Pressed 0 times"})
    drawText(area, cr, text, 16, y += 40, false);
  y += 80;  // the native entry
  x = 28;
  for (const char* text : {"Elevated", "Outlined", "Disabled"})
    x += drawText(area, cr, text, x, y, true);
  cairo_rectangle(cr, x, y, 18, 18);
  roundRect(cr, x + 40, y, 48, 24, 12);
  cairo_set_source_rgb(cr, 0.2, 0.5, 0.3);
  cairo_fill(cr);
  x = 28;
  y += 48;
  for (int i = 0; i < 8; ++i) x += drawText(area, cr, "Chip label", x, y, true);
  for (int i = 0; i < 5; ++i) drawText(area, cr, "Tap here", 16, y += 32, false);
  x = 16;
  y += 32;
  for (int i = 0; i < 10; ++i) x += drawText(area, cr, "home", x, y, false);
  for (const char* text : {"Headline", "Body text that runs along the line"})
    drawText(area, cr, text, 16, y += 32, false);
  for (int i = 0; i < 5; ++i) cairo_rectangle(cr, 16 + i * 60, y + 200 - i * 30, 40, 40 + i * 30);
  cairo_fill(cr);
  return FALSE;
}

void addDrawnScreen(GtkWidget* window) {
  GtkWidget* overlay = gtk_overlay_new();
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(drawScreen), nullptr);
  gtk_container_add(GTK_CONTAINER(overlay), area);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_halign(entry, GTK_ALIGN_START);
  gtk_widget_set_valign(entry, GTK_ALIGN_START);
  gtk_widget_set_margin_start(entry, 16);
  gtk_widget_set_margin_top(entry, 200);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), entry);
  gtk_container_add(GTK_CONTAINER(window), overlay);
}

bool nativeWidgets = false;
bool drawn = false;

void showWindow(GtkWidget* window) {
  if (nativeWidgets) addGalleryWidgets(window);
  if (drawn) addDrawnScreen(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "realize", G_CALLBACK(onRealize), nullptr);
  gtk_widget_show_all(window);
}

void onActivate(GApplication* app, gpointer) {
  showWindow(gtk_application_window_new(GTK_APPLICATION(app)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 &&
      (std::strcmp(argv[1], "--native-widgets") == 0 || std::strcmp(argv[1], "--drawn") == 0)) {
    nativeWidgets = std::strcmp(argv[1], "--native-widgets") == 0;
    drawn = !nativeWidgets;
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
