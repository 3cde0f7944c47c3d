// QR codes: the symbol's fixed structure, what the painter puts on a canvas, and texts that
// cannot be encoded.
#include "engine/widgets/qr_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

const char* kUri =
    "otpauth://totp/Baltrune:ann%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Baltrune";

// A finder pattern: a dark 7x7 ring, a light ring inside it, a dark 3x3 core, and a light
// separator row and column on its inner sides.
void expectFinderAt(const QrMatrix& m, int left, int top) {
  for (int y = -1; y <= 7; ++y)
    for (int x = -1; x <= 7; ++x) {
      int mx = left + x, my = top + y;
      if (mx < 0 || my < 0 || mx >= m.size || my >= m.size) continue;
      int ring = std::max(std::abs(x - 3), std::abs(y - 3));
      bool want = ring == 3 || ring <= 1;
      EXPECT_EQ(m.dark(mx, my), want) << "finder at " << left << "," << top << " module " << mx
                                      << "," << my;
    }
}

// The error correction level read back from the symbol's format information (bits 14 and 13 sit
// at (0,8) and (1,8), under the mask 101010000010010).
QrErrorCorrection levelInSymbol(const QrMatrix& m) {
  int bits = ((m.dark(0, 8) ? 1 : 0) ^ 1) << 1 | (m.dark(1, 8) ? 1 : 0);
  switch (bits) {
    case 1:
      return QrErrorCorrection::low;
    case 0:
      return QrErrorCorrection::medium;
    case 3:
      return QrErrorCorrection::quartile;
    default:
      return QrErrorCorrection::high;
  }
}

