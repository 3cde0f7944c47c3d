// A slippy map: raster tiles in Web Mercator under widget markers and overlays.
//
//   auto camera = MapController::create({.center = {39.83, -98.58}, .zoom = 4});
//   SlippyMap({.controller = camera,
//              .onTap = [](LatLng at) { ... },
//              .layers = {MapTileLayer({.urlTemplate = "https://tiles.example/{z}/{x}/{y}.png",
//                                       .headers = {{"User-Agent", "..."}}}),
//                         MapMarkerLayer({.markers = {...}}),
//                         Align({.alignment = Alignments::topCenter, .child = banner})}});
//
// Layers are drawn in order, the first lowest; every layer reads the camera through MapScope and
// rebuilds when it moves. Dragging pans, the wheel zooms about the pointer, a tap on no marker
// calls onTap with the place tapped. The camera controller moves and fits the view and notifies
// its listeners of every change; zoom is fractional.
//
// Tiles are fetched through ImageLoader::current() (the app's loader and its cache), 256 pixels
// by default, native zoom 0 to 19; deeper zoom enlarges the deepest tiles. A tile fades in over
// fadeIn once loaded. A tile that fails is dropped and reported to onTileError; it stays blank
// until the camera moves or the layer is built anew (give the layer a new key).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/change_notifier.h"
#include "base/clock.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/widget.h"

namespace ui {

struct LatLng {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LatLng&) const = default;
};

struct LatLngBounds {
  double south = 0, west = 0, north = 0, east = 0;
  bool operator==(const LatLngBounds&) const = default;
  // The smallest box holding every point; none for no points.
  static std::optional<LatLngBounds> around(const std::vector<LatLng>& points);
};

// Web Mercator in world pixels: the world is tileSize × 2^zoom pixels square, (0, 0) at the
// north-west corner. Latitudes beyond ±kMaxLatitude are clamped.
namespace mercator {
inline constexpr double kMaxLatitude = 85.0511287798066;
Offset project(LatLng point, double zoom, double tileSize = 256);
LatLng unproject(Offset pixel, double zoom, double tileSize = 256);
}  // namespace mercator

struct MapCamera {
  LatLng center;
  double zoom = 0;
  bool operator==(const MapCamera&) const = default;
};

struct FitBoundsOptions {
  EdgeInsets padding;
  double minZoom = 0;
  double maxZoom = 19;
  bool fractionalZoom = true;  // false: the zoom that fits, rounded down
};

// Moves the camera of one map. Changes notify listeners (the map and its layers, a screen).
class MapController : public base::ChangeNotifier {
 public:
  static std::shared_ptr<MapController> create(MapCamera initial = {});
  explicit MapController(MapCamera initial = {});

  const MapCamera& camera() const { return camera_; }
  // The map's size as last laid out; zero before its first layout.
  Size viewport() const { return viewport_; }

  void move(LatLng center, double zoom);
  // The camera that shows the box inside the viewport less padding; before the first layout
  // the fit waits for the viewport.
  void fitBounds(const LatLngBounds& bounds, FitBoundsOptions options = {});
  // The camera fitBounds would choose for a viewport.
  static MapCamera cameraFitting(const LatLngBounds& bounds, Size viewport,
                                 const FitBoundsOptions& options);

  // Map-local pixels (top left 0, 0) of a place and back, for the current camera and viewport.
  Offset toScreen(LatLng point) const;
  LatLng toLatLng(Offset local) const;

  // Zoom range of gestures and moves; the map sets it from its own.
  void setZoomRange(double minZoom, double maxZoom);
  // Called by the map as it lays out; true when a waiting fit moved the camera.
  bool setViewport(Size size);

 private:
  MapCamera clamped(MapCamera c) const;
  double minZoom_ = 0, maxZoom_ = 22;  // before camera_, which is clamped to them
  MapCamera camera_;
  Size viewport_;
  std::optional<std::pair<LatLngBounds, FitBoundsOptions>> pendingFit_;
};

// What every layer of a map reads: the camera and the map's size.
struct MapScopeData {
  MapCamera camera;
  Size viewport;
  std::shared_ptr<MapController> controller;
  bool operator==(const MapScopeData& o) const {
    return camera == o.camera && viewport == o.viewport && controller == o.controller;
  }
};
class MapScope : public InheritedValue<MapScopeData> {
 public:
  using InheritedValue::InheritedValue;
  // Throws std::logic_error outside a map.
  static const MapScopeData& of(BuildContext& context);
};

struct SlippyMapProps {
  Key key;
  // None: the map keeps its own, starting at initialCamera.
  std::shared_ptr<MapController> controller;
  MapCamera initialCamera;
  double minZoom = 0;
  double maxZoom = 22;
  bool interactive = true;  // drag and wheel move the camera
  std::function<void(LatLng)> onTap;  // a tap on no marker
  std::vector<Widget> layers;
};
Widget SlippyMap(SlippyMapProps p);

struct TileCoord {
  int z = 0, x = 0, y = 0;
  bool operator==(const TileCoord&) const = default;
};

struct MapTileLayerProps {
  Key key;  // a new key builds a fresh layer that asks for every tile again
  // "{z}", "{x}" and "{y}" are replaced by the tile's numbers.
  std::string urlTemplate;
  std::vector<std::pair<std::string, std::string>> headers;
  double tileSize = 256;
  int minNativeZoom = 0;
  int maxNativeZoom = 19;
  base::Duration fadeIn = std::chrono::milliseconds(100);
  std::function<void(const TileCoord&, const std::string& error)> onTileError;
};
Widget MapTileLayer(MapTileLayerProps p);
// The address of one tile by a template.
std::string tileUrl(const std::string& urlTemplate, const TileCoord& tile);

struct MapMarker {
  Key key;  // none: the marker's place in the list
  LatLng point;
  Size size = {40, 40};  // centred on the point
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  Widget child;
};
struct MapMarkerLayerProps {
  Key key;
  std::vector<MapMarker> markers;
};
// Markers outside the view are not built.
Widget MapMarkerLayer(MapMarkerLayerProps p);

}  // namespace ui
