// The slippy map on fake tiles: projection, the tiles asked for and how they show, markers and
// gestures, and the camera controller.
#include "engine/widgets/slippy_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Tiles by address: held until answer() unless instant; addresses holding "bad" fail.
class FakeTiles : public ImageLoader {
 public:
  // One load as the loader received it. The headers are copied out, so a test can check them after
  // the request has ended.
  struct Asked {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Each load is appended before its outcome is decided and nothing removes entries, so sizes and
  // counts are totals since the test began, not since the last check.
  std::vector<Asked> asked;
  bool instant = true;

  base::Future<Bytes> load(const ImageSource& s) override {
    asked.push_back({s.path, s.headers});
    // An instant answer is an already settled future. Setting `instant` to false makes later loads
    // wait, and it can be switched in the middle of a test.
    if (instant) return answerFor(s.path);
    auto& c = held_.emplace_back(s.path, std::make_unique<base::Completer<Bytes>>());
    return c.second->future();
  }
  void answer() {
    // The list is moved out first. A load made while a completion is running then appends to
    // `held_` and not to the vector this loop is walking.
    auto held = std::move(held_);
    for (auto& [url, c] : held) {
      // The outcome is worked out here, not when the load was asked for. `answerFor` returns a
      // settled future, so its error or value can be read at once.
      auto f = answerFor(url);
      if (f.hasError())
        c->completeError(f.error());
      else
        c->complete(f.get());
    }
  }
  // Matches any part of the address and counts repeats, so asking twice for the same tile counts
  // as two.
  std::size_t count(const std::string& part) const {
    return std::count_if(asked.begin(), asked.end(),
                         [&](const Asked& a) { return a.url.find(part) != std::string::npos; });
  }

 private:
  // The text "503" is what the failing-tile test expects to reach `onTileError`, so the two must
  // change together.
  base::Future<Bytes> answerFor(const std::string& url) {
    if (url.find("bad") != std::string::npos)
      return base::Future<Bytes>::failed(std::make_exception_ptr(std::runtime_error("503")));
    return base::Future<Bytes>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(testing::onePixelPng()));
  }
  // Kept in the order asked. The address stays beside its completer because `answer()` needs it to
  // choose between bytes and an error.
  std::vector<std::pair<std::string, std::unique_ptr<base::Completer<Bytes>>>> held_;
};

// Gives each map test its own `FakeTiles`, with an empty record. The loader is installed through a
// static call and would outlast the test, so `TearDown` replaces it.
class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tiles = std::make_shared<FakeTiles>();
    ImageLoader::install(tiles);
  }
  void TearDown() override { ImageLoader::install(nullptr); }

  // A 512×512 map filling the window.
  void show(WidgetTester& t, std::shared_ptr<MapController> camera, std::vector<Widget> layers,
            std::function<void(LatLng)> onTap = {}) {
    // The map takes its size from the tester, not from here: the fit test at the end uses 600 ×
    // 400. Calling this again on one tester updates the tree already there.
    t.pumpWidget(App({.home = SlippyMap({.controller = std::move(camera),
                                         .onTap = std::move(onTap),
                                         .layers = std::move(layers)})}));
  }

  // Shared with the installed loader, so a test can read requests and release answers while the
  // map is using it.
  std::shared_ptr<FakeTiles> tiles;
};

