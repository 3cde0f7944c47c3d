// Primitives that show content of their own: images, progress bars, icons and text.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/render_gtk/text_attributes.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/charts.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// The colour at (x, y) of a pixbuf as 0xRRGGBB.
std::uint32_t colourAt(GdkPixbuf* p, int x, int y) {
  // Rows can be padded, so the row step is the rowstride and not width times channels. Taking the
  // channel count from the pixbuf makes this work for pictures with and without alpha.
  const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                     x * gdk_pixbuf_get_n_channels(p);
  // The bytes lie in R, G, B order, so ff 00 00 reads as 0xff0000. An alpha byte, if there is one,
  // is ignored.
  return std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
}

// The picture has a different colour at each edge and in the middle, so the two sampled pixels
// tell scaling and cropping apart where the size alone would not.
TEST_F(RendererTest, ImageBytesAreDecodedFittedAndCutToTheBox) {
  // 40x20: a red band, a green middle, a blue band.
  GdkPixbuf* source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 20);
  // Each pair is a band's left edge and its fill as 0xRRGGBBAA. The bands are 10, 20 and 10 wide,
  // which the loop derives from the middle one starting at 10.
  const std::pair<int, guint32> bands[] = {{0, 0xff0000ff}, {10, 0x00ff00ff}, {30, 0x0000ffff}};
  for (auto [x, colour] : bands) {
    // A sub-pixbuf shares the pixels of its source, so filling it paints straight into source. The
    // unref below drops just the view.
    GdkPixbuf* band = gdk_pixbuf_new_subpixbuf(source, x, 0, x == 10 ? 20 : 10, 20);
    gdk_pixbuf_fill(band, colour);
    g_object_unref(band);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  // PNG is lossless, so the decoded colours can be compared exactly. The first trailing null is
  // the unused error, the second ends the option list.
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(source, &buffer, &size, "png", nullptr, nullptr));
  g_object_unref(source);
  // The bytes are copied into shared storage before the GLib buffer is freed, and the same vector
  // serves every case.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(buffer, buffer + size);
  g_free(buffer);
  struct Case {
    ImageOptions options;
    int width, height;
    std::uint32_t left, right;  // colours at the picture's edges
  };
  // In the 20x20 cover case the scale is 1 and columns 10 to 29 remain, which are all green. For
  // 40x40 the picture doubles to 80x40 and the middle 40 columns are green again. Fit none keeps
  // the unscaled centre, also columns 10 to 29.
  const Case cases[] = {
      {{.width = 20.0}, 20, 10, 0xff0000, 0x0000ff},  // aspect kept
      // Fills the box; the overflow is cut off, the centre stays.
      {{.width = 20.0, .height = 20.0, .fit = BoxFit::cover}, 20, 20, 0x00ff00, 0x00ff00},
      {{.width = 40.0, .height = 40.0, .fit = BoxFit::cover}, 40, 40, 0x00ff00, 0x00ff00},
      {{.width = 20.0, .height = 20.0, .fit = BoxFit::fill}, 20, 20, 0xff0000, 0x0000ff},
      {{.width = 20.0, .height = 10.0, .fit = BoxFit::none}, 20, 10, 0x00ff00, 0x00ff00},
      {{}, 40, 20, 0xff0000, 0x0000ff},  // no box: as decoded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    embedder_->run(ImageMemory(bytes, c.options));
    settle();
    GtkWidget* image = only(GTK_TYPE_IMAGE);
    ASSERT_NE(image, nullptr);
    // The image keeps ownership of this pixbuf, so it is read here and not unreferenced.
    GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(image));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shown), c.width);
    EXPECT_EQ(gdk_pixbuf_get_height(shown), c.height);
    // Samples are taken one pixel in from each side. At half width the outer bands are 5 pixels
    // wide, so x = 1 and x = 18 stay clear of the seams, where scaling may blend colours.
    int mid = gdk_pixbuf_get_height(shown) / 2;
    EXPECT_EQ(colourAt(shown, 1, mid), c.left);
    EXPECT_EQ(colourAt(shown, gdk_pixbuf_get_width(shown) - 2, mid), c.right);
  }
}

