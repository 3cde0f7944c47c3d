// The component gallery drawn by the GTK renderer under the test X server, captured as PNG files
// in the build folder.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/widgets/gallery/gallery_screen.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/embedder.h"

namespace app {
namespace {

// The zeros double as the sign of failure: when no picture could be taken, width stays 0, and the
// test checks that first.
struct Capture {
  int width = 0, height = 0;
  std::set<guint32> colours;
  double inkShare = 0;    // share of pixels unlike the top-left one
  double background = 0;  // luminance (0 black to 1 white) of the most common colour
};

// The weights add up to 1, so 0xffffff gives 1, 0x000000 gives 0 and pure red 0xff0000 gives
// 0.2126. The shift binds tighter than the mask, so each channel is moved down before it is cut to
// eight bits.
double luminance(guint32 rgb) {
  return (0.2126 * (rgb >> 16 & 0xff) + 0.7152 * (rgb >> 8 & 0xff) + 0.0722 * (rgb & 0xff)) / 255;
}

Capture capture(ui::Brightness brightness, const std::string& path) {
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 900);
  GtkWidget* host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), host);
  gtk_widget_show_all(window);
  Capture out;
  {
    // The inner block ends the embedder before the window is destroyed, because the embedder works
    // on a box that the window owns.
    ui::render_gtk::Embedder embedder(host);
    embedder.run(foundationGallery(brightness));
    // Drawing a frame can queue events and events can schedule a frame, so the two take turns. The
    // fixed number of rounds keeps an endless animation from hanging the test.
    for (int i = 0; i < 20; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      if (embedder.binding().hasScheduledFrame()) embedder.drawFrameNow();
    }
    // The caller owns this pixbuf, hence the unref below; null leaves the capture empty.
    GdkPixbuf* pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
    if (pixbuf) {
      gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
      out.width = gdk_pixbuf_get_width(pixbuf);
      out.height = gdk_pixbuf_get_height(pixbuf);
      int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
      const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
      auto at = [&](int x, int y) {
        // Rows may be padded, so a row is found by the stride and not by width times channels. An
        // alpha byte, if present, is ignored.
        const guchar* p = px + y * stride + x * channels;
        return guint32(p[0]) << 16 | guint32(p[1]) << 8 | p[2];
      };
      // The corner pixel serves only the ink share; the reported background is the most common
      // colour, counted separately.
      guint32 background = at(0, 0);
      long differing = 0;
      std::map<guint32, long> counts;
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
          guint32 c = at(x, y);
          out.colours.insert(c);
          ++counts[c];
          if (c != background) ++differing;
        }
      // For 480 by 900, which is 432000 pixels, the 0.02 the test asks for means more than 8640
      // pixels unlike the corner.
      out.inkShare = double(differing) / (double(out.width) * out.height);
      auto common =
          std::max_element(counts.begin(), counts.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; });
      out.background = luminance(common->first);
      g_object_unref(pixbuf);
    }
  }
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
  return out;
}

TEST(FoundationGalleryGuiTest, LightAndDarkCapturesShowTheComponents) {
  // Assets and fonts as the app finds them when run from the source tree.
  ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  struct Case {
    ui::Brightness brightness;
    const char* file;
  };
  for (const auto& c : std::vector<Case>{{ui::Brightness::light, "gallery-light.png"},
                                         {ui::Brightness::dark, "gallery-dark.png"}}) {
    // Each brightness has its own file name, so the second capture does not overwrite the first.
    std::string path = base::testing::buildPath(GALLERY_OUTPUT_DIR) + "/" + c.file;
    auto shot = capture(c.brightness, path);
    SCOPED_TRACE(path);
    ASSERT_GT(shot.width, 0) << "nothing captured";
    EXPECT_GT(shot.colours.size(), 8u) << "a blank or flat capture";
    EXPECT_GT(shot.inkShare, 0.02) << "almost everything is background";
    if (c.brightness == ui::Brightness::dark)
      EXPECT_LT(shot.background, 0.2) << "the dark gallery stands on a light background";
    else
      EXPECT_GT(shot.background, 0.8) << "the light gallery stands on a dark background";
  }
}

}  // namespace
}  // namespace app
