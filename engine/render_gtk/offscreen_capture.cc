/*
 * Mounts a widget tree in an off-screen GTK window, lets events and frames run on the real clock,
 * then reads the window back, writes a PNG and counts sampled colours. The optional callback gets
 * a second run of frames after it, so what it opens is drawn before the read.
 */
#include "engine/render_gtk/offscreen_capture.h"

#include <gtk/gtk.h>

#include <set>

#include "engine/render_gtk/embedder.h"

namespace ui::render_gtk {

OffscreenShot captureOffscreen(Widget root, Size size, const std::string& path,
                               const std::function<void()>& during) {
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_widget_set_size_request(window, int(size.width), int(size.height));
  GtkWidget* host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), host);
  gtk_widget_show_all(window);
  OffscreenShot out;
  {
    // Lives in an inner block so that it is gone before the window holding its host is destroyed.
    Embedder embedder(host);
    embedder.run(std::move(root));
    // Each round drains pending events, draws a due frame and sleeps 20 ms, so 50 rounds take at
    // least a second.
    auto spin = [&](int rounds) {
      for (int i = 0; i < rounds; ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (embedder.binding().hasScheduledFrame()) embedder.drawFrameNow();
        g_usleep(20'000);
      }
    };
    spin(50);
    if (during) {
      during();
      spin(50);
    }
    if (GdkPixbuf* pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window))) {
      gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
      out.width = gdk_pixbuf_get_width(pixbuf);
      out.height = gdk_pixbuf_get_height(pixbuf);
      std::set<guint32> seen;
      const int channels = gdk_pixbuf_get_n_channels(pixbuf);
      const int stride = gdk_pixbuf_get_rowstride(pixbuf);
      const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
      for (int y = 0; y < out.height; y += 2)
        for (int x = 0; x < out.width; x += 2) {
          // Rows start stride bytes apart, which can be more than width times channels.
          const guchar* p = px + y * stride + x * channels;
          seen.insert(guint32(p[0]) << 16 | guint32(p[1]) << 8 | p[2]);
        }
      out.colours = seen.size();
      g_object_unref(pixbuf);
    }
  }
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
  return out;
}

}  // namespace ui::render_gtk