TEST(QrEncode, SymbolsHaveTheirVersionsSizeFindersTimingAndLevel) {
  struct Case {
    std::string text;
    QrErrorCorrection level;
    int version;  // 0: whichever the encoder picks
  };
  const Case cases[] = {
      {"HELLO WORLD", QrErrorCorrection::medium, 1},
      {"HELLO WORLD", QrErrorCorrection::high, 2},
      {"01234567", QrErrorCorrection::low, 1},
      {kUri, QrErrorCorrection::low, 0},
      {kUri, QrErrorCorrection::quartile, 0},
      {std::string(2953, 'a'), QrErrorCorrection::low, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto m = encodeQr(c.text, c.level);
    ASSERT_TRUE(m);
    if (c.version) EXPECT_EQ(m->version, c.version);
    ASSERT_EQ(m->size, 17 + 4 * m->version);
    ASSERT_EQ(m->modules.size(), std::size_t(m->size * m->size));
    expectFinderAt(*m, 0, 0);
    expectFinderAt(*m, m->size - 7, 0);
    expectFinderAt(*m, 0, m->size - 7);
    for (int i = 8; i < m->size - 8; ++i) {
      EXPECT_EQ(m->dark(i, 6), i % 2 == 0) << "timing row at " << i;
      EXPECT_EQ(m->dark(6, i), i % 2 == 0) << "timing column at " << i;
    }
    EXPECT_TRUE(m->dark(8, 4 * m->version + 9)) << "the always-dark module";
    EXPECT_EQ(levelInSymbol(*m), c.level);
  }
}

TEST(QrEncode, TextsThatCannotBeEncodedGiveNothing) {
  struct Case {
    const char* what;
    std::string text;
    QrErrorCorrection level;
  };
  const Case cases[] = {
      {"empty", "", QrErrorCorrection::medium},
      {"one byte over the largest symbol at low", std::string(2954, 'a'), QrErrorCorrection::low},
      {"over the largest symbol at high", std::string(1274, 'a'), QrErrorCorrection::high},
      {"past any symbol's capacity", std::string(100000, '7'), QrErrorCorrection::low},
  };
  for (const auto& c : cases) EXPECT_FALSE(encodeQr(c.text, c.level)) << c.what;
}

TEST(QrEncode, BytesAfterANulAreEncodedNotDropped) {
  auto cut = encodeQr(std::string("ab"));
  auto whole = encodeQr(std::string("ab\0cd", 5));
  ASSERT_TRUE(cut && whole);
  EXPECT_NE(*cut, *whole);
}

// What a recorded paint shows at a point: the colour of the last rectangle that covers it.
struct Painted {
  struct Box {
    Rect rect;
    std::string colour;
  };
  std::vector<Box> boxes;

  explicit Painted(const std::vector<std::string>& ops) {
    for (const auto& op : ops) {
      Box b;
      char colour[16] = {};
      EXPECT_EQ(std::sscanf(op.c_str(), "rect %lf,%lf %lfx%lf %15s", &b.rect.left, &b.rect.top,
                            &b.rect.width, &b.rect.height, colour),
                5)
          << op;
      b.colour = colour;
      boxes.push_back(b);
    }
  }
  std::string at(Offset p) const {
    std::string c = "none";
    for (const auto& b : boxes)
      if (b.rect.contains(p)) c = b.colour;
    return c;
  }
  // The extent of the rectangles of one colour.
  Rect extentOf(const std::string& colour) const {
    double l = 1e9, t = 1e9, r = -1e9, btm = -1e9;
    for (const auto& b : boxes) {
      if (b.colour != colour) continue;
      l = std::min(l, b.rect.left), t = std::min(t, b.rect.top);
      r = std::max(r, b.rect.left + b.rect.width), btm = std::max(btm, b.rect.top + b.rect.height);
    }
    return {l, t, r - l, btm - t};
  }
};

TEST(QrCodeView, PaintsEachModuleDarkOrLightInsideItsQuietZone) {
  struct Case {
    double side;
    int quietZone;
    Size canvas;  // what the renderer hands the painter
    bool wholePixels;
  };
  const Case cases[] = {
      {200, 4, {200, 200}, true},
      {200, 0, {200, 200}, true},
      {160, 2, {300, 160}, true},  // a wider canvas: the code stays square, centred
      {20, 1, {20, 20}, false},    // smaller than one pixel a module
  };
  const Color fg{0xff102030}, bg{0xfff0f0e0};
  auto m = encodeQr(kUri);
  ASSERT_TRUE(m);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "side " << c.side << " quiet " << c.quietZone);
    WidgetTester t;
    t.pumpWidget(CenteredInApp(QrCodeView(
        kUri,
        {.size = c.side, .foregroundColor = fg, .backgroundColor = bg, .quietZone = c.quietZone})));
    const auto& p = t.props<CustomPaintProps>(find::byKind("CustomPaint"));
    EXPECT_EQ(p.size, (Size{c.side, c.side}));
    RecordingCanvas canvas;
    p.painter->paint(canvas, c.canvas);
    Painted painted(canvas.ops);

    Rect square = painted.extentOf(bg.hex());
    EXPECT_EQ(square.width, c.side);
    EXPECT_EQ(square.height, c.side);
    EXPECT_DOUBLE_EQ(square.left, (c.canvas.width - c.side) / 2);
    // The finders put dark modules on the symbol's first and last rows and columns.
    Rect symbol = painted.extentOf(fg.hex());
    ASSERT_NEAR(symbol.width, symbol.height, 1e-9);
    double module = symbol.width / m->size;
    if (c.wholePixels) {
      EXPECT_EQ(module, std::floor(module));
      EXPECT_EQ(symbol.left, std::floor(symbol.left));
      EXPECT_EQ(symbol.top, std::floor(symbol.top));
    }
    double q = c.quietZone * module - 1e-3;  // the recorder keeps six digits
    EXPECT_GE(symbol.left - square.left, q);
    EXPECT_GE(symbol.top - square.top, q);
    EXPECT_GE(square.left + square.width - (symbol.left + symbol.width), q);
    EXPECT_GE(square.top + square.height - (symbol.top + symbol.height), q);

    int wrong = 0;
    for (int y = 0; y < m->size; ++y)
      for (int x = 0; x < m->size; ++x) {
        Offset centre{symbol.left + (x + 0.5) * module, symbol.top + (y + 0.5) * module};
        if (painted.at(centre) != (m->dark(x, y) ? fg.hex() : bg.hex())) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(QrCodeView, ThemeColoursPutDarkModulesOnLightInBothBrightnesses) {
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    WidgetTester t;
    t.pumpWidget(CenteredInApp(QrCodeView("HELLO WORLD"), mode));
    const ColorScheme scheme = mode == ThemeMode::light ? ThemeData::light().colorScheme
                                                        : ThemeData::dark().colorScheme;
    RecordingCanvas canvas;
    t.props<CustomPaintProps>(find::byKind("CustomPaint")).painter->paint(canvas, {200, 200});
    Painted painted(canvas.ops);
    ASSERT_FALSE(painted.boxes.empty());
    const Color background = mode == ThemeMode::light ? scheme.surface : scheme.onSurface;
    const Color foreground = mode == ThemeMode::light ? scheme.onSurface : scheme.surface;
    EXPECT_EQ(painted.boxes.front().colour, background.hex());
    EXPECT_EQ(painted.boxes.back().colour, foreground.hex());
  }
}

TEST(QrCodeView, DataThatCannotBeEncodedShowsAPlaceholderUntilItCan) {
  std::string tooLong(3000, 'a');
  WidgetTester t;
  t.pumpWidget(CenteredInApp(QrCodeView(tooLong, {.size = 120})));
  EXPECT_FALSE(t.exists(find::byKind("CustomPaint")));
  EXPECT_TRUE(t.exists(find::icon(Icons::error.codePoint)));

  t.pumpWidget(CenteredInApp(QrCodeView(
      tooLong, {.size = 120, .errorBuilder = [](BuildContext&) { return Text("No code"); }})));
  EXPECT_TRUE(t.exists(find::text("No code")));

  // The same view given data that fits shows the code.
  t.pumpWidget(CenteredInApp(QrCodeView(kUri, {.size = 120})));
  EXPECT_TRUE(t.exists(find::byKind("CustomPaint")));
  EXPECT_FALSE(t.exists(find::icon(Icons::error.codePoint)));
  // And a higher level on the same data makes a new symbol, not the cached one.
  auto before = t.props<CustomPaintProps>(find::byKind("CustomPaint")).painter;
  t.pumpWidget(
      CenteredInApp(QrCodeView(kUri, {.size = 120, .errorCorrection = QrErrorCorrection::high})));
  auto after = t.props<CustomPaintProps>(find::byKind("CustomPaint")).painter;
  EXPECT_TRUE(after->shouldRepaint(*before));
}

}  // namespace
}  // namespace ui
