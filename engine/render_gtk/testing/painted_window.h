// A toplevel window whose box hosts a painted embedder, for the painted window's tests under the
// test X server. GTK must be initialised first.
#pragma once

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "engine/render_gtk/embedder.h"

namespace ui::testing {

class PaintedWindow {
 public:
  PaintedWindow(int width, int height) {
    setenv("BALTRUNE_PAINTED", "1", 1);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    host_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), host_);
    embedder_ = std::make_unique<render_gtk::Embedder>(host_);
    unsetenv("BALTRUNE_PAINTED");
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
  // The drawing area the engine paints (a subclass, so matched by kind, not exact type).
  GtkWidget* surface() const {
    GtkWidget* found = nullptr;
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(host_));
    for (GList* c = children; c; c = c->next)
      if (GTK_IS_DRAWING_AREA(c->data)) found = GTK_WIDGET(c->data);
    return found;
  }

 private:
  GtkWidget* window_ = nullptr;
  GtkWidget* host_ = nullptr;
  std::unique_ptr<render_gtk::Embedder> embedder_;
};

}  // namespace ui::testing