TEST(Mercator, ProjectsTheWorldOntoTilesAndBack) {
  struct Case {
    LatLng at;
    double zoom;
    Offset pixel;
  };
  // The world is 256 × 2^zoom pixels square with its origin at the north-west corner. At zoom 1 it
  // is 512 wide, so longitude -180 gives x = 0 and the equator gives y = 256. At zoom 3 it is
  // 2048, so the southern limit gives y = 2048.
  for (Case c : {Case{{0, 0}, 0, {128, 128}}, Case{{0, -180}, 1, {0, 256}},
                 Case{{mercator::kMaxLatitude, 180}, 2, {1024, 0}},
                 Case{{89.9, 0}, 0, {128, 0}},  // beyond the square: clamped to its edge
                 Case{{-mercator::kMaxLatitude, 0}, 3, {1024, 2048}}}) {
    SCOPED_TRACE(c.zoom);
    Offset p = mercator::project(c.at, c.zoom);
    EXPECT_NEAR(p.dx, c.pixel.dx, 1e-6);
    EXPECT_NEAR(p.dy, c.pixel.dy, 1e-6);
  }
  LatLng berlin{52.52, 13.405};
  // A fractional zoom is used, so the round trip also covers scales between whole tile levels.
  LatLng back = mercator::unproject(mercator::project(berlin, 12.5), 12.5);
  EXPECT_NEAR(back.latitude, berlin.latitude, 1e-9);
  EXPECT_NEAR(back.longitude, berlin.longitude, 1e-9);
  // `{z}` appears twice in the template to show that each occurrence is filled in, not just the
  // first.
  EXPECT_EQ(tileUrl("https://t.example/{z}/{x}/{y}.png?k={z}", {3, 4, 5}),
            "https://t.example/3/4/5.png?k=3");
}

TEST_F(MapTest, AsksForTheTilesInViewWithTheHeadersAndFadesThemIn) {
  // Answers are held back so that the state before any bytes arrive can be checked.
  tiles->instant = false;
  WidgetTester t({.size = {512, 512}});
  // At zoom 1 the world is 512 pixels wide, exactly the view, so the two columns and two rows of
  // that level are all wanted and nothing else is.
  show(t, MapController::create({{0, 0}, 1}),
       {MapTileLayer({.urlTemplate = "https://t.example/{z}/{x}/{y}.png",
                      .headers = {{"User-Agent", "test-map (com.example)"}}})});
  std::vector<std::string> urls;
  for (auto& a : tiles->asked) {
    urls.push_back(a.url);
    EXPECT_EQ(a.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"User-Agent", "test-map (com.example)"}}));
  }
  // Sorted because the test does not fix the order in which tiles are asked for.
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{
                      "https://t.example/1/0/0.png", "https://t.example/1/0/1.png",
                      "https://t.example/1/1/0.png", "https://t.example/1/1/1.png"}));
  EXPECT_EQ(t.count(find::byKind("Image")), 0u);
  tiles->answer();
  // This frame builds the images at the start of their fade. Opacity is near half 50 ms later and
  // full by 110 ms, so changing the default fade time means changing these steps.
  t.pump();
  ASSERT_EQ(t.count(find::byKind("Image")), 4u);
  EXPECT_LT(t.props<OpacityProps>(find::byKind("Opacity").first()).opacity, 0.01);
  t.pump(std::chrono::milliseconds(50));
  EXPECT_NEAR(t.props<OpacityProps>(find::byKind("Opacity").first()).opacity, 0.5, 0.05);
  t.pump(std::chrono::milliseconds(60));
  EXPECT_DOUBLE_EQ(t.props<OpacityProps>(find::byKind("Opacity").first()).opacity, 1.0);
  // Drawn where the view has them: 1/0/0 at the top left, 256 square.
  auto r = laidOutRect(t.findOne(find::byKind("Image").first()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 256);
  EXPECT_EQ(tiles->asked.size(), 4u);  // rebuilding the fade asked for nothing more
}

TEST_F(MapTest, BeyondZoom19TheDeepestTilesAreEnlarged) {
  WidgetTester t({.size = {512, 512}});
  show(t, MapController::create({{10, 10}, 20.5}),
       {MapTileLayer({.urlTemplate = "t/{z}/{x}/{y}", .fadeIn = {}})});
  ASSERT_FALSE(tiles->asked.empty());
  // `rfind` with position 0 can match only at the start, so this checks that each address begins
  // with level 19.
  for (auto& a : tiles->asked) EXPECT_EQ(a.url.rfind("t/19/", 0), 0u) << a.url;
  // 2^1.5 × 256 pixels each, so a 512-pixel view needs at most two across.
  EXPECT_LE(tiles->asked.size(), 4u);
  auto r = laidOutRect(t.findOne(find::byKind("Image").first()));
  ASSERT_TRUE(r);
  // Zoom 20.5 is 1.5 levels past 19, so a tile is drawn about 724 pixels wide.
  EXPECT_NEAR(r->width, 256 * std::exp2(1.5), 1e-6);
}

