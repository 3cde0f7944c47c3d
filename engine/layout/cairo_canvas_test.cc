/*
 * Drawing is checked by painting onto in-memory Cairo images and reading pixels back, with no
 * window. Shape tests look at single pixels chosen well inside or outside a shape, since
 * antialiased edges have no exact value. Painting tests draw the same picture in two ways through
 * paintedOnWhite and demand through differingPixels that no pixel differs. Charts, switches and
 * cards go through a WidgetTester, whose laid out tree is then painted onto an image. The tests
 * own the surfaces and destroy them after the last pixel is read.
 */
#include "engine/layout/cairo_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/layout/frame_layout.h"
#include "engine/layout/painting.h"
#include "engine/layout/render_tree.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/charts.h"
#include "engine/widgets/qr_code.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/toggles.h"

namespace ui {
namespace {

// Flushing finishes pending drawing before the memory is read. The coordinates are not checked, so
// they must lie within the surface.
std::uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<std::uint32_t*>(row)[x];  // premultiplied ARGB
}

// What `draw` paints on white, 300 by 200 pixels at the scale given.
cairo_surface_t* paintedOnWhite(double scale, const std::function<void(cairo_t*)>& draw) {
  // The image keeps its size whatever the scale, so at 1.5 only 200 by 133 units fit. White is
  // painted before scaling, and the caller destroys the surface returned.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

// Counts exact mismatches with no tolerance. The loops run over the size of a, so b must be at
// least as large.
int differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
  int differing = 0;
  for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(a); ++x)
      differing += pixelAt(a, x, y) != pixelAt(b, x, y);
  return differing;
}

