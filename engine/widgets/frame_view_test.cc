// The frame view headless with the engine's layout: a frame covers the box without distortion,
// and a newer frame repaints the view's box and nothing else.
#include "engine/widgets/frame_view.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// A source driven by hand: push() supplies the frames, and the notifier keeps the listeners so
// that the test can ask whether the view still listens.
class TestSource : public FrameSource {
 public:
  ListenerId addListener(std::function<void()> l) override {
    return changed_.addListener(std::move(l));
  }
  void removeListener(ListenerId id) override { changed_.removeListener(id); }
  std::shared_ptr<const CanvasImage> newestFrame() const override { return frame_; }
  void push(CanvasImage image) {
    // The frame is stored before the listeners are told, so one that asks for the newest frame at
    // once gets this one. Each push makes a new object, which the painter's pointer comparison
    // takes as a change even when the pixels are equal.
    frame_ = std::make_shared<const CanvasImage>(std::move(image));
    changed_.notifyListeners();
  }
  bool listened() const { return changed_.hasListeners(); }

 private:
  base::ChangeNotifier changed_;
  std::shared_ptr<const CanvasImage> frame_;
};

// Left half one colour, right half another.
CanvasImage halves(int width, int height, std::uint32_t left, std::uint32_t right) {
  CanvasImage image{.width = width, .height = height, .pixels = {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(x < width / 2 ? left : right);
  return image;
}

std::uint32_t pixelAt(cairo_surface_t* surface, double x, double y) {
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The stride counts bytes, so the row offset is added to the byte pointer before the cast to
  // 32-bit pixels. Both coordinates are cut to whole pixels and must lie inside the surface.
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                           int(y) * stride);
  return row[int(x)];
}

// Checks the crop against cases worked by hand. For 100 × 200 into 200 × 100 the scale is max(2,
// 0.5) = 2, so 100 × 50 of the frame is taken from top (200 - 50) / 2 = 75. A frame or a box
// without area gives an empty rectangle.
TEST(FrameView, TheSourceRectCoversTheBoxWithTheFramesCentre) {
  const struct {
    Size frame, box;
    Rect src;
  } cases[] = {
      {{200, 100}, {100, 100}, {50, 0, 100, 100}},     // wider: the sides are cut
      {{100, 200}, {200, 100}, {0, 75, 100, 50}},      // taller: top and bottom are cut
      {{1920, 1080}, {960, 540}, {0, 0, 1920, 1080}},  // same aspect: all of it
      {{0, 0}, {100, 100}, {}},
      {{100, 100}, {0, 50}, {}},
  };
  for (const auto& c : cases) {
    const Rect r = coverSourceRect(c.frame, c.box);
    EXPECT_NEAR(r.left, c.src.left, 1e-9);
    EXPECT_NEAR(r.top, c.src.top, 1e-9);
    EXPECT_NEAR(r.width, c.src.width, 1e-9);
    EXPECT_NEAR(r.height, c.src.height, 1e-9);
  }
}

TEST(FrameView, PaintsTheNewestFrameCoveringItsBoxAndRepaintsOnlyThatBox) {
  constexpr std::uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00;
  auto source = std::make_shared<TestSource>();
  WidgetTester t(TesterOptions{.size = {300, 200}});
  // Top-left and start alignment let the view keep its 100 × 100 size, which leaves a neighbour
  // beside it and bare background below it that a new frame must not touch.
  t.pumpWidget(
      App({.home = Align(
               {.alignment = Alignments::topLeft,
                .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                              .children = {
                                  SizedBox({.width = 100, .height = 200, .child = Text("Beside")}),
                                  SizedBox({.key = ValueKey("view"),
                                            .width = 100,
                                            .height = 100,
                                            .child = FrameView({.source = source})}),
                              }})})}));
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
  const Rect box = *globalRectOf(t.findOne(find::byKey(ValueKey("view"))));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  cairo_t* cr = cairo_create(surface);
  tree.paint(cr, Colors::white);
  EXPECT_EQ(pixelAt(surface, box.left + 50, box.top + 50), 0xff000000u) << "black before a frame";

  // 200 × 100 into 100 × 100: the middle half shows, red on the left and blue on the right.
  source->push(halves(200, 100, kRed, kBlue));
  t.pump();
  // An empty list would pass this loop too; the pixel checks after it show that the new frame was
  // painted. The 0.01 allows for rounding.
  for (const Rect& r : tree.paintChanged(cr, Colors::white)) {
    EXPECT_GE(r.left, box.left - 0.01);
    EXPECT_GE(r.top, box.top - 0.01);
    EXPECT_LE(r.left + r.width, box.left + box.width + 0.01);
    EXPECT_LE(r.top + r.height, box.top + box.height + 0.01);
  }
  // Box x 10 shows frame x 60, left of the middle at 100; box x 90 shows 140, right of it.
  EXPECT_EQ(pixelAt(surface, box.left + 10, box.top + 50), kRed);
  EXPECT_EQ(pixelAt(surface, box.left + 90, box.top + 50), kBlue);
  EXPECT_EQ(pixelAt(surface, box.left + 50, box.top + 150), 0xffffffffu) << "nothing below it";

  source->push(halves(64, 48, kGreen, kGreen));
  t.pump();
  EXPECT_FALSE(tree.paintChanged(cr, Colors::white).empty());
  EXPECT_EQ(pixelAt(surface, box.left + 10, box.top + 50), kGreen);
  EXPECT_EQ(pixelAt(surface, box.left + 90, box.top + 50), kGreen);
  EXPECT_TRUE(tree.paintChanged(cr, Colors::white).empty()) << "no frame, no paint";

  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Replacing the tree removes the view while the test still holds the source, which can then be
  // asked for its listeners.
  t.pumpWidget(SizedBox({}));
  EXPECT_FALSE(source->listened()) << "the view stops listening when it goes";
}

}  // namespace
}  // namespace ui
