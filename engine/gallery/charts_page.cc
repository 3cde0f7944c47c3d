// The gallery's page of charts and canvas drawing: bars, grouped bars, a line with a gap, donut
// and pie, the empty state, and the canvas's shapes, clips and images saved to a PNG off screen.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/layout/cairo_canvas.h"
#include "engine/widgets/charts.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

// A four-colour gradient as pixels, to show an image drawn on the canvas.
CanvasImage gradient() {
  CanvasImage image{.width = 16, .height = 16};
  // Row by row, so the pixel at x, y is at index y * 16 + x, and the 256 entries match width times
  // height. Red grows with x, green with y, and blue falls with x: the last pixel has red 240,
  // green 240 and blue 255 - 120 = 135, so no channel leaves 0 to 255.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      image.pixels.push_back(Color::fromARGB(255, x * 16, y * 16, 255 - x * 8).argb);
  return image;
}

class ShapesPainter : public CustomPainter {
 public:
  // Makes the image once per painter, so repeated paints reuse it.
  explicit ShapesPainter(ColorScheme scheme) : scheme_(scheme), image_(gradient()) {}
  // Only the background follows the given size. The shapes have fixed places meant for the 656 by
  // 120 canvas the page asks for: the last one ends at 552 + 88 = 640, which leaves 16 pixels, the
  // same as on the left.
  void paint(Canvas& c, Size size) override {
    c.drawRRect({0, 0, size.width, size.height}, 12, {.color = scheme_.primary.withOpacity(0.08)});
    // Both arcs start a quarter turn before the x axis and sweep 1.4π, which is 252 degrees or 70%
    // of a circle. They show the same angles once as a filled shape and once as a stroke.
    c.drawArc({16, 16, 88, 88}, -M_PI / 2, 1.4 * M_PI, true, {.color = scheme_.primary});
    c.drawArc({124, 16, 88, 88}, -M_PI / 2, 1.4 * M_PI, false,
              {.color = scheme_.secondary, .strokeWidth = 12});
    c.drawRRect({232, 24, 100, 72}, 16, {.color = scheme_.secondary});
    c.drawRRect({348, 24, 100, 72}, 16, {.color = scheme_.outline, .strokeWidth = 3});
    // A circle cut by a rounded clip, then the image inside a circle-ish clip.
    c.save();
    // The circle's centre is the clip's bottom right corner, 464 + 72 = 536 and 24 + 72 = 96, so
    // just its upper left quarter can show. The restore afterwards lifts the clip; without it the
    // next image would be cut away too.
    c.clipRRect({464, 24, 72, 72}, 12);
    c.drawCircle({536, 96}, 60, {.color = scheme_.error});
    c.restore();
    c.save();
    // A radius of 44 is half of the 88 pixel side, which turns the rounded rectangle into a
    // circle.
    c.clipRRect({552, 16, 88, 88}, 44);
    c.drawImageRect(image_, {552, 16, 88, 88});
    c.restore();
  }

 private:
  ColorScheme scheme_;
  CanvasImage image_;
};

// Strokes like a signature, for the PNG saved off screen.
class StrokesPainter : public CustomPainter {
 public:
  explicit StrokesPainter(Color ink) : ink_(ink) {}
  void paint(Canvas& c, Size size) override {
    std::vector<Offset> line;
    // 61 points from 10 to width - 10; at a width of 240 that is x = 10, 120 at i = 30, and 230.
    // The wave swings a third of the height around the middle, so at a height of 80 it stays
    // between about 13 and 67 and the 3 pixel stroke is not cut off.
    for (int i = 0; i <= 60; ++i) {
      double x = 10 + (size.width - 20) * i / 60.0;
      line.push_back({x, size.height / 2 + std::sin(i / 4.0) * size.height / 3});
    }
    c.drawPath(line, false, {.color = ink_, .strokeWidth = 3});
  }

 private:
  Color ink_;
};

class ChartsPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps the result of the last save, so the picture and its text survive rebuilds. The charts need
// no state, as their data is written out in build().
class ChartsPageState : public State<ChartsPage> {
 public:
  Widget build(BuildContext& c) override {
    const ThemeData& theme = Theme::of(c);
    auto heading = [&](const char* title) {
      return Text(title, {.style = theme.textTheme.titleMedium});
    };
    auto card = [](Widget child) {
      return Card({.child = Padding({.padding = EdgeInsets::all(16), .child = std::move(child)})});
    };
    std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    // NAN stands in for Thursday so that the later values keep their labels. The second donut's
    // thickness of 70 is half its size of 140, which closes the hole and makes it a pie. The empty
    // chart has labels but no series. In the last card the picture is a null widget until
    // something is saved, and the button's callback copies the ink colour because it runs after
    // this build.
    return Scaffold({
        .appBar = AppBar({.title = Text("Charts and canvas")}),
        .body = SingleChildScrollView({.child = Padding({
            .padding = EdgeInsets::all(16),
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .spacing = 16,
                .children = {
                    heading("Bars"),
                    card(BarChart({.labels = months,
                                   .series = {{.name = "Invoiced", .values = {1200, 1850, 900, 2400, 2100, 1600}}},
                                   .height = 180})),
                    heading("Grouped bars, negative values"),
                    card(BarChart({.labels = {"Q1", "Q2", "Q3", "Q4"},
                                   .series = {{.name = "Open", .values = {12, 18, 7, 15}},
                                              {.name = "Closed", .values = {9, 21, 14, 16}},
                                              {.name = "Change", .values = {-3, 3, 7, 1}}},
                                   .height = 180})),
                    heading("Line with a missing day"),
                    card(LineChart({.labels = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
                                    .series = {{.name = "Visits", .values = {42, 55, 48, NAN, 61, 30, 24}},
                                               {.name = "Jobs", .values = {12, 18, 20, 22, 19, 8, 5}}},
                                    .minY = 0,
                                    .height = 180})),
                    heading("Donut and pie"),
                    card(Wrap({.spacing = 32,
                               .runSpacing = 16,
                               .children = {DonutChart({.segments = {{"Paid", 14}, {"Due", 5}, {"Late", 2}},
                                                        .centerText = "21 invoices"}),
                                            DonutChart({.segments = {{"Labour", 60}, {"Parts", 30}, {"Travel", 10}},
                                                        .size = 140,
                                                        .thickness = 70})}})),
                    heading("Nothing to show"),
                    card(BarChart({.labels = months, .height = 120})),
                    heading("Canvas: arcs, rounded rects, clips, an image"),
                    card(CustomPaint({.painter = std::make_shared<ShapesPainter>(theme.colorScheme),
                                      .size = {656, 120}})),
                    heading("Saved off screen"),
                    card(Row({.spacing = 16,
                              .children = {FilledButton::tonal({.onPressed = [this, ink = theme.colorScheme.onSurface] {
                                                                  save(ink);
                                                                },
                                                                .child = Text("Save strokes as PNG")}),
                                           png_ ? ImageMemory(png_, {.width = 240, .height = 80}) : nullptr,
                                           Text(saved_)}})),
                },
            }),
        })}),
    });
  }

 private:
  // Draws the strokes into PNG bytes, decodes them again and stores both the picture and a line
  // about it. The size of 240 by 80 is also that of the preview in build(), so the two should
  // change together.
  void save(Color ink) {
    StrokesPainter painter(ink);
    auto bytes = renderToPng({240, 80}, painter, 2);
    // Decoding confirms that the bytes are a readable picture and gives its real pixel size. When
    // rendering returned nothing, the decoding is skipped and both failures end in the same branch
    // below.
    auto image = bytes ? decodeCanvasImage(*bytes) : std::nullopt;
    setState([&] {
      // On failure just the text changes; a picture from an earlier save stays on the page.
      if (!image) {
        saved_ = "Could not save";
        return;
      }
      // An image exists only when bytes does, so the dereference is valid here. The move empties
      // the local vector, which is why the byte count below is read from png_.
      png_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
      saved_ = std::to_string(image->width) + " × " + std::to_string(image->height) + " px, " +
               std::to_string(png_->size()) + " bytes";
    });
  }
  // Null until the first successful save. The bytes are const and a new save replaces the pointer,
  // so a widget that still holds the old picture does not see it change.
  std::shared_ptr<const std::vector<std::uint8_t>> png_;
  std::string saved_;
};

std::shared_ptr<StateBase> ChartsPage::createState() const {
  return std::make_shared<ChartsPageState>();
}

// Registers a function during static initialisation; the page is built when that function is
// called.
const gallery::RegisterPage page("Charts", [] { return make<ChartsPage>(); });

}  // namespace