// Sends tiles of column 0 to addresses that fail.
class ColumnZeroFails : public ImageLoader {
 public:
  explicit ColumnZeroFails(std::shared_ptr<FakeTiles> inner) : inner_(std::move(inner)) {}
  base::Future<Bytes> load(const ImageSource& s) override {
    ImageSource renamed = s;
    // With the template `{z}/{x}/{y}` just the middle number has a slash on both sides, so "1/0/1"
    // matches and "1/1/0" does not. The inner loader records the address with its suffix, which
    // lets `count("-bad")` count column 0.
    if (s.path.find("/0/") != std::string::npos) renamed.path += "-bad";
    return inner_->load(renamed);
  }

 private:
  std::shared_ptr<FakeTiles> inner_;
};

TEST_F(MapTest, AFailedTileIsReportedDroppedAndAskedForAgainOnlyOnANewViewOrLayer) {
  // Replaces the loader from `SetUp` with one that wraps it. `tiles` still records the requests
  // and still controls when they are answered.
  ImageLoader::install(std::make_shared<ColumnZeroFails>(tiles));
  std::vector<TileCoord> failed;
  auto camera = MapController::create({{0, 0}, 1});
  WidgetTester t({.size = {512, 512}});
  // The key tells one layer from the next: building with "a" and later with "b" replaces the layer
  // instead of updating it.
  auto build = [&](const char* key) {
    show(t, camera,
         {MapTileLayer({.key = ValueKey(key),
                        .urlTemplate = "{z}/{x}/{y}",
                        .onTileError = [&](const TileCoord& c, const std::string& error) {
                          failed.push_back(c);
                          EXPECT_EQ(error, "503");
                        }})});
  };
  tiles->instant = false;
  build("a");
  EXPECT_EQ(tiles->count("-bad"), 2u);
  tiles->answer();  // the good ones show, which builds the layer again: that asks for nothing
  t.pump();
  ASSERT_EQ(failed.size(), 2u);
  for (auto& c : failed) EXPECT_EQ(c.x, 0);
  EXPECT_EQ(t.count(find::byKind("Image")), 2u);
  // Time passing must not cause a retry either.
  t.pump(std::chrono::seconds(5));
  EXPECT_EQ(tiles->count("-bad"), 2u);
  tiles->instant = true;
  // One degree of longitude at zoom 1 is 512 / 360, about 1.4 pixels. Column 0 is still in view,
  // so its two failed tiles are asked for again and the total goes from 2 to 4.
  camera->move({0, 1}, 1);  // a new view
  t.pump();
  EXPECT_EQ(tiles->count("-bad"), 4u);
  build("b");  // a new layer
  EXPECT_EQ(tiles->count("-bad"), 6u);
  EXPECT_EQ(failed.size(), 6u);
}

