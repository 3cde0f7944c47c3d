/*
 * Shows a widget tree in an off-screen GTK window, saves its picture and counts its colours. While
 * capture runs, it publishes its embedder in a file-level pointer, through which spinFrames draws
 * the frames that are due. That lets pressButton, called from capture's callback, have its effects
 * drawn before it returns.
 */
#include "engine/render_gtk/testing/capture.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/render_gtk/embedder.h"
#include "engine/testing/finders.h"
#include "engine/widgets/buttons.h"

namespace ui::testing {

namespace {
// Set only while capture's embedder lives; when null, spinFrames turns the main loop without
// drawing.
render_gtk::Embedder* current = nullptr;
}  // namespace

std::string shotPath(const std::string& folder, const std::string& file) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset.
  const std::string chosen = dir && *dir ? std::string(dir) : folder;
  std::filesystem::create_directories(chosen);
  return chosen + "/" + file;
}

void spinFrames(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (current && current->binding().hasScheduledFrame()) current->drawFrameNow();
    g_usleep(20'000);
  }
}

Shot capture(Widget root, const std::string& path, Size size,
             const std::function<void(Element& root)>& during) {
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_widget_set_size_request(window, int(size.width), int(size.height));
  GtkWidget* host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), host);
  gtk_widget_show_all(window);
  Shot out;
  {
    render_gtk::Embedder embedder(host);
    current = &embedder;
    embedder.run(std::move(root));
    // 50 rounds of 20 ms give animations at least a second of real time.
    spinFrames(50);
    if (during) {
      during(*embedder.binding().rootElement());
      spinFrames(50);
    }
    GdkPixbuf* pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
    if (pixbuf) {
      gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
      out.width = gdk_pixbuf_get_width(pixbuf);
      out.height = gdk_pixbuf_get_height(pixbuf);
      // Every second pixel of every second row is sampled, and alpha is ignored. Rows may be
      // padded, so a row's start comes from the stride, not from width times channels.
      std::set<guint32> seen;
      const int channels = gdk_pixbuf_get_n_channels(pixbuf);
      const int stride = gdk_pixbuf_get_rowstride(pixbuf);
      const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
      for (int y = 0; y < out.height; y += 2)
        for (int x = 0; x < out.width; x += 2) {
          const guchar* p = px + y * stride + x * channels;
          seen.insert(guint32(p[0]) << 16 | guint32(p[1]) << 8 | p[2]);
        }
      out.colours = seen.size();
      g_object_unref(pixbuf);
    }
    current = nullptr;
  }
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
  return out;
}

bool pressButton(Element& root, const std::string& key) {
  auto buttons =
      findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("Button")));
  if (buttons.empty()) return false;
  // Calls the tap handler directly, with no pointer event, so hit testing plays no part. The cast
  // relies on elements of kind "Button" being render elements that carry ButtonProps.
  static_cast<RenderElement*>(buttons.front())->propsAs<ButtonProps>()->gestures.onTap();
  spinFrames(15);
  return true;
}

}  // namespace ui::testing
