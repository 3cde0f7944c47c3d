#include "engine/layout/cairo_canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/widgets/qr_code.h"

namespace ui {
namespace {

std::uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<std::uint32_t*>(row)[x];  // premultiplied ARGB
}

TEST(CairoCanvasTest, ShapesLandWhereTheyAreDrawn) {
  const Canvas::Paint fill{.color = Color(0xffff0000)};
  const Canvas::Paint stroke{.color = Color(0xffff0000), .strokeWidth = 2};
  const Canvas::Paint hairline{.color = Color(0xffff0000), .strokeWidth = 0};
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
    Offset painted, untouched;
  };
  const Case cases[] = {
      {"filled rect",
       [&](Canvas& c) {
         c.drawRect({10, 10, 10, 10}, fill);
       },
       {15, 15},
       {5, 5}},
      {"stroked circle: ring only",
       [&](Canvas& c) {
         c.drawCircle({20, 20}, 10, stroke);
       },
       {30, 20},
       {20, 20}},
      {"line without a width still shows",
       [&](Canvas& c) {
         c.drawLine({0, 5.5}, {40, 5.5}, hairline);
       },
       {20, 5},
       {20, 20}},
      {"closed path is filled",
       [&](Canvas& c) {
         c.drawPath({{0, 0}, {40, 0}, {0, 40}}, true, fill);
       },
       {5, 5},
       {35, 35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(surface);
    CairoCanvas canvas(cr);
    c.draw(canvas);
    cairo_destroy(cr);
    // Edges are antialiased: mostly covered counts as painted, and only red is painted.
    std::uint32_t p = pixelAt(surface, int(c.painted.dx), int(c.painted.dy));
    EXPECT_GE(p >> 24, 0x80u) << std::hex << p;
    EXPECT_EQ(p & 0xffff, 0u) << std::hex << p;
    EXPECT_EQ(pixelAt(surface, int(c.untouched.dx), int(c.untouched.dy)), 0u);
    cairo_surface_destroy(surface);
  }
}

// Modules of whole pixels leave no antialiased grey between neighbours, which readers may take
// for either colour.
TEST(CairoCanvasTest, AQrCodeIsPaintedInItsTwoColoursOnly) {
  auto m = encodeQr("otpauth://totp/Baltrune:ann%40example.com?secret=JBSWY3DPEHPK3PXP");
  ASSERT_TRUE(m);
  QrPainter painter(std::make_shared<const QrMatrix>(*m), Colors::black, Colors::white, 4);
  for (int side : {200, 173}) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    CairoCanvas canvas(cr);
    painter.paint(canvas, {double(side), double(side)});
    cairo_destroy(cr);
    int other = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        std::uint32_t p = pixelAt(surface, x, y);
        if (p != 0xff000000u && p != 0xffffffffu) ++other;
      }
    EXPECT_EQ(other, 0) << "side " << side;
    cairo_surface_destroy(surface);
  }
}

}  // namespace
}  // namespace ui
