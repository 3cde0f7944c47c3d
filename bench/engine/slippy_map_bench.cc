// A frame of panning the slippy map with 300 markers over its tiles, built, laid out and painted,
// against the same tile pictures and marker boxes placed by hand in a plain stack, moved by the
// same step each frame.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_ratio.h"
#include "engine/core/notifier.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/render_tree.h"
#include "engine/testing/fake_map_tiles.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/slippy_map.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

constexpr int kWidth = 1000, kHeight = 700, kMarkers = 300;
constexpr double kZoom = 12;
const LatLng kCentre{45.5, -73.6};

// One 256-pixel tile picture for every tile, as a tile server's PNG.
Bytes tilePng() {
  // Made on the first call and shared from then on, so the map's loader and the plain stack hand
  // out the very same bytes and encoding the picture is not repeated per tile.
  static Bytes bytes = ui::testing::fakeMapTilePng("bench");
  return bytes;
}

class Tiles : public ImageLoader {
 public:
  // Whatever the source, the answer is a future that is already complete, so no frame waits for a
  // network or a disk.
  base::Future<Bytes> load(const ImageSource&) override {
    return base::Future<Bytes>::ready(tilePng());
  }
};

// Spread over the view in a grid, so every marker is in view as it pans.
std::vector<LatLng> markerPlaces() {
  std::vector<LatLng> out;
  const Offset c = mercator::project(kCentre, kZoom);
  // The grid has 20 columns and 15 rows, which is where 300 comes from. Columns are (1000 - 80) /
  // 20 = 46 pixels apart and rows (700 - 80) / 15, about 41.3. Marker 0 lies 40 pixels in from the
  // left and top; marker 299 is column 19, row 14, so 40 + 19 * 46 = 914 from the left and about
  // 619 from the top. A larger kMarkers adds rows further down, so the divisors have to change
  // with it.
  for (int i = 0; i < kMarkers; ++i) {
    const double x = c.dx - kWidth / 2.0 + 40 + (i % 20) * ((kWidth - 80) / 20.0);
    const double y = c.dy - kHeight / 2.0 + 40 + (i / 20) * ((kHeight - 80) / 15.0);
    out.push_back(mercator::unproject({x, y}, kZoom));
  }
  return out;
}

Widget markerBox() {
  return Container({.decoration = BoxDecoration{.color = Color(0xff4b986c),
                                                .border = Border::all({.color = Colors::white, .width = 2}),
                                                .shape = BoxShape::circle},
                    .width = 24,
                    .height = 24});
}

