// The painted window on a display of scale 2 (GDK_SCALE, read when GTK opens the display): the
// tree is told the scale, keeps laying out in logical pixels, and text is drawn at the device's
// resolution rather than enlarged from a picture at scale 1.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/render_gtk/embedder.h"
#include "engine/render_gtk/testing/painted_window.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

struct Ink {
  long inked = 0;  // pixels touched by the glyphs
  long solid = 0;  // of them, fully dark: the rest are the anti-aliased edge
};

// What the surface draws at a device scale, as GTK draws it on a window of that scale.
Ink inkOf(ui::testing::PaintedWindow& w, int scale) {
  Ink ink;
  for (std::uint32_t p : w.drawn(scale)) {
    double l = 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
    if (l < 240) ++ink.inked;
    if (l < 60) ++ink.solid;
  }
  return ink;
}

TEST(PaintedHiDpiTest, TheScaleReachesTheTreeAndTextIsDrawnAtTheDevicesResolution) {
  setenv("GDK_SCALE", "2", 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  std::optional<ui::testing::PaintedWindow> w;
  w.emplace(400, 300);
  w->embedder().run(
      Align({.alignment = Alignments::topLeft,
             .child = Text("Crisp at twice the pixels",
                           {.style = TextStyle{.color = Colors::black, .fontSize = 14}})}));
  for (int i = 0; i < 20 && gtk_widget_get_allocated_width(w->surface()) < 100; ++i) w->settle();
  w->settle();
  ASSERT_EQ(gtk_widget_get_scale_factor(w->surface()), 2);
  EXPECT_EQ(w->embedder().binding().metrics().devicePixelRatio, 2);
  EXPECT_EQ(w->embedder().binding().metrics().size, (Size{400, 300})) << "in logical pixels";

  const Ink once = inkOf(*w, 1), twice = inkOf(*w, 2);
  ASSERT_GT(once.inked, 200);
  // Four device pixels per logical one...
  EXPECT_GT(twice.inked, once.inked * 2.5);
  EXPECT_LT(twice.inked, once.inked * 5.5);
  // ...and sharper edges: a picture enlarged from scale 1 would keep the same share of grey.
  EXPECT_GT(double(twice.solid) / twice.inked, 1.2 * double(once.solid) / once.inked);
  w.reset();
}

}  // namespace
}  // namespace ui::render_gtk
