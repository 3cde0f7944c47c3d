/*
 * Draws a Web Mercator map as nested widgets around one shared camera. The map widget measures
 * itself, gives that size to the controller, then publishes camera, size and controller through
 * MapScope for the tile and marker layers. Input runs the other way: a drag or wheel turn becomes
 * a new centre passed to move, which notifies listeners and so rebuilds the map. Screen places
 * come from differences of projected world pixels, so both points must be projected at the same
 * zoom before one is subtracted from the other.
 */
#include "engine/widgets/slippy_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/binding.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/image_decoding.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/text.h"

namespace ui {

// ---- Geometry -----------------------------------------------------------------------------------

std::optional<LatLngBounds> LatLngBounds::around(const std::vector<LatLng>& points) {
  if (points.empty()) return std::nullopt;
  // Starting from the first point keeps 0, 0 out of the box. A single point gives a box of no
  // size, which cameraFitting accepts.
  LatLngBounds b{points[0].latitude, points[0].longitude, points[0].latitude, points[0].longitude};
  for (const LatLng& p : points) {
    b.south = std::min(b.south, p.latitude);
    b.north = std::max(b.north, p.latitude);
    b.west = std::min(b.west, p.longitude);
    b.east = std::max(b.east, p.longitude);
  }
  return b;
}

namespace mercator {

// At zoom 0 with 256-pixel tiles, 0, 0 lands at 128, 128. Longitude is not wrapped: 190 gives x =
// 263, past the east edge, on the next copy of the world.
Offset project(LatLng point, double zoom, double tileSize) {
  const double world = tileSize * std::exp2(zoom);
  // Without the clamp the tangent and 1 / cos would run off towards infinity near the poles.
  const double lat = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
  const double x = (point.longitude + 180.0) / 360.0 * world;
  const double y =
      (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * world;
  return {x, y};
}

// Inverse of project, with no wrapping: x = 300 at zoom 0 gives longitude 241.875, which clamped
// later turns into -118.125.
LatLng unproject(Offset pixel, double zoom, double tileSize) {
  const double world = tileSize * std::exp2(zoom);
  const double lng = pixel.dx / world * 360.0 - 180.0;
  const double n = std::numbers::pi * (1 - 2 * pixel.dy / world);
  const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
  return {lat, lng};
}

}  // namespace mercator

// ---- Controller ---------------------------------------------------------------------------------

std::shared_ptr<MapController> MapController::create(MapCamera initial) {
  return std::make_shared<MapController>(initial);
}

MapController::MapController(MapCamera initial) : camera_(clamped(initial)) {}

MapCamera MapController::clamped(MapCamera c) const {
  // Non-finite input is replaced first because std::clamp lets NaN through, and a NaN camera never
  // equals itself, so each move would look like a change.
  if (!std::isfinite(c.zoom)) c.zoom = minZoom_;
  c.zoom = std::clamp(c.zoom, minZoom_, maxZoom_);
  if (!std::isfinite(c.center.latitude)) c.center.latitude = 0;
  if (!std::isfinite(c.center.longitude)) c.center.longitude = 0;
  c.center.latitude = std::clamp(c.center.latitude, -mercator::kMaxLatitude, mercator::kMaxLatitude);
  // Longitudes wrap, so a long drag east keeps going round the world.
  double lng = std::fmod(c.center.longitude + 180.0, 360.0);
  // fmod keeps the sign of its input: -190 becomes -10, then 350, and ends as 170. The result runs
  // from -180 up to but not including 180.
  if (lng < 0) lng += 360.0;
  c.center.longitude = lng - 180.0;
  return c;
}

void MapController::move(LatLng center, double zoom) {
  // An explicit move cancels a fit still waiting for the viewport; otherwise the first layout
  // would override it.
  pendingFit_.reset();
  MapCamera next = clamped({center, zoom});
  // Listeners hear nothing when clamping leaves the camera as it was, as when dragging against the
  // latitude limit.
  if (next == camera_) return;
  camera_ = next;
  notifyListeners();
}

// Measures the box at zoom 0, where the ratio of room to box is the power of two wanted. A box 64
// by 32 in a bare 512 by 512 viewport has ratios 8 and 16; the smaller, 8, gives zoom 3.
MapCamera MapController::cameraFitting(const LatLngBounds& b, Size viewport,
                                       const FitBoundsOptions& o) {
  const Offset nw = mercator::project({b.north, b.west}, 0);
  const Offset se = mercator::project({b.south, b.east}, 0);
  const double w = std::abs(se.dx - nw.dx), h = std::abs(se.dy - nw.dy);
  // At least one pixel of room remains when padding uses up the viewport, so the logarithm below
  // stays finite.
  const double roomW = std::max(1.0, viewport.width - o.padding.horizontal());
  const double roomH = std::max(1.0, viewport.height - o.padding.vertical());
  // Kept for a box of no size, such as a single point, which would fit at any zoom.
  double zoom = o.maxZoom;
  if (w > 0 || h > 0) {
    // A side of zero length counts as infinite room, leaving the other side to decide.
    const double scale = std::min(w > 0 ? roomW / w : INFINITY, h > 0 ? roomH / h : INFINITY);
    zoom = std::log2(scale);
  }
  // Rounding down, not to nearest, keeps the whole box in view.
  if (!o.fractionalZoom) zoom = std::floor(zoom);
  zoom = std::clamp(zoom, o.minZoom, o.maxZoom);
  // The box's centre sits in the middle of the room the padding leaves.
  const double k = std::exp2(zoom);
  Offset centre{(nw.dx + se.dx) / 2 * k, (nw.dy + se.dy) / 2 * k};
  // Left padding of 100 with none on the right moves the camera centre 50 pixels west, so the box
  // appears 50 pixels right of the middle.
  centre.dx -= (o.padding.left - o.padding.right) / 2;
  centre.dy -= (o.padding.top - o.padding.bottom) / 2;
  return {mercator::unproject(centre, zoom), zoom};
}

void MapController::fitBounds(const LatLngBounds& bounds, FitBoundsOptions options) {
  if (viewport_.width <= 0 || viewport_.height <= 0) {
    // A later call before layout replaces the earlier one.
    pendingFit_ = {bounds, options};
    return;
  }
  pendingFit_.reset();
  MapCamera next = clamped(cameraFitting(bounds, viewport_, options));
  if (next == camera_) return;
  camera_ = next;
  notifyListeners();
}

Offset MapController::toScreen(LatLng point) const {
  const Offset p = mercator::project(point, camera_.zoom);
  const Offset c = mercator::project(camera_.center, camera_.zoom);
  return {p.dx - c.dx + viewport_.width / 2, p.dy - c.dy + viewport_.height / 2};
}

// Inverse of toScreen for the current camera. The longitude is not wrapped, so a place on a
// neighbouring copy of the world can come out beyond 180.
LatLng MapController::toLatLng(Offset local) const {
  const Offset c = mercator::project(camera_.center, camera_.zoom);
  return mercator::unproject(
      {c.dx + local.dx - viewport_.width / 2, c.dy + local.dy - viewport_.height / 2},
      camera_.zoom);
}

void MapController::setZoomRange(double minZoom, double maxZoom) {
  minZoom_ = minZoom;
  // std::clamp requires its lower limit not to exceed the upper one.
  maxZoom_ = std::max(minZoom, maxZoom);
  // Changes the camera without notifying; the map calls this while its own state is being set up
  // or updated.
  camera_ = clamped(camera_);
}

// Reports the change instead of notifying, because it runs inside the map's layout builder; the
// caller tells listeners after the frame.
bool MapController::setViewport(Size size) {
  viewport_ = size;
  if (!pendingFit_ || size.width <= 0 || size.height <= 0) return false;
  // Copies the pair, since the reset below destroys the stored one.
  auto [bounds, options] = *pendingFit_;
  pendingFit_.reset();
  MapCamera next = clamped(cameraFitting(bounds, viewport_, options));
  if (next == camera_) return false;
  camera_ = next;
  return true;
}

const MapScopeData& MapScope::of(BuildContext& context) {
  if (auto* w = context.dependOnInherited<MapScope>()) return w->value();
  throw std::logic_error("MapScope::of: no map above this widget");
}

// ---- The map ------------------------------------------------------------------------------------

namespace {

// A wheel notch is 48 pixels of scroll (the window's unit); each zooms by half a level.
constexpr double kWheelNotch = 48;
constexpr double kZoomPerNotch = 0.5;

class SlippyMapWidget : public StatefulWidget {
 public:
  explicit SlippyMapWidget(SlippyMapProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  SlippyMapProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the controller and turns layout and input into calls on it. Tap and wheel handlers read
// the props when they fire, so they follow an updated widget.
class SlippyMapState : public State<SlippyMapWidget> {
 public:
  void initState() override { attach(); }

  void didUpdateWidget(const SlippyMapWidget& old) override {
    // With no controller in either set of props the map keeps its own, and its camera survives
    // rebuilds; initialCamera is read only when attach creates one.
    if (old.props.controller != widget().props.controller) attach();
    // Needed even for the same controller, as the limits may have changed.
    controller_->setZoomRange(widget().props.minZoom, widget().props.maxZoom);
  }

  Widget build(BuildContext&) override {
    return LayoutBuilder({.builder = [this](BuildContext&, const BoxConstraints& c) {
      // An unbounded axis has no finite size to fill and falls back to 256.
      const Size size{std::isfinite(c.maxWidth) ? c.maxWidth : 256,
                      std::isfinite(c.maxHeight) ? c.maxHeight : 256};
      // Must come before content, so that the layers built below already see the fitted camera.
      if (controller_->setViewport(size)) {
        // A fit that waited for the size moved the camera: tell listeners once the frame is done.
        std::weak_ptr<MapController> weak = controller_;
        Binding::instance().addPostFrameCallback([weak] {
          if (auto c = weak.lock()) c->notifyListeners();
        });
      }
      return content(size);
    }});
  }

 private:
  void attach() {
    controller_ = widget().props.controller ? widget().props.controller
                                            : MapController::create(widget().props.initialCamera);
    controller_->setZoomRange(widget().props.minZoom, widget().props.maxZoom);
    // Prevents a second subscription to the controller already listened to.
    if (listening_ != controller_.get()) {
      listening_ = controller_.get();
      listenTo(controller_, [this, c = controller_.get()] {
        // A replaced controller may still notify, and must not rebuild this map. The raw pointer
        // is only compared, never dereferenced.
        if (c == controller_.get()) setState();
      });
    }
  }

  Widget content(Size size) {
    const auto& p = widget().props;
    Widget layers = std::make_shared<const MapScope>(MapScopeData{controller_->camera(), size, controller_},
                             SizedBox({.width = size.width,
                                       .height = size.height,
                                       .child = Stack({.fit = StackFit::expand,
                                                       .clipBehavior = Clip::hardEdge,
                                                       .children = p.layers})}));
    GestureDetectorProps gestures{
        .onTap = p.onTap ? std::function<void()>([this] {
          if (widget().props.onTap) widget().props.onTap(controller_->toLatLng(local(down_)));
        })
                         : std::function<void()>()};
    if (p.interactive) {
      gestures.onPanUpdate = [this](DragUpdateDetails d) { panBy(d.delta); };
    }
    gestures.child = std::move(layers);
    // The tap callback carries no position, so the pointer-down event is recorded here and a tap
    // is placed where the press began.
    return Listener({.onPointerDown = [this](const PointerEvent& e) { down_ = e; },
                     .onPointerSignal =
                         [this](const PointerEvent& e) {
                           if (widget().props.interactive) wheel(e);
                         },
                     .child = GestureDetector(std::move(gestures))});
  }

  // The event's place on the map, top left 0, 0.
  Offset local(const PointerEvent& e) {
    if (e.localPosition) return *e.localPosition;
    auto rect = laidOutRect(context().element());
    // With no laid-out rectangle the middle of the map is used, which makes a wheel turn zoom
    // about the centre.
    if (!rect) return {controller_->viewport().width / 2, controller_->viewport().height / 2};
    return {e.position.dx - rect->left, e.position.dy - rect->top};
  }

  void panBy(Offset delta) {
    const MapCamera& cam = controller_->camera();
    const Offset c = mercator::project(cam.center, cam.zoom);
    // The centre moves against the drag so the map follows the pointer: 10 pixels right puts the
    // centre 10 pixels further west.
    controller_->move(mercator::unproject({c.dx - delta.dx, c.dy - delta.dy}, cam.zoom), cam.zoom);
  }

  void wheel(const PointerEvent& e) {
    if (e.delta.dy == 0) return;
    const MapCamera cam = controller_->camera();
    // Scrolling by +48 takes zoom 4 to 3.5. The limit is applied here, not left to move, because
    // the centre below is worked out for the final zoom.
    const double zoom = std::clamp(cam.zoom - e.delta.dy / kWheelNotch * kZoomPerNotch,
                                   widget().props.minZoom, widget().props.maxZoom);
    if (zoom == cam.zoom) return;
    // The place under the pointer stays under it.
    const Offset at = local(e);
    // Must be read before the move, while the controller still has the old zoom.
    const LatLng under = controller_->toLatLng(at);
    const Size v = controller_->viewport();
    // Solves toScreen for the centre: the place at the new zoom, less the pointer's distance from
    // the middle of the viewport.
    const Offset p = mercator::project(under, zoom);
    controller_->move(
        mercator::unproject({p.dx - (at.dx - v.width / 2), p.dy - (at.dy - v.height / 2)}, zoom),
        zoom);
  }

  std::shared_ptr<MapController> controller_;
  const MapController* listening_ = nullptr;
  PointerEvent down_;
};

std::shared_ptr<StateBase> SlippyMapWidget::createState() const {
  return std::make_shared<SlippyMapState>();
}

// ---- Tiles --------------------------------------------------------------------------------------

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class MapTileLayerWidget : public StatefulWidget {
 public:
  explicit MapTileLayerWidget(MapTileLayerProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  MapTileLayerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps one entry per visible tile, keyed z/x/y. Building requests missing entries and draws the
// loaded ones; a finished load fills its entry and triggers another build.
class MapTileLayerState : public State<MapTileLayerWidget> {
 public:
  Widget build(BuildContext& context) override {
    const MapScopeData& scope = MapScope::of(context);
    const auto& p = widget().props;
    // Builds also happen when a tile arrives. Clearing failures only on a camera change stops a
    // broken tile from being requested again on each of those.
    if (!(scope.camera == lastCamera_)) {
      // A new view asks again for the tiles that failed in the last one.
      std::erase_if(tiles_, [](const auto& t) { return t.second.failed; });
      lastCamera_ = scope.camera;
    }
    // The nearest whole level is drawn scaled: camera zoom 4.4 shows level 4 tiles at about 338
    // pixels, and 4.6 shows level 5 at about 194.
    const int tz = std::clamp(static_cast<int>(std::lround(scope.camera.zoom)), p.minNativeZoom,
                              p.maxNativeZoom);
    const double scale = std::exp2(scope.camera.zoom - tz);
    const double shown = p.tileSize * scale;
    const Offset c = mercator::project(scope.camera.center, tz, p.tileSize);
    // The view's top left corner in pixels of level tz. Screen lengths are divided by scale to get
    // there and multiplied by it to get back.
    const Offset origin{c.dx - scope.viewport.width / 2 / scale,
                        c.dy - scope.viewport.height / 2 / scale};
    const int n = 1 << tz;
    // Columns may run below 0 or past n - 1 and are wrapped later; rows are cut off, as the world
    // does not repeat north to south.
    const int x0 = static_cast<int>(std::floor(origin.dx / p.tileSize));
    const int y0 = std::max(0, static_cast<int>(std::floor(origin.dy / p.tileSize)));
    // Ceiling less one leaves out a tile that only touches the edge: origin 0 and width 512 at
    // scale 1 end at column 1.
    const int x1 = static_cast<int>(
        std::ceil((origin.dx + scope.viewport.width / scale) / p.tileSize)) - 1;
    const int y1 = std::min(
        n - 1,
        static_cast<int>(std::ceil((origin.dy + scope.viewport.height / scale) / p.tileSize)) - 1);

    std::vector<Widget> children;
    std::unordered_map<std::string, bool> visible;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // The remainder of a negative number is negative in C++, hence the second step: with n =
        // 4, column -1 becomes 3.
        const TileCoord coord{tz, ((x % n) + n) % n, y};
        // One request per tile however many copies of the world the view shows.
        const std::string id =
            std::to_string(tz) + "/" + std::to_string(coord.x) + "/" + std::to_string(y);
        visible[id] = true;
        Tile& tile = request(id, coord);
        // Pending and failed tiles leave their square empty.
        if (!tile.bytes) continue;
        Widget image = makePrimitive(ImageProps{
            .source = {.kind = ImageSource::Kind::network, .path = tile.url},
            .width = shown,
            .height = shown,
            .fit = BoxFit::fill,
            .loadedBytes = tile.bytes});
        if (tile.fade && p.fadeIn.count() > 0) {
          image = TweenAnimationBuilder<double>(
              {.tween = {0.0, 1.0},
               .duration = p.fadeIn,
               .builder = [](BuildContext&, const double& v, const Widget& child) {
                 return Opacity({.opacity = v, .child = child});
               },
               .child = image});
        }
        // The key uses the unwrapped column, since one tile can appear in several copies of the
        // world and siblings need distinct keys.
        children.push_back(Positioned({.key = ValueKey(id + "@" + std::to_string(x)),
                                       .left = (x * p.tileSize - origin.dx) * scale,
                                       .top = (y * p.tileSize - origin.dy) * scale,
                                       .width = shown,
                                       .height = shown,
                                       .child = image}));
      }
    }
    // Tiles out of view are let go; their bytes stay in the image loader's cache.
    std::erase_if(tiles_, [&](const auto& t) { return !visible.count(t.first); });
    return IgnorePointer({.child = Stack({.fit = StackFit::expand, .children = std::move(children)})});
  }

 private:
  struct Tile {
    std::string url;
    Bytes bytes;
    bool failed = false;
    bool fade = false;
  };

  Tile& request(const std::string& id, const TileCoord& coord) {
    // Pending and failed entries count too, so an id is loaded once for as long as its entry
    // lives.
    if (auto it = tiles_.find(id); it != tiles_.end()) return it->second;
    const auto& p = widget().props;
    Tile& tile = tiles_[id];
    tile.url = tileUrl(p.urlTemplate, coord);
    auto f = ImageLoader::current().load(
        {.kind = ImageSource::Kind::network, .path = tile.url, .headers = p.headers});
    if (f.isReady() && !f.hasError()) {
      // Already in the cache: shown at once, no fade.
      tile.bytes = f.get();
      return tile;
    }
    std::weak_ptr<StateBase> weak = weak_from_this();
    // The load can outlast this state, so the weak pointer is locked before any member is touched
    // through this.
    f.onComplete([weak, this, id, coord, f, url = tile.url] {
      auto self = weak.lock();
      if (!self || !self->mounted()) return;
      // Looked up afresh because the entry may have been erased since, which would leave a
      // captured reference dangling. The address check rejects an entry recreated from another
      // template.
      auto it = tiles_.find(id);
      if (it == tiles_.end() || it->second.url != url) return;
      std::string error;
      if (f.hasError()) {
        try {
          std::rethrow_exception(f.error());
        } catch (const std::exception& e) {
          error = e.what();
        } catch (...) {
          error = "tile failed";
        }
      } else if (!imageDecodes(f.get())) {
        error = "tile is not an image";
      }
      if (!error.empty()) {
        // No setState here: the square was already blank and stays so.
        it->second.failed = true;
        if (widget().props.onTileError) widget().props.onTileError(coord, error);
        return;
      }
      setState([&] {
        it->second.bytes = f.get();
        it->second.fade = true;
      });
    });
    return tile;
  }

  std::unordered_map<std::string, Tile> tiles_;
  std::optional<MapCamera> lastCamera_;
};

std::shared_ptr<StateBase> MapTileLayerWidget::createState() const {
  return std::make_shared<MapTileLayerState>();
}

// ---- Markers ------------------------------------------------------------------------------------

class MapMarkerLayerWidget : public StatelessWidget {
 public:
  explicit MapMarkerLayerWidget(MapMarkerLayerProps p)
      : StatelessWidget(p.key), props(std::move(p)) {}
  MapMarkerLayerProps props;

  Widget build(BuildContext& context) const override {
    const MapScopeData& scope = MapScope::of(context);
    const Offset c = mercator::project(scope.camera.center, scope.camera.zoom);
    // Must use the tile size project defaults to, or the wrap below would shift by the wrong
    // width.
    const double world = 256 * std::exp2(scope.camera.zoom);
    std::vector<Widget> children;
    children.reserve(props.markers.size());
    for (std::size_t i = 0; i < props.markers.size(); ++i) {
      const MapMarker& m = props.markers[i];
      Offset p = mercator::project(m.point, scope.camera.zoom);
      // The copy of the world nearest the centre.
      if (p.dx - c.dx > world / 2) p.dx -= world;
      // At zoom 0 with the centre at longitude 170 (x = 249), a marker at -170 has x = 7. It is
      // more than 128 away, so it moves to 263, 14 pixels right of the centre.
      if (c.dx - p.dx > world / 2) p.dx += world;
      const double left = p.dx - c.dx + scope.viewport.width / 2 - m.size.width / 2;
      const double top = p.dy - c.dy + scope.viewport.height / 2 - m.size.height / 2;
      // Tests the marker's whole box, so one partly in view is still built.
      if (left > scope.viewport.width || top > scope.viewport.height ||
          left + m.size.width < 0 || top + m.size.height < 0)
        continue;
      Widget child = m.child;
      if (m.onTap || m.onLongPress)
        child = GestureDetector({.onTap = m.onTap, .onLongPress = m.onLongPress, .child = child});
      // The fallback key is the place in the full list, not among the built children, so markers
      // leaving the view do not change the keys of the rest.
      children.push_back(Positioned({.key = !m.key.empty() ? m.key : ValueKey(static_cast<std::int64_t>(i)),
                                     .left = left,
                                     .top = top,
                                     .width = m.size.width,
                                     .height = m.size.height,
                                     .child = std::move(child)}));
    }
    return Stack({.fit = StackFit::expand, .clipBehavior = Clip::none, .children = std::move(children)});
  }
};

}  // namespace

Widget SlippyMap(SlippyMapProps p) {
  return make<SlippyMapWidget>(std::move(p));
}

Widget MapTileLayer(MapTileLayerProps p) {
  return make<MapTileLayerWidget>(std::move(p));
}

Widget MapMarkerLayer(MapMarkerLayerProps p) {
  return make<MapMarkerLayerWidget>(std::move(p));
}

// Copies the template in one pass, so inserted numbers are not scanned again: "{z}/{x}/{y}.png"
// with z 3, x 4, y 2 gives "3/4/2.png". Other text in braces is kept as it is.
std::string tileUrl(const std::string& urlTemplate, const TileCoord& tile) {
  std::string out;
  out.reserve(urlTemplate.size() + 16);
  for (std::size_t i = 0; i < urlTemplate.size(); ++i) {
    // Near the end compare takes the shorter remainder, which simply does not match.
    if (urlTemplate.compare(i, 3, "{z}") == 0) {
      out += std::to_string(tile.z);
    } else if (urlTemplate.compare(i, 3, "{x}") == 0) {
      out += std::to_string(tile.x);
    } else if (urlTemplate.compare(i, 3, "{y}") == 0) {
      out += std::to_string(tile.y);
    } else {
      out += urlTemplate[i];
      continue;
    }
    // Skips two characters of the placeholder; the loop's own step skips the third.
    i += 2;
  }
  return out;
}

}  // namespace ui