TEST_F(MapTest, MarkersSitOnTheirPlacesAndTakeTapsAndLongPresses) {
  std::vector<std::string> heard;
  // No real place has these values, so finding them unchanged later proves that the map's own tap
  // handler has not run.
  LatLng tapped{999, 999};
  WidgetTester t({.size = {512, 512}});
  auto marker = [&](const char* name, LatLng at) {
    return MapMarker{.point = at,
                     .size = {40, 20},
                     .onTap = [&heard, name] { heard.push_back(std::string("tap ") + name); },
                     .onLongPress = [&heard, name] { heard.push_back(std::string("hold ") + name); },
                     .child = Text(name)};
  };
  auto camera = MapController::create({{0, 0}, 2});
  show(t, camera,
       {MapMarkerLayer({.markers = {marker("centre", {0, 0}), marker("east", {0, 45}),
                                    marker("far", {0, 170})}}),
        Align({.alignment = Alignments::topCenter, .child = Text("overlay")})},
       [&](LatLng at) { tapped = at; });
  // At zoom 2 the world is 1024 pixels wide, so 170° east is about 484 pixels right of the centre,
  // well past the view's edge at 256.
  EXPECT_FALSE(t.exists(find::text("far")));  // out of view, not built
  auto r = laidOutRect(t.findOne(find::text("centre")));
  ASSERT_TRUE(r);
  auto box = laidOutRect(t.findOne(find::ancestor(find::text("centre"), find::byKind("Positioned"))));
  ASSERT_TRUE(box);
  // The box is centred on its point: the middle of the view is (256, 256), less half of 40 × 20.
  EXPECT_EQ(*box, (Rect{236, 246, 40, 20}));
  // 45° east at zoom 2 is 1024 / 8 = 128 pixels right of the centre.
  auto east = laidOutRect(t.findOne(find::ancestor(find::text("east"), find::byKind("Positioned"))));
  ASSERT_TRUE(east);
  EXPECT_EQ(east->left, 236 + 128);
  EXPECT_TRUE(t.exists(find::text("overlay")));

  t.tap(find::text("east"));
  t.longPress(find::text("centre"));
  EXPECT_EQ(heard, (std::vector<std::string>{"tap east", "hold centre"}));
  EXPECT_EQ(tapped.latitude, 999);  // marker taps are not map taps
  // A tap on the overlay at the top is a tap on the map there: north of the centre.
  auto over = laidOutRect(t.findOne(find::text("overlay")));
  ASSERT_TRUE(over);
  t.tap(find::text("overlay"));
  LatLng expected = camera->toLatLng({over->left + over->width / 2, over->top + over->height / 2});
  // At zoom 2 the view's top edge is near 66.5° north, and 60° lies about 41 pixels below it.
  EXPECT_GT(tapped.latitude, 60);
  EXPECT_NEAR(tapped.latitude, expected.latitude, 1e-6);
  EXPECT_NEAR(tapped.longitude, expected.longitude, 1e-6);
}

TEST_F(MapTest, DragPansAndTheWheelZoomsAboutThePointer) {
  auto camera = MapController::create({{0, 0}, 3});
  int changes = 0;
  camera->addListener([&] { ++changes; });
  WidgetTester t({.size = {512, 512}});
  show(t, camera, {MapMarkerLayer({.markers = {{.point = {0, 0}, .child = Text("pin")}}})});
  t.drag(find::byKind("Stack").first(), {-200, 0});
  EXPECT_GT(changes, 0);
  // Dragging left brings what lay east into view: the centre moves east by what was dragged.
  const double perPixel = 360.0 / (256 * 8);
  // At zoom 3 the world is 2048 pixels wide, about 0.176° each. The bounds accept a pan of more
  // than 150 and at most 200 pixels, or roughly 26.4° to 35.2°.
  EXPECT_GT(camera->camera().center.longitude, 150 * perPixel);
  EXPECT_LE(camera->camera().center.longitude, 200 * perPixel + 1e-9);
  EXPECT_DOUBLE_EQ(camera->camera().zoom, 3);

  // Puts the camera back to a known place, so the zoom checks do not depend on how far the drag
  // went.
  camera->move({0, 0}, 3);
  const Offset at{400, 100};
  // The place under the pointer is noted before zooming. It must come out at the same screen
  // position afterwards, which would fail if the zoom were about the view's centre.
  const LatLng under = camera->toLatLng(at);
  t.sendPointer(find::byKind("Stack").first(),
                {.type = PointerEventType::scroll, .position = at, .delta = {0, -96}, .buttons = 0});
  EXPECT_DOUBLE_EQ(camera->camera().zoom, 4);  // two notches in, half a level each
  Offset now = camera->toScreen(under);
  EXPECT_NEAR(now.dx, at.dx, 1e-6);
  EXPECT_NEAR(now.dy, at.dy, 1e-6);
  // Scrolling the other way zooms out. Far more is sent than four levels need, so the zoom has to
  // stop at its limit and stay there.
  for (int i = 0; i < 100; ++i)
    t.sendPointer(find::byKind("Stack").first(),
                  {.type = PointerEventType::scroll, .position = at, .delta = {0, 480}, .buttons = 0});
  EXPECT_DOUBLE_EQ(camera->camera().zoom, 0);  // the map's least zoom
}