// Owns the image and the context drawing on it. The surface member is declared first because the
// context is created from it, and the destructor releases them in the reverse order.
struct Surface {
  Surface() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// Three pixels a frame, back and forth, so the same tiles stay in view.
double stepAt(int frame) { return (frame / 20) % 2 ? -3 : 3; }

void BM_MapPanFrame(benchmark::State& state) {
  // Installed before the map is pumped, so its tiles come from this loader from the first frame.
  // The loader is shared by the process, hence the reset after the loop.
  ImageLoader::install(std::make_shared<Tiles>());
  auto camera = MapController::create({kCentre, kZoom});
  std::vector<MapMarker> markers;
  for (const LatLng& at : markerPlaces())
    markers.push_back({.point = at, .size = {24, 24}, .onTap = [] {}, .child = markerBox()});
  WidgetTester t({.size = {kWidth, kHeight}, .strictTaps = false});
  t.pumpWidget(App({.home = SlippyMap({.controller = camera,
                                       .layers = {MapTileLayer({.urlTemplate = "t/{z}/{x}/{y}", .fadeIn = {}}),
                                                  MapMarkerLayer({.markers = std::move(markers)})}})}));
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
  Surface out;
  // One paint before the loop keeps the first frame's work out of the timings; the loop then
  // measures frames that follow another.
  tree.paint(out.cr, Colors::white);
  int frame = 0;
  for (auto _ : state) {
    const MapCamera& cam = camera->camera();
    const Offset c = mercator::project(cam.center, cam.zoom);
    // The centre is read back from the camera each time, so the steps add up: frames 0 to 19 move
    // it 60 pixels one way, frames 20 to 39 bring it back, and frame 40 starts over. Adding the
    // step in projected pixels at the camera's own zoom makes it three screen pixels, not a fixed
    // number of degrees.
    camera->move(mercator::unproject({c.dx + stepAt(frame++), c.dy}, cam.zoom), cam.zoom);
    t.pump();
    tree.paint(out.cr, Colors::white);
    cairo_surface_flush(out.surface);
  }
  ImageLoader::install(nullptr);
}
BENCHMARK(BM_MapPanFrame);

// The same pictures and boxes at the same places, in a stack rebuilt with the offset each frame.
void BM_PlainPanFrame(benchmark::State& state) {
  const Offset c = mercator::project(kCentre, kZoom);
  // The projected pixel at the view's top left corner before any panning; subtracting it turns a
  // projected place into a place on the screen.
  const Offset origin{c.dx - kWidth / 2.0, c.dy - kHeight / 2.0};
  std::vector<Offset> places;
  for (const LatLng& at : markerPlaces()) {
    const Offset p = mercator::project(at, kZoom);
    // Half of the 24-pixel box is taken off so that its middle lies on the point: marker 0, 40
    // pixels in, gets a left of 28.
    places.push_back({p.dx - origin.dx - 12, p.dy - origin.dy - 12});
  }
  auto shift = std::make_shared<ValueNotifier<double>>(0.0);
  const Bytes png = tilePng();
  WidgetTester t({.size = {kWidth, kHeight}, .strictTaps = false});
  // The builder captures by reference and runs again on every pump, so the values it reads are
  // declared before the tester and outlive it.
  t.pumpWidget(App({.home = ListenableBuilder(
                        {.listenable = shift,
                         .builder = [&](BuildContext&, const Widget&) {
                           const double dx = shift->value();
                           std::vector<Widget> children;
                           // Rounding down includes the tile that the left edge cuts. With a left
                           // edge at 1000, x0 is 3 and that tile's left is 768 - 1000 = -232; the
                           // loop runs while x * 256 is below 2000, so it places tiles 3 to 7.
                           const int x0 = int(std::floor((origin.dx + dx) / 256));
                           const int y0 = int(std::floor(origin.dy / 256));
                           for (int y = y0; y * 256 < origin.dy + kHeight; ++y)
                             for (int x = x0; x * 256 < origin.dx + dx + kWidth; ++x)
                               children.push_back(Positioned(
                                   {.key = ValueKey(std::to_string(x) + "/" + std::to_string(y)),
                                    .left = x * 256 - origin.dx - dx,
                                    .top = y * 256 - origin.dy,
                                    .width = 256,
                                    .height = 256,
                                    .child = makePrimitive(ImageProps{.source = {.kind = ImageSource::Kind::memory},
                                                                      .width = 256.0,
                                                                      .height = 256.0,
                                                                      .fit = BoxFit::fill,
                                                                      .loadedBytes = png})}));
                           // Markers follow the tiles in the list, so they lie over them. Their
                           // keys are plain integers, the tiles' are "x/y" strings, and each stays
                           // with the same child as the offset changes.
                           for (std::size_t i = 0; i < places.size(); ++i)
                             children.push_back(Positioned({.key = ValueKey(std::int64_t(i)),
                                                            .left = places[i].dx - dx,
                                                            .top = places[i].dy,
                                                            .width = 24,
                                                            .height = 24,
                                                            .child = markerBox()}));
                           return Stack({.fit = StackFit::expand, .children = std::move(children)});
                         }})}));
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
  Surface out;
  tree.paint(out.cr, Colors::white);
  int frame = 0;
  for (auto _ : state) {
    // Setting the value notifies the ListenableBuilder, and the pump then rebuilds the whole
    // stack; stepAt gives the same to and fro as the map's camera.
    shift->setValue(shift->value() + stepAt(frame++));
    t.pump();
    tree.paint(out.cr, Colors::white);
    cairo_surface_flush(out.surface);
  }
}
BENCHMARK(BM_PlainPanFrame);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The pair stands in the second list, whose benchmarks are taken in rounds, here 7, and the
  // map's frame may take at most 1.5 times the plain one.
  return bench::runAndReport({}, {{"BM_MapPanFrame", "BM_PlainPanFrame", 1.5}}, 7);
}
