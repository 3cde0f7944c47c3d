// A toplevel window whose box hosts a painted embedder, for the painted window's tests under the
// test X server, with the keys and pointer events a user would send. GTK must be initialised
// first.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/render_gtk/embedder.h"

namespace ui::testing {

class PaintedWindow {
 public:
  PaintedWindow(int width, int height) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    host_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), host_);
    embedder_ = std::make_unique<render_gtk::Embedder>(host_);
    // Other tests on the shared display move the real pointer, and where it lies over this
    // window would change its hover and cursor between two of our own events: only the pointer
    // events handed over by deliver() reach the surface.
    g_signal_connect(surface(), "event", G_CALLBACK(dropThePointer), this);
    gtk_widget_show_all(window_);
  }
  ~PaintedWindow() {
    embedder_.reset();
    gtk_widget_destroy(window_);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;

  GtkWidget* window() const { return window_; }
  GtkWidget* host() const { return host_; }
  render_gtk::Embedder& embedder() const { return *embedder_; }
  // The drawing area the engine paints (a subclass, so matched by kind, not exact type), in the
  // overlay that holds the web views over it.
  GtkWidget* surface() const {
    GtkWidget* found = nullptr;
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(host_));
    for (GList* c = children; c; c = c->next)
      if (GTK_IS_OVERLAY(c->data))
        if (GtkWidget* main = gtk_bin_get_child(GTK_BIN(c->data)); GTK_IS_DRAWING_AREA(main))
          found = main;
    return found;
  }

  // Lets GTK and the engine catch up: events, frames, and timers on the real clock.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      if (embedder_->binding().hasScheduledFrame()) embedder_->drawFrameNow();
      g_usleep(2000);
    }
  }
  // A key as the keyboard sends it to the window, then settled.
  void key(GdkEventType type, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    deliverKey(host_, type, keyval, state);
  }
  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    key(GDK_KEY_PRESS, keyval, state);
    key(GDK_KEY_RELEASE, keyval, state);
  }
  // A key pressed and released through the window itself, which hands it to its focus widget
  // (the surface, or a web view that has taken the focus).
  void pressInWindow(guint keyval) {
    deliverKey(window_, GDK_KEY_PRESS, keyval, GdkModifierType(0));
    deliverKey(window_, GDK_KEY_RELEASE, keyval, GdkModifierType(0));
  }
  void deliverKey(GtkWidget* to, GdkEventType type, guint keyval, GdkModifierType state) {
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0)
      ev->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    gtk_widget_event(to, ev);
    gdk_event_free(ev);
    settle();
  }
  // The desktop gives the window the keyboard or takes it away (with no window manager on the
  // test X server, whether it has it would depend on where the pointer happens to be).
  void keyboard(bool has) {
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    ev->focus_change.in = has;
    gtk_widget_event(window_, ev);
    gdk_event_free(ev);
    settle();
  }
  // A button press or release on the surface; a press a little after the last counts with it.
  void button(GdkEventType type, guint number, Offset at, guint state = 0) {
    GdkEvent* ev = gdk_event_new(type);
    ev->button.button = number;
    ev->button.x = at.dx;
    ev->button.y = at.dy;
    ev->button.state = state;
    // The server's time of the press, as a real pointer gives it: presses 100 ms apart count
    // together however slowly this machine hands them on.
    ev->button.time = eventTime_ += 100;
    deliver(ev);
  }
  // Presses after it start a new click.
  void pauseClicks() { eventTime_ += 1000; }
  void click(guint number, Offset at, guint state = 0) {
    button(GDK_BUTTON_PRESS, number, at, state);
    button(GDK_BUTTON_RELEASE, number, at, state);
  }
  void motion(Offset at, guint state = 0) {
    GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
    ev->motion.x = at.dx;
    ev->motion.y = at.dy;
    ev->motion.state = state;
    deliver(ev);
  }
  // A wheel notch (direction) or a touchpad's smooth delta (GDK_SCROLL_SMOOTH) at a point.
  void scroll(Offset at, GdkScrollDirection direction, Offset smooth = {}, guint state = 0) {
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    ev->scroll.direction = direction;
    ev->scroll.x = at.dx;
    ev->scroll.y = at.dy;
    ev->scroll.delta_x = smooth.dx;
    ev->scroll.delta_y = smooth.dy;
    ev->scroll.state = GdkModifierType(state);
    ev->scroll.time = GDK_CURRENT_TIME;
    deliver(ev);
  }
  // The pointer leaves the window.
  void leave() {
    GdkEvent* ev = gdk_event_new(GDK_LEAVE_NOTIFY);
    ev->crossing.mode = GDK_CROSSING_NORMAL;
    ev->crossing.detail = GDK_NOTIFY_ANCESTOR;
    deliver(ev);
  }
  // Hands a pointer event to the surface, as from the seat's pointer, then settles.
  void deliver(GdkEvent* ev) {
    GtkWidget* s = surface();
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(s)));
    gdk_event_set_device(
        ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    handOver(ev);
    gdk_event_free(ev);
    settle();
  }
  // The event to the surface at once, not settled: the only way a pointer event reaches it.
  void handOver(GdkEvent* ev) {
    delivering_ = true;
    gtk_widget_event(surface(), ev);
    delivering_ = false;
  }

  // The surface as GTK draws it on a window of that scale, 0xRRGGBB per pixel.
  std::vector<std::uint32_t> drawn(int scale, int* width = nullptr) {
    GtkWidget* s = surface();
    const int w = gtk_widget_get_allocated_width(s), h = gtk_widget_get_allocated_height(s);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_t* cr = cairo_create(image);
    gtk_widget_draw(s, cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    std::vector<std::uint32_t> out;
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < h * scale; ++y)
      for (int x = 0; x < w * scale; ++x)
        out.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffff);
    cairo_surface_destroy(image);
    if (width) *width = w * scale;
    return out;
  }

 private:
  static gboolean dropThePointer(GtkWidget*, GdkEvent* event, gpointer self) {
    if (static_cast<PaintedWindow*>(self)->delivering_) return FALSE;
    switch (event->type) {
      case GDK_MOTION_NOTIFY:
      case GDK_BUTTON_PRESS:
      case GDK_2BUTTON_PRESS:
      case GDK_3BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
      case GDK_ENTER_NOTIFY:
      case GDK_LEAVE_NOTIFY:
      case GDK_SCROLL:
      case GDK_TOUCH_BEGIN:
      case GDK_TOUCH_UPDATE:
      case GDK_TOUCH_END:
      case GDK_TOUCH_CANCEL:
      case GDK_TOUCHPAD_SWIPE:
      case GDK_TOUCHPAD_PINCH: return TRUE;
      default: return FALSE;
    }
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* host_ = nullptr;
  std::unique_ptr<render_gtk::Embedder> embedder_;
  guint32 eventTime_ = 1000;
  bool delivering_ = false;
};

}  // namespace ui::testing