// Each case draws on a fresh transparent 40 by 40 image and names one pixel that must be covered
// and one that must stay clear.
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
         // A width of 2 on radius 10 covers distances 9 to 11. The middle of pixel (30, 20) is
         // about 10.5 from the centre, so it lies on the ring.
         c.drawCircle({20, 20}, 10, stroke);
       },
       {30, 20},
       {20, 20}},
      {"line without a width still shows",
       [&](Canvas& c) {
         // A y of 5.5 with the width of 1 that drawLine falls back to covers row 5 exactly, from 5
         // to 6.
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
      {"pie slice turns clockwise from three o'clock",
       [&](Canvas& c) {
         // Both pixels are about 12 from the centre (20, 20), well within the radius of 20; they
         // differ only in lying below or above three o'clock.
         c.drawArc({0, 0, 40, 40}, 0, M_PI / 2, true, fill);
       },
       {28, 28},
       {28, 12}},
      {"negative sweep turns the other way",
       [&](Canvas& c) {
         // Drawn with cairo_arc instead of its negative twin, this would cover the other three
         // quarters, and the two pixels would swap roles.
         c.drawArc({0, 0, 40, 40}, 0, -M_PI / 2, true, fill);
       },
       {28, 12},
       {28, 28}},
      {"stroked arc: its part of the ring only",
       [&](Canvas& c) {
         // Half a turn from nine o'clock passes over the top. The band lies 18 to 22 from the
         // centre, and the middle of row 1 is 18.5 above it; the rest falls off the image.
         c.drawArc({0, 0, 40, 40}, M_PI, M_PI, false,
                   {.color = Color(0xffff0000), .strokeWidth = 4});
       },
       {20, 1},
       {20, 38}},
      {"oval arc follows the oval",
       [&](Canvas& c) {
         // The oval has its centre at (20, 20) with half axes 20 and 10: x 38 is inside its right
         // end, while y 5 is above its top at 10.
         c.drawArc({0, 10, 40, 20}, 0, 2 * M_PI, false, fill);
       },
       {38, 20},
       {20, 5}},
      {"an open path ends flat at its last point",
       [&](Canvas& c) {
         // With a flat end the stroke stops at x 25: column 24 is covered and 27 is clear.
         c.drawPath({{5, 20}, {25, 20}}, false, {.color = Color(0xffff0000), .strokeWidth = 8});
       },
       {24, 20},
       {27, 20}},
      {"a round cap reaches past the last point",
       [&](Canvas& c) {
         // The cap adds half the width, 4, so the stroke reaches x 29: column 27 is now covered
         // and 31 is not.
         c.drawPath({{5, 20}, {25, 20}}, false,
                    {.color = Color(0xffff0000),
                     .strokeWidth = 8,
                     .cap = Canvas::StrokeCap::round});
       },
       {27, 20},
       {31, 20}},
      {"rounded rect leaves its corners",
       [&](Canvas& c) {
         // The corner curves around (12, 12); pixel (0, 0) is about 16 away from there, beyond the
         // radius of 12.
         c.drawRRect({0, 0, 40, 40}, 12, fill);
       },
       {20, 1},
       {0, 0}},
      {"radius past half a side makes a circle",
       [&](Canvas& c) {
         // The radius is cut to 10, a circle around (20, 20). Pixel (11, 11) is about 12 from the
         // centre, so it would be covered only if the corners were squarer.
         c.drawRRect({10, 10, 20, 20}, 100, fill);
       },
       {20, 20},
       {11, 11}},
      {"clip cuts the drawing",
       [&](Canvas& c) {
         c.save();
         c.clipRect({0, 0, 20, 40});
         c.drawRect({0, 0, 40, 40}, fill);
         c.restore();
       },
       {10, 10},
       {30, 10}},
      {"restore ends the clip",
       [&](Canvas& c) {
         c.save();
         c.clipRect({0, 0, 20, 40});
         c.restore();
         // This rect lies wholly outside the earlier clip, so it shows only if restore really
         // ended it.
         c.drawRect({20, 0, 20, 40}, fill);
       },
       {30, 10},
       {10, 10}},
      {"rounded clip cuts the corners",
       [&](Canvas& c) {
         c.save();
         // Radius 20 on a side of 40 makes the clip a circle, which leaves out pixel (1, 1).
         c.clipRRect({0, 0, 40, 40}, 20);
         c.drawRect({0, 0, 40, 40}, fill);
         c.restore();
       },
       {20, 20},
       {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(surface);
    // The canvas outlives the context destroyed below. That works because every case balances its
    // saves, leaving the destructor nothing to restore; a new case must do the same.
    CairoCanvas canvas(cr);
    c.draw(canvas);
    cairo_destroy(cr);
    // Edges are antialiased: mostly covered counts as painted, and only red is painted.
    std::uint32_t p = pixelAt(surface, int(c.painted.dx), int(c.painted.dy));
    EXPECT_GE(p >> 24, 0x80u) << std::hex << p;
    // Green and blue must be zero: antialiasing may lower alpha and red, but it brings in no other
    // colour.
    EXPECT_EQ(p & 0xffff, 0u) << std::hex << p;
    EXPECT_EQ(pixelAt(surface, int(c.untouched.dx), int(c.untouched.dy)), 0u);
    cairo_surface_destroy(surface);
  }
}

// What a painter leaves on the surface it was given: the caller's clip stays, the painter's own
// ends.
TEST(CairoCanvasTest, APainterNeitherUndoesNorKeepsClips) {
  const Canvas::Paint fill{.color = Color(0xffff0000)};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_t* cr = cairo_create(surface);
  // Plays the caller: a save and a clip to the left half, made on the context itself and so not
  // counted by the canvas.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, 20, 40);
  cairo_clip(cr);
  {
    CairoCanvas canvas(cr);
    // Passed on to Cairo, this would pop the caller's save, and the rect below would reach x 30.
    canvas.restore();  // one too many
    canvas.drawRect({0, 0, 40, 40}, fill);
    canvas.save();
    // The clip is left to the destructor at the end of this scope.
    canvas.clipRect({0, 0, 5, 5});  // never restored
  }
  // Pops the caller's own save. Had the canvas left one on the stack, this would pop that instead
  // and the left half clip would still hold.
  cairo_restore(cr);
  {
    CairoCanvas canvas(cr);
    // Spans the full width of the lower half, so pixel (30, 30) turns red only when no clip is
    // left.
    canvas.drawRect({0, 20, 40, 20}, fill);
  }
  cairo_destroy(cr);
  EXPECT_EQ(pixelAt(surface, 10, 10), 0xffff0000u);
  EXPECT_EQ(pixelAt(surface, 30, 10), 0u) << "the caller's clip was undone";
  EXPECT_EQ(pixelAt(surface, 30, 30), 0xffff0000u) << "the painter's clip outlived it";
  cairo_surface_destroy(surface);
}

TEST(CairoCanvasTest, AnImageIsStretchedOverItsRect) {
  // Red, green / blue, half-transparent white.
  CanvasImage image{
      .width = 2, .height = 2, .pixels = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 60);
  cairo_t* cr = cairo_create(surface);
  {
    CairoCanvas canvas(cr);
    // Each image pixel is stretched to 20 by 20, with seams at 30. The samples at 15 and 45 keep
    // away from the seams, where smoothing mixes neighbours.
    canvas.drawImageRect(image, {10, 10, 40, 40});
    // Nine pixels are promised and one is given, so nothing may be drawn. Anything painted would
    // cover the whole surface, including the points expected to be clear.
    canvas.drawImageRect({.width = 3, .height = 3, .pixels = {0xffffffff}},
                         {0, 0, 60, 60});  // short
  }
  cairo_destroy(cr);
  // The half-transparent white 0x80ffffff is stored premultiplied, each channel 255 * 128 / 255 =
  // 128, hence 0x80808080. The last two points lie outside the image's rect, which ends at 50.
  struct Case {
    int x, y;
    std::uint32_t premultiplied;
  } cases[] = {{15, 15, 0xffff0000},
               {45, 15, 0xff00ff00},
               {15, 45, 0xff0000ff},
               {45, 45, 0x80808080},
               {5, 5, 0},
               {55, 30, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(pixelAt(surface, c.x, c.y), c.premultiplied) << c.x << "," << c.y;
  cairo_surface_destroy(surface);
}

// Works in the logical size it is given, so the pixel ratio has to come from the surface's scale.
class LeftHalfRed : public CustomPainter {
 public:
  void paint(Canvas& canvas, Size size) override {
    canvas.drawRect({0, 0, size.width / 2, size.height}, {.color = Color(0xffff0000)});
  }
};

TEST(RenderToPng, APainterIsSavedWithoutAWindowAtItsPixelRatio) {
  LeftHalfRed painter;
  // 30 by 10 at ratio 2 gives 60 by 20 pixels. The red half ends at logical x 15, device x 30, so
  // column 29 is the last red one and 30 the first clear one.
  auto bytes = renderToPng({30, 10}, painter, 2);
  ASSERT_TRUE(bytes);
  // Decoding the bytes again checks both directions at once; PNG is lossless, so the colours can
  // be compared exactly.
  auto image = decodeCanvasImage(*bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 60);
  EXPECT_EQ(image->height, 20);
  auto at = [&](int x, int y) { return image->pixels[std::size_t(y) * image->width + x]; };
  EXPECT_EQ(at(1, 1), 0xffff0000u);
  EXPECT_EQ(at(29, 19), 0xffff0000u);
  EXPECT_EQ(at(30, 0), 0u) << "the background stays transparent";
  EXPECT_EQ(at(59, 19), 0u);

  std::string path = ::testing::TempDir() + "left_half_red.png";
  // Painting the same thing again must give the same bytes, so the file can be compared with the
  // result in memory.
  ASSERT_TRUE(renderToPngFile(path, {30, 10}, painter, 2));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::vector<std::uint8_t> file;
  // The character is kept in an int so that a 0xff byte in the file is not taken for EOF.
  for (int ch; (ch = std::fgetc(f)) != EOF;) file.push_back(std::uint8_t(ch));
  std::fclose(f);
  EXPECT_EQ(file, *bytes);
  // fopen creates the file but not its directories, so a missing directory must come back as
  // false.
  EXPECT_FALSE(renderToPngFile(::testing::TempDir() + "no/such/dir/x.png", {30, 10}, painter));
}

TEST(RenderToPng, NothingIsMadeOfAnEmptyOrAbsurdSize) {
  LeftHalfRed painter;
  // Zero, negative and NaN values fail the check for being positive. 1e9 and infinity pass it and
  // are stopped by the limit on the pixel size, before any conversion to int.
  struct Case {
    Size size;
    double ratio;
  } cases[] = {{{0, 10}, 1},    {{10, -1}, 1},  {{10, 10}, 0},      {{NAN, 10}, 1},
               {{10, 10}, NAN}, {{1e9, 10}, 1}, {{INFINITY, 10}, 1}};
  for (const auto& c : cases)
    EXPECT_FALSE(renderToPng(c.size, painter, c.ratio)) << c.size.width << "x" << c.size.height;
}

TEST(DecodeCanvasImage, BytesThatAreNoImageDecodeToNothing) {
  EXPECT_FALSE(decodeCanvasImage({}));
  // Begins like a PNG signature and then breaks off, so recognising the format is not enough to
  // get an image.
  EXPECT_FALSE(decodeCanvasImage({0x89, 'P', 'N', 'G', 1, 2, 3}));
}

// The painted host draws charts through the engine's own layout: a lone bar and a one-segment pie
// in the middle of the window both cover its centre.
TEST(ChartsPainted, ChartsShowThroughTheEngineLayout) {
  const Color red(0xffff0000);
  struct Case {
    const char* name;
    Widget chart;
  };
  // The pie's ring is 40 thick on a size of 80, as thick as its radius, so no hole is left at the
  // centre where the test looks.
  const Case cases[] = {
      {"bar", BarChart({.labels = {"a"},
                        .series = {{.values = {1}, .color = red}},
                        .width = 160,
                        .height = 80})},
      {"pie",
       DonutChart({.segments = {{"a", 1, red}}, .size = 80, .thickness = 40, .showLegend = false})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The centre of this window is (100, 50), the pixel read below; the image painted onto must
    // have the same size.
    WidgetTester t(TesterOptions{.size = {200, 100}});
    t.pumpWidget(App({.home = Center(c.chart)}));
    t.pump();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(surface);
    // Paints the laid out tree onto the image over a white ground, which the pixel near the corner
    // must still show.
    EngineLayout::of(t.binding())->tree().paint(cr, Colors::white);
    cairo_destroy(cr);
    EXPECT_EQ(pixelAt(surface, 100, 50), 0xffff0000u);
    EXPECT_EQ(pixelAt(surface, 2, 2), 0xffffffffu);
    cairo_surface_destroy(surface);
  }
}

// Modules of whole pixels leave no antialiased grey between neighbours, which readers may take
// for either colour.
TEST(CairoCanvasTest, AQrCodeIsPaintedInItsTwoColoursOnly) {
  auto m = encodeQr("otpauth://totp/Baltrune:ann%40example.com?secret=JBFHX9CSUMMI2IFV");
  ASSERT_TRUE(m);
  QrPainter painter(std::make_shared<const QrMatrix>(*m), Colors::black, Colors::white, 4);
  // 173 is a prime, so no number of modules between 1 and itself divides it evenly: modules of
  // whole pixels have to leave a remainder over. The painter must cover that rest as well.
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
        // A transparent pixel counts as another colour too, so the code must fill the whole
        // square, margins included.
        if (p != 0xff000000u && p != 0xffffffffu) ++other;
      }
    EXPECT_EQ(other, 0) << "side " << side;
    cairo_surface_destroy(surface);
  }
}

// An off switch's track and outline, and a disabled control, follow the theme: in a dark one a
// light track stood out as the brightest thing on the screen.
TEST(CairoCanvasTest, AnOffSwitchIsDrawnInItsThemesColours) {
  // The plain mean of red, green and blue, 0 to 255, with alpha left out. The shifts bind tighter
  // than the masks.
  const auto brightness = [](std::uint32_t argb) {
    return ((argb >> 16 & 0xff) + (argb >> 8 & 0xff) + (argb & 0xff)) / 3;
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const ThemeData theme = dark ? ThemeData::dark() : ThemeData::light();
    WidgetTester t(TesterOptions{.size = {100, 60}});
    // The first switch has a callback; the second has none, which makes it the disabled one. The
    // column puts it below the first.
    t.pumpWidget(App({.theme = theme,
                      .themeMode = dark ? ThemeMode::dark : ThemeMode::light,
                      .home = Align({.alignment = Alignments::topLeft,
                                     .child = Column({.children = {
                                                          Switch({.onChanged = [](bool) {}}),
                                                          Switch({}),
                                                      }})})}));
    t.pump();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 60);
    cairo_t* cr = cairo_create(surface);
    EngineLayout::of(t.binding())->tree().paint(cr, theme.scaffoldBackgroundColor);
    cairo_destroy(cr);
    // x 90 lies beside the switches and gives the ground to compare with. The disabled outline is
    // read 32 rows below the enabled one. Moving or resizing the switches means choosing these
    // points anew.
    const std::uint32_t track = pixelAt(surface, 40, 16), background = pixelAt(surface, 90, 16);
    const std::uint32_t outline = pixelAt(surface, 26, 2), disabledOutline = pixelAt(surface, 26, 34);
    // The comparison turns round with the theme: an outline stands out by being lighter than a
    // dark ground and darker than a light one.
    if (dark) {
      EXPECT_LT(brightness(track), 0x60u) << std::hex << track;
      EXPECT_GT(brightness(disabledOutline), brightness(background)) << std::hex << disabledOutline;
    } else {
      EXPECT_GT(brightness(track), 0xc0u) << std::hex << track;
      EXPECT_LT(brightness(disabledOutline), brightness(background)) << std::hex << disabledOutline;
    }
    // Holds in both themes, as an outline equal to the ground would not be seen.
    EXPECT_NE(outline, background) << std::hex << outline;
    cairo_surface_destroy(surface);
  }
}

// A card's shadow under a see-through card showed through it: a 6 % tint read as grey.
TEST(PaintingTest, AShadowStaysOutsideABoxThatLetsThroughWhatIsUnder) {
  // Black at about a quarter opacity, strong enough that a shadow reaching under the tint would
  // push its channels far out of the tolerance.
  const std::vector<BoxShadow> shadow{{.color = Color(0x40000000), .offset = {0, 1}, .blurRadius = 4}};
  struct Case {
    const char* name;
    std::optional<Color> color;
    // Zero marks the case worked out by formula below. No pixel can really have that value, since
    // the ground is opaque white.
    std::uint32_t inside;  // the box's middle, premultiplied ARGB on white
  } cases[] = {
      {"a tint", Color(0xff2e7d32).withOpacity(0.06), 0},
      {"no colour", std::nullopt, 0xffffffff},
      {"opaque", Color(0xff2e7d32), 0xff2e7d32},
  };
  for (const Case& c : cases) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    painting::paintDecoration(
        cr, {20, 20, 60, 40},
        {.color = c.color, .borderRadius = BorderRadius::circular(12), .boxShadow = shadow});
    // The middle of the box, 60 by 40 from (20, 20), far from its rounded corners and edges.
    const std::uint32_t middle = pixelAt(s, 50, 40);
    if (c.inside) {
      EXPECT_EQ(middle, c.inside) << c.name;
    } else {
      // The tint over white alone: each channel within a step of 255 - 6 % of its distance.
      const auto channel = [&](int shift) { return int((middle >> shift) & 0xff); };
      // Red of the tint is 0x2e, 46, so 255 - 0.06 * 209 is about 242.5. The margin of 1.5 allows
      // for rounding the opacity and the blend.
      EXPECT_NEAR(channel(16), 255 - 0.06 * (255 - 0x2e), 1.5) << c.name;
      EXPECT_NEAR(channel(8), 255 - 0.06 * (255 - 0x7d), 1.5) << c.name;
      EXPECT_NEAR(channel(0), 255 - 0.06 * (255 - 0x32), 1.5) << c.name;
    }
    // The box ends at y 60, and row 62 is just below it: leaving out the shadow altogether would
    // also pass the checks above, but not this one.
    EXPECT_LT(pixelAt(s, 50, 62) & 0xff, 0xffu) << c.name << ": the shadow under the edge stays";
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

// Under an opaque box the shadow layers leave out what the box covers: the pixels must be those
// of the layers filled whole. Drawn atop an opaque ground, which is the same as over it, the
// layers are filled whole.
TEST(PaintingTest, AnOpaqueBoxOverItsShadowPaintsAsIfTheShadowWereWhole) {
  struct Case {
    const char* name;
    Rect box;
    double radius, scale;
    BoxShadow shadow;
  } cases[] = {
      {"a card between pixels", {20.3, 19.6, 140.5, 90.25}, 12, 1,
       {.color = Color(0x33000000), .offset = {0, 0.5}, .blurRadius = 2}},
      {"square, the shadow far below", {20, 20, 120, 80}, 0, 1,
       {.color = Color(0x66000000), .offset = {0, 9}, .blurRadius = 16, .spreadRadius = 2}},
      {"scaled", {10.25, 12.5, 70, 40}, 8, 1.5,
       {.color = Color(0x40000000), .offset = {1, 2}, .blurRadius = 6}},
      {"smaller than its corners", {30, 30, 14, 10}, 12, 1,
       {.color = Color(0x40000000), .offset = {0, 1}, .blurRadius = 4}},
  };
  for (const Case& c : cases) {
    // Index 0 is painted the usual way, index 1 with the operator that makes the layers be filled
    // whole.
    cairo_surface_t* painted[2];
    for (int atop = 0; atop < 2; ++atop)
      painted[atop] = paintedOnWhite(c.scale, [&](cairo_t* cr) {
        if (atop) cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        painting::paintDecoration(cr, c.box,
                                  {.color = Color(0xff2e7d32),
                                   .borderRadius = BorderRadius::circular(c.radius),
                                   .boxShadow = {c.shadow}});
      });
    EXPECT_EQ(differingPixels(painted[0], painted[1]), 0) << c.name;
    const Rect& b = c.box;
    // Reads 1.5 units below the middle of the bottom edge, scaled to pixels: the first case gives
    // (90, 111). Without this check two pictures that both lack a shadow would count as equal.
    EXPECT_NE(pixelAt(painted[0], int((b.left + b.width / 2) * c.scale),
                      int((b.top + b.height + 1.5) * c.scale)),
              0xffffffffu)
        << c.name << ": the shadow shows below the box";
    cairo_surface_destroy(painted[0]);
    cairo_surface_destroy(painted[1]);
  }
}

// A large rounded box is filled in two pieces that meet on pixel edges, a small one at once: the
// pixels must be those of the shape filled at once, opaque or see-through, between pixels or
// scaled.
TEST(PaintingTest, ARoundedBoxFillsAsItsShapeFilledAtOnce) {
  // Opaque colours show up a gap between the pieces; see-through ones also show an overlap, where
  // a pixel filled twice would come out darker. The scaled box reaches about (240, 169), still
  // within the image.
  const struct {
    const char* name;
    Rect box;
    BorderRadius radius;
    double scale;
    Color color;
  } cases[] = {
      {"a card between pixels", {20.3, 19.6, 240.5, 170.25}, BorderRadius::circular(12), 1,
       Color(0xff2e7d32)},
      {"see-through", {10, 10, 280, 180}, BorderRadius::circular(8), 1, Color(0x802e7d32)},
      {"scaled, mixed corners", {10.25, 12.5, 150, 100}, {4, 12, 0, 6}, 1.5, Color(0xcc1565c0)},
      {"small", {20.3, 19.6, 140.5, 90.25}, BorderRadius::circular(12), 1, Color(0xff2e7d32)},
      {"smaller than its corners", {30, 30, 14, 10}, BorderRadius::circular(12), 1,
       Color(0xff2e7d32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* parts = paintedOnWhite(c.scale, [&](cairo_t* cr) {
      painting::paintDecoration(cr, c.box, {.color = c.color, .borderRadius = c.radius});
    });
    // The reference: one path for the whole shape and a single fill, with the same scale and
    // ground.
    cairo_surface_t* atOnce = paintedOnWhite(c.scale, [&](cairo_t* cr) {
      painting::roundedRect(cr, c.box, c.radius);
      painting::setColor(cr, c.color);
      cairo_fill(cr);
    });
    EXPECT_EQ(differingPixels(parts, atOnce), 0);
    cairo_surface_destroy(parts);
    cairo_surface_destroy(atOnce);
  }
}

// A card's content is cut to its rounded corners: whether the content reaches into them or keeps
// clear, the pixels are those of the content drawn under the rounded clip.
TEST(PaintingTest, ACardsContentIsCutToItsCorners) {
  // Where the layout below must put the card: the padding of 10 gives the position and the sized
  // box the 120 by 80. Change one and the others have to follow.
  const Rect card{10, 10, 120, 80};
  const Color ground(0xffeeeeee), red(0xffff0000);
  // A corner of radius 12 cuts the diagonal about 3.5 in from each side, 12 * (1 - 0.707). Content
  // inset by 0 or 2 reaches into the cut, while 4 just clears it and 16 is well clear.
  for (double inset : {0.0, 2.0, 4.0, 16.0}) {
    SCOPED_TRACE(inset);
    WidgetTester t(TesterOptions{.size = {200, 150}});
    // Elevation and margin are zero so that no shadow or gap is added, which the expected picture
    // does not have.
    t.pumpWidget(App({.home = Align(
                          {.alignment = Alignments::topLeft,
                           .child = Padding(
                               {.padding = EdgeInsets::all(10),
                                .child = SizedBox(
                                    {.width = card.width,
                                     .height = card.height,
                                     .child = Card({.color = ground,
                                                    .elevation = 0,
                                                    .margin = EdgeInsets::all(0),
                                                    .child = Padding(
                                                        {.padding = EdgeInsets::all(inset),
                                                         .child = Container({.color = red})})})})})})}));
    cairo_surface_t* painted = paintedOnWhite(1, [&](cairo_t* cr) {
      EngineLayout::of(t.binding())->tree().paint(cr, Colors::white);
    });
    // The order counts: the ground is painted before the clip is set, so its edge is smoothed
    // once, and the content goes under the clip. The clip needs no undoing, as the context ends
    // with the helper.
    cairo_surface_t* expected = paintedOnWhite(1, [&](cairo_t* cr) {
      const BorderRadius radius = BorderRadius::circular(12);
      painting::paintDecoration(cr, card, {.color = ground, .borderRadius = radius});
      painting::clipRounded(cr, card, radius);
      painting::fillRect(cr, {card.left + inset, card.top + inset, card.width - 2 * inset,
                              card.height - 2 * inset},
                         red);
    });
    EXPECT_EQ(differingPixels(painted, expected), 0);
    // The middle of the card, 10 + 60 and 10 + 40, shows the content at every inset; two pictures
    // that both lack it would otherwise agree.
    EXPECT_EQ(pixelAt(painted, 70, 50), 0xffff0000u);
    EXPECT_EQ(pixelAt(painted, 10, 10), 0xffffffffu) << "the corner is cut";
    cairo_surface_destroy(painted);
    cairo_surface_destroy(expected);
  }
}

}  // namespace
}  // namespace ui