// Custom painters draw on the drawing area with the engine's canvas: a lone bar and a
// one-segment pie both cover the middle of their area, and nothing else is painted at a corner.
TEST_F(RendererTest, ChartsPaintOnTheirDrawingArea) {
  const Color red(0xffff0000);
  struct Case {
    const char* name;
    Widget chart;
  };
  // The pie's ring is 40 thick on a diameter of 80, so it closes at the centre and leaves no hole
  // where the middle pixel is read.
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
    embedder_->run(Center(c.chart));
    settleLayout();
    GtkWidget* area = only(GTK_TYPE_DRAWING_AREA);
    ASSERT_NE(area, nullptr);
    int w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 40);
    // A new image surface starts fully transparent, so a corner that still reads 0 was not
    // painted.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Draws the widget synchronously into this context, with no need to wait for a frame of the
    // window.
    gtk_widget_draw(area, cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing until a flush, so this must come before the pixels are read
    // directly.
    cairo_surface_flush(surface);
    auto at = [&](int x, int y) {
      // The stride counts bytes, so the row offset is added to the byte pointer before the cast; x
      // then steps in whole 32-bit pixels.
      return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                              y * cairo_image_surface_get_stride(surface))[x];
    };
    EXPECT_EQ(at(w / 2, h / 2), 0xffff0000u);
    EXPECT_EQ(at(1, 1), 0u);
    // The lambda reads the surface's own memory, so the surface is destroyed after the last check.
    cairo_surface_destroy(surface);
  }
}

TEST_F(RendererTest, AnIndeterminateBarKeepsMovingAndADeterminateOneStays) {
  for (bool indeterminate : {true, false}) {
    SCOPED_TRACE(indeterminate ? "indeterminate" : "at a half");
    embedder_->run(LinearProgressIndicator(
        {.value = indeterminate ? std::nullopt : std::optional<double>(0.5)}));
    settleLayout();
    GtkWidget* bar = only(GTK_TYPE_PROGRESS_BAR);
    ASSERT_NE(bar, nullptr);
    Picture before = pictureOf(window_, bar);
    // Ten rounds let at least 300 ms pass while pending work is handled in between, enough for a
    // pulse to show in the picture.
    for (int i = 0; i < 10; ++i) {
      settle();
      g_usleep(30000);  // the pulse goes by the frame clock's time
    }
    // One comparison serves both cases: the pictures must differ for the moving bar and be equal
    // for the fixed one. The fixed bar also shows that the picture does not change by itself.
    EXPECT_EQ(pictureOf(window_, bar) != before, indeterminate);
  }
}

// The glyphs of a one-line layout, with the family of the font that drew the first run.
struct Shaped {
  std::vector<PangoGlyph> glyphs;
  std::string family;
  // Like the family, taken from the first run; 0 when the line has no runs.
  int weight = 0;
  // Pango's count of characters for which no font had a glyph, those it draws as boxes.
  int unknown = 0;
};

// Reads the result of Pango's own shaping. The layout keeps ownership of the line and its runs,
// and a missing line gives an empty result.
Shaped shape(PangoLayout* layout) {
  Shaped out;
  out.unknown = pango_layout_get_unknown_glyphs_count(layout);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  for (GSList* r = line ? line->runs : nullptr; r; r = r->next) {
    auto* run = static_cast<PangoGlyphItem*>(r->data);
    for (int i = 0; i < run->glyphs->num_glyphs; ++i)
      out.glyphs.push_back(run->glyphs->glyphs[i].glyph);
    // Glyphs are gathered from all runs but the font from the first, so a later run in a fallback
    // font shows up in the glyph list and not in family.
    if (out.family.empty()) {
      // Describes the font really chosen, after any fallback, which may not be the one asked for.
      PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
      // The family string belongs to the description, so it is copied before the description is
      // freed.
      out.family = pango_font_description_get_family(d);
      out.weight = pango_font_description_get_weight(d);
      pango_font_description_free(d);
    }
  }
  return out;
}

