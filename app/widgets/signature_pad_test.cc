// The signature pad headless: what strokes count as a drawing, the exported image and its size,
// Clear; the preview of stored signatures, good and bad.
#include "app/widgets/signature_pad.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/binding.h"
#include "engine/layout/cairo_canvas.h"
#include "engine/render_html/test_page.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  gchar* b = g_base64_encode(bytes.data(), bytes.size());
  std::string out(b);
  g_free(b);
  return out;
}

class SignaturePadTest : public ::testing::Test {
 protected:
  // Aligning to the top left lets the SizedBox keep its own width, so the pad is as wide as asked
  // and the export size can be predicted.
  void open(WidgetTester& t, double width = 300, ThemeMode mode = ThemeMode::light) {
    t.pumpWidget(App(
        {.themeMode = mode,
         .home = Scaffold(
             {.body = Align({.alignment = Alignments::topLeft,
                             .child = SizedBox(
                                 {.width = width, .child = signaturePad({.key = padKey_})})})})}));
  }
  // Valid only after open has pumped the pad, because the key has no state before that.
  SignaturePadState& pad() { return *padKey_.currentState(); }
  Rect area(WidgetTester& t) { return *laidOutRect(t.findOne(find::byKind("CustomPaint"))); }
  // A stroke through window points relative to the drawing area's top left.
  void stroke(WidgetTester& t, const std::vector<Offset>& points) {
    // Measured before each stroke, so the points hold wherever the pad lies in the window.
    const Rect r = area(t);
    const auto at = [&](Offset p) { return Offset{r.left + p.dx, r.top + p.dy}; };
    const auto target = find::byKey(ValueKey("signature-pad-area"));
    // The first point is the press and the others are moves; the release repeats the last point
    // and adds none. A list of one point is therefore a plain tap. The list must not be empty.
    t.sendPointer(target, {.type = PointerEventType::down, .position = at(points.front())});
    for (std::size_t i = 1; i < points.size(); ++i)
      t.sendPointer(target, {.type = PointerEventType::move, .position = at(points[i])});
    t.sendPointer(target, {.type = PointerEventType::up, .position = at(points.back())});
  }
  std::optional<std::string> exported() {
    auto f = pad().toPngDataUrl();
    // The pad finishes its image before returning, so get needs no event loop.
    EXPECT_TRUE(f.isReady());
    return f.get();
  }
  bool clearEnabled(WidgetTester& t) {
    return t.props<ButtonProps>(find::byKey(ValueKey("signature-pad-clear"))).enabled;
  }

  GlobalKey<SignaturePadState> padKey_;
};