TEST(MapController, FitsBoundsInsideThePaddingWithinTheZoomRange) {
  struct Case {
    const char* name;
    LatLngBounds bounds;
    FitBoundsOptions options;
    double zoom;
  };
  // A box 90° wide at the equator is a quarter of the world: 64 pixels at zoom 0.
  const LatLngBounds quarter{-10, 0, 10, 90};
  // In the first case 512 - 128 leaves 384 pixels for a box 64 wide at zoom 0, a scale of 6 and a
  // zoom of about 2.58; whole levels round that down to 2 so the box still fits. The box 359° wide
  // would fit near zoom 1 and is raised to 2. A point has no size to limit the zoom, so it gets
  // the maximum.
  for (Case c : {Case{"fills 512 less 2 × 64", quarter, {.padding = EdgeInsets::all(64)}, std::log2(384.0 / 64)},
                 Case{"whole levels", quarter, {.padding = EdgeInsets::all(64), .fractionalZoom = false}, 2},
                 Case{"at most", quarter, {.maxZoom = 1.5}, 1.5},
                 Case{"at least", {0, 0, 80, 359}, {.minZoom = 2}, 2},
                 Case{"a point: the largest", {5, 5, 5, 5}, {.maxZoom = 16}, 16}}) {
    SCOPED_TRACE(c.name);
    MapCamera cam = MapController::cameraFitting(c.bounds, {512, 512}, c.options);
    EXPECT_NEAR(cam.zoom, c.zoom, 1e-9);
  }
  // Uneven padding shifts the centre so the box sits in the middle of what is left.
  auto camera = MapController::create();
  // No widget lays this controller out, so the test supplies the viewport that the fit needs.
  camera->setViewport({512, 512});
  camera->fitBounds(quarter, {.padding = {.left = 100, .top = 0, .right = 0, .bottom = 0}});
  Offset west = camera->toScreen({0, 0}), east = camera->toScreen({0, 90});
  // The left padding leaves 412 pixels, and the box fills them from x = 100 to x = 512. Its middle
  // is therefore at 306, not at the view's centre of 256.
  EXPECT_NEAR(west.dx, 100, 1e-6);
  EXPECT_NEAR(east.dx, 512, 1e-6);
}

TEST_F(MapTest, AFitAskedBeforeTheFirstLayoutWaitsForTheViewport) {
  auto camera = MapController::create({{0, 0}, 0});
  int changes = 0;
  camera->addListener([&] { ++changes; });
  camera->fitBounds({40, -100, 50, -80}, {.padding = EdgeInsets::all(48), .maxZoom = 16});
  // The fit cannot be worked out without a viewport, so the camera stays where it was created.
  EXPECT_EQ(camera->camera().zoom, 0);
  WidgetTester t({.size = {600, 400}});
  show(t, camera, {});
  // The height decides here: the box is about 10.1 pixels tall at zoom 0 and 304 are free, which
  // gives a zoom near 4.9. The width alone would allow about 5.15.
  EXPECT_GT(camera->camera().zoom, 2);
  EXPECT_NEAR(camera->camera().center.longitude, -90, 1e-6);
  // The call and the layout that carries it out give listeners one notice between them.
  EXPECT_EQ(changes, 1);
  // The two opposite corners are enough to show that the whole box clears the 48-pixel padding on
  // all four sides.
  Offset nw = camera->toScreen({50, -100}), se = camera->toScreen({40, -80});
  EXPECT_GE(nw.dx, 48 - 1e-6);
  EXPECT_GE(nw.dy, 48 - 1e-6);
  EXPECT_LE(se.dx, 600 - 48 + 1e-6);
  EXPECT_LE(se.dy, 400 - 48 + 1e-6);
}

}  // namespace
}  // namespace ui