TEST_F(RendererTest, IconsDrawGlyphsOfTheirFontNotBoxes) {
  struct Case {
    const char* name;  // the font's own name for the glyph (a ligature); empty: none
    IconData icon;
  };
  const Case cases[] = {
      {"add", Icons::add},
      {"arrow_back", Icons::arrow_back},
      {"check", Icons::check},
      {"close", Icons::close},
      {"delete", Icons::delete_},
      {"edit", Icons::edit},
      {"menu", Icons::menu},
      {"more_vert", Icons::more_vert},
      {"search", Icons::search},
      {"visibility", Icons::visibility},
      {"visibility_off", Icons::visibility_off},
      {"expand_more", Icons::expand_more},
      {"refresh", Icons::refresh},
      {"fingerprint", Icons::fingerprint},
      {"dns", Icons::dns},
      {"terminal", Icons::terminal},
      {"error", Icons::error},
      {"image", Icons::image},
      {"keyboard_arrow_down", Icons::keyboard_arrow_down},
      {"chevron_left", Icons::chevron_left},
      {"chevron_right", Icons::chevron_right},
      {"calendar_today", Icons::calendar_today},
      {"", FontAwesome::google},
      {"", FontAwesome::apple},
  };
  std::vector<Widget> icons;
  for (const auto& c : cases) icons.push_back(Icon(c.icon, {.size = 24}));
  embedder_->run(Wrap({.children = icons}));
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.icon.fontFamily);
    // g_unichar_to_utf8 writes up to six bytes and no terminator; the zeroed array supplies it.
    gchar utf8[8] = {};
    g_unichar_to_utf8(gunichar(c.icon.codePoint), utf8);
    GtkWidget* label = labelWithText(host_, utf8);
    ASSERT_NE(label, nullptr) << "the icon shows a stand-in symbol";
    Shaped drawn = shape(gtk_label_get_layout(GTK_LABEL(label)));
    EXPECT_EQ(drawn.unknown, 0);
    EXPECT_EQ(drawn.family, c.icon.fontFamily);
    ASSERT_EQ(drawn.glyphs.size(), 1u);
    // Rows without a name have had their family and glyph count checked by now and skip the
    // comparison by ligature.
    if (!*c.name) continue;
    // The same glyph as the font gives for the icon's name: the code point is the right one.
    PangoLayout* byName = gtk_widget_create_pango_layout(label, c.name);
    PangoFontDescription* font = pango_font_description_from_string(c.icon.fontFamily.c_str());
    // An absolute size is in Pango units: 24 * 1024 = 24576, matching the icons' size of 24.
    pango_font_description_set_absolute_size(font, 24 * PANGO_SCALE);
    pango_layout_set_font_description(byName, font);
    // The layout took its own copy of the description, so it can be freed before the layout is
    // used.
    pango_font_description_free(font);
    // If the ligature did not form, "add" would shape to three glyphs and could not equal the
    // icon's single one.
    EXPECT_EQ(shape(byName).glyphs, drawn.glyphs);
    g_object_unref(byName);
  }
}

// The app's text fonts ship as WOFF/WOFF2 beside the icon fonts; each weight is a file of its own.
TEST_F(RendererTest, TextDrawsWithTheAppsFontsInEachOfTheirWeights) {
  struct Case {
    std::string family;
    int weight;
    // Doubles as the text drawn and the key to find the label again, so it has to differ between
    // cases, as in "Urbanist 400".
    std::string text() const { return family + " " + std::to_string(weight); }
  };
  std::vector<Case> cases;
  for (const char* family : {"Urbanist", "Plus Jakarta Sans"})
    for (int weight : {400, 500, 600, 700, 800}) cases.push_back({family, weight});
  std::vector<Widget> lines;
  for (const auto& c : cases)
    lines.push_back(
        Text(c.text(),
             {.style = TextStyle{.fontSize = 16, .fontWeight = c.weight, .fontFamily = c.family}}));
  embedder_->run(Column({.children = lines}));
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text());
    GtkWidget* label = labelWithText(host_, c.text());
    ASSERT_NE(label, nullptr);
    Shaped drawn = shape(gtk_label_get_layout(GTK_LABEL(label)));
    EXPECT_EQ(drawn.family, c.family);
    EXPECT_EQ(drawn.weight, c.weight) << "a weight of its own, not one made bolder";
    EXPECT_EQ(drawn.unknown, 0);
  }
}

TEST(PangoTextMeasurerTest, WidthsFollowTheGlyphsAndTheStyle) {
  // This test runs without the fixture, so it initialises GTK itself. gtk_init_check reports a
  // missing display as a failure where gtk_init would end the process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  PangoTextMeasurer m;
  TextStyle regular{.fontSize = 20};
  TextStyle bold{.fontSize = 20, .fontWeight = 700};
  TextStyle spaced{.fontSize = 20, .letterSpacing = 4};
  TextStyle larger{.fontSize = 40};
  struct Case {
    const char* narrowText;
    TextStyle narrowStyle;
    const char* wideText;
    TextStyle wideStyle;
  };
  // Each row varies one thing between its narrow and wide side, so a failing row names the
  // property the measurer ignores.
  const Case cases[] = {
      {"iiiiii", regular, "WWWWWW", regular},  // same length, different glyphs
      {"Total", regular, "Total", bold},
      {"Total", regular, "Total", spaced},
      {"Total", regular, "Total", larger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.narrowText) + " / " + c.wideText);
    EXPECT_LT(m.lineWidth(c.narrowText, c.narrowStyle), m.lineWidth(c.wideText, c.wideStyle));
  }
  EXPECT_EQ(m.lineWidth("", regular), 0);
}

}  // namespace
}  // namespace ui::render_gtk