// The state, the hint, the Clear button and the export each depend on whether something is drawn,
// and must agree in every case.
TEST_F(SignaturePadTest, OnlyStrokesOfTwoPointsOrMoreCountAsADrawing) {
  struct Case {
    const char* what;
    std::vector<std::vector<Offset>> strokes;
    bool drawn;
  };
  // The two taps have two points in all, but in separate strokes, so they still make no drawing.
  // The last case shows that a real drag counts even after taps.
  const Case cases[] = {
      {"nothing", {}, false},
      {"one tap", {{{40, 40}}}, false},
      {"two taps", {{{40, 40}}, {{80, 60}}}, false},
      {"two taps and a drag of two points", {{{40, 40}}, {{80, 60}}, {{20, 100}, {200, 30}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetTester t;
    open(t);
    for (const auto& s : c.strokes) stroke(t, s);
    EXPECT_EQ(pad().hasDrawing(), c.drawn);
    EXPECT_EQ(t.exists(find::text("Sign here")), !c.drawn);
    EXPECT_EQ(clearEnabled(t), c.drawn);
    EXPECT_EQ(exported().has_value(), c.drawn);
  }
}

TEST_F(SignaturePadTest, TheImageIsTwiceThePadsSizeAndShowsTheStrokeOnWhite) {
  WidgetTester t;
  open(t, 300);
  // The last point, x 280, falls at 560 in the image. Half the line width of 2.5, doubled, adds
  // 2.5, so the round cap ends at 562.5 and touches column 562, which is checked below.
  stroke(t, {{20, 70}, {150, 70}, {280, 70}});
  const auto url = exported();
  ASSERT_TRUE(url);
  const std::string prefix = "data:image/png;base64,";
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  ASSERT_EQ(url->rfind(prefix, 0), 0u);
  auto bytes = decodeSignatureImage(*url);
  ASSERT_TRUE(bytes);
  auto image = decodeCanvasImage(*bytes);
  ASSERT_TRUE(image);
  // The width of 300 and the default height of 140, each times the pixel ratio of 2.
  EXPECT_EQ(image->width, 600);
  EXPECT_EQ(image->height, 280);
  // Pixels lie row by row: (300, 140) in an image 600 wide is index 140 * 600 + 300 = 84300.
  const auto pixel = [&](int x, int y) { return image->pixels[y * image->width + x]; };
  // On the line (y 70 → 140 in image pixels), and well away from it.
  EXPECT_EQ(pixel(300, 140) & 0x00ffffff, 0x000000u);
  // All four bytes are compared here, so the ground must be opaque as well as white. The check on
  // the line masks the top byte out.
  EXPECT_EQ(pixel(300, 40), 0xffffffffu);
  // The round cap reaches past the last point.
  EXPECT_NE(pixel(562, 140), 0xffffffffu);
  // Kept for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  std::ofstream(folder + "/signature-pad-export.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
}

TEST_F(SignaturePadTest, TapsLeaveNoMarkBesideADrag) {
  WidgetTester t;
  open(t, 300);
  stroke(t, {{40, 40}});
  stroke(t, {{80, 60}});
  // The drag passes well below both taps: at x 40 its y is about 92 and at x 80 about 77, against
  // 40 and 60. A mark at a tap could not come from this line.
  stroke(t, {{20, 100}, {200, 30}});
  const auto url = exported();
  ASSERT_TRUE(url);
  auto image = decodeCanvasImage(*decodeSignatureImage(*url));
  ASSERT_TRUE(image);
  const auto pixel = [&](int x, int y) { return image->pixels[y * image->width + x]; };
  // Image pixels are twice the pad's points.
  EXPECT_EQ(pixel(80, 80), 0xffffffffu);
  // The second tap, (80, 60), doubled.
  EXPECT_EQ(pixel(160, 120), 0xffffffffu);
  // The middle of (20, 100) and (200, 30) is (110, 65), which doubles to (220, 130).
  EXPECT_NE(pixel(220, 130), 0xffffffffu);  // halfway along the drag
}

TEST_F(SignaturePadTest, ClearEmptiesThePad) {
  WidgetTester t;
  open(t);
  stroke(t, {{20, 20}, {60, 90}});
  ASSERT_TRUE(pad().hasDrawing());
  t.tap(find::byKey(ValueKey("signature-pad-clear")));
  EXPECT_FALSE(pad().hasDrawing());
  // Stronger than hasDrawing, which would also be false if single points were left behind.
  EXPECT_TRUE(pad().strokes().empty());
  EXPECT_TRUE(t.exists(find::text("Sign here")));
  EXPECT_FALSE(exported());
}

// The drawing area is white in either theme: its hint must read on white in both.
TEST_F(SignaturePadTest, TheHintReadsOnTheWhiteAreaInEitherTheme) {
  // WCAG's relative luminance of a colour laid over white.
  const auto luminance = [](Color c) {
    // Mixes the channel with white by its opacity, then undoes the sRGB curve. Black at opacity
    // 0.6 gives 0.4 here, and about 0.13 once linear.
    const auto channel = [&](int v) {
      const double over = (c.opacity() * v + (1 - c.opacity()) * 255) / 255;
      return over <= 0.03928 ? over / 12.92 : std::pow((over + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
  };
  // The dark theme is the telling case: its own text colour is light and would fade on the white
  // area.
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
    WidgetTester t;
    open(t, 300, mode);
    const Color hint = t.props<RawTextProps>(find::text("Sign here")).style.color.value();
    // The 1 is the luminance of white, the lighter of the two. For black at opacity 0.6 the ratio
    // is about 5.7, above the limit of 3.
    const double contrast = (1 + 0.05) / (luminance(hint) + 0.05);
    EXPECT_GE(contrast, 3.0) << hint.hex();
  }
}

// In a browser the pad is a surface whose strokes the page sends back, points local to it.
TEST(SignaturePadInABrowser, StrokesFromThePageDrawTheSignatureAndItsImage) {
  base::FakeClock clock;
  GlobalKey<SignaturePadState> pad;
  html::TestPage page(App({.home = Scaffold({.body = signaturePad({.key = pad})})}), {.width = 390});
  EXPECT_NE(page.body.find("data-p"), std::string::npos) << "the page captures strokes on it";
  EXPECT_NE(page.body.find("<svg"), std::string::npos);
  EXPECT_FALSE(pad.currentState()->hasDrawing());
  // One stroke, given as a flat list of x and y in turn: six numbers make three points.
  page.send({{"t", "strokes"},
             {"n", page.node(ValueKey("signature-pad-area"))},
             {"strokes", {{10, 20, 60, 40, 120, 30}}}});
  ASSERT_TRUE(pad.currentState()->hasDrawing());
  // The points must arrive unchanged, with no window offset taken off, because the page already
  // sends them local to the area.
  EXPECT_EQ(pad.currentState()->strokes().front(),
            (SignaturePadState::Stroke{{10, 20}, {60, 40}, {120, 30}}));
  EXPECT_NE(page.takeHtml().find("<path d=\"M10 20L60 40L120 30\""), std::string::npos)
      << "the stroke is drawn back into the page";
  // The export needs a size. Where the engine has no laid-out rectangle, drawingSize uses the
  // width the LayoutBuilder saw and the height prop.
  auto png = pad.currentState()->toPngDataUrl();
  ASSERT_TRUE(png.isReady() && png.get());
  EXPECT_EQ(png.get()->rfind("data:image/png;base64,", 0), 0u);
}

TEST(SignatureImagePreview, ShowsAStoredImageAndNothingForText) {
  const std::string png = base64(ui::testing::onePixelPng());
  struct Case {
    const char* what;
    std::string text;
    bool shown;
  };
  // The bad texts stop at different checks. The one with percent signs is 16 characters long, so
  // it passes the length test and fails on its characters; the next is well-formed Base64 and is
  // refused only as an image; the empty one fails at once.
  const Case cases[] = {
      {"a data URL", "data:image/png;base64," + png, true},
      {"bare Base64", png, true},
      {"not Base64", "data:image/png;base64,%%%not base64%%%", false},
      {"Base64 of no image", "data:image/png;base64,aGVsbG8gd29ybGQ=", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetTester t;
    // The column gives the preview a neighbour, so the space it takes can be read from where the
    // text below starts.
    t.pumpWidget(App(
        {.home = Scaffold(
             {.body = Column({.key = ValueKey("column"),
                              .children = {SignatureImagePreview({.dataUrl = c.text, .height = 72}),
                                           Text("below")}})})}));
    EXPECT_EQ(t.exists(find::byKind("Image")), c.shown);
    // The line below sits right under the box, or at the top when nothing is shown.
    const Rect below = *laidOutRect(t.findOne(find::text("below")));
    const Rect top = *laidOutRect(t.findOne(find::byKey(ValueKey("column"))));
    EXPECT_DOUBLE_EQ(below.top - top.top, c.shown ? 72.0 : 0.0);
    if (c.shown) {
      const Rect box = *laidOutRect(t.findOne(find::byKind("Container")));
      // The preview asks for an infinite width, which must come out as the full width of the
      // column.
      EXPECT_DOUBLE_EQ(box.width, top.width);
    }
  }
}

}  // namespace
}  // namespace app
