/*
 * Wraps the engine's map tile layer and rebuilds it after tile errors. An error schedules one
 * delayed retry; when it fires, the layer's key changes, so a fresh layer requests the tiles in
 * view. The retry count belongs to the current camera and starts over when build sees a different
 * one.
 */
#include "app/widgets/osm_tile_layer.h"

#include <optional>

#include "app/config/app_config.h"
#include "engine/widgets/slippy_map.h"

namespace app {

namespace {

constexpr char kPublicTileServer[] = "https://tile.openstreetmap.org";
constexpr char kDefaultUserAgent[] = "oskendel_map (com.mervald.oskendel)";

class OsmTileLayerWidget : public ui::StatefulWidget {
 public:
  explicit OsmTileLayerWidget(OsmTileLayerProps p) : StatefulWidget(p.key), props(p) {}
  OsmTileLayerProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class OsmTileLayerState : public ui::State<OsmTileLayerWidget> {
 public:
  void initState() override {
    // Both settings are read once per state, so a mounted layer does not notice later changes of
    // the environment.
    urlTemplate_ = osmTileUrlTemplate();
    userAgent_ = osmTileUserAgent();
  }

  ui::Widget build(ui::BuildContext& context) override {
    const ui::MapCamera& camera = ui::MapScope::of(context).camera;
    if (lastCamera_ && !(*lastCamera_ == camera)) {
      // A new view of the map gets its own retries.
      if (timer_) cancelTimer(*timer_);
      timer_.reset();
      retries_ = 0;
    }
    lastCamera_ = camera;
    return ui::MapTileLayer({.key = ui::ValueKey(static_cast<std::int64_t>(generation_)),
                             .urlTemplate = urlTemplate_,
                             .headers = {{"User-Agent", userAgent_}},
                             .onTileError = [this](const ui::TileCoord&, const std::string&) {
                               onTileError();
                             }});
  }

 private:
  void onTileError() {
    // Several tiles can fail together; while a timer is pending, their errors are folded into that
    // one retry.
    if (retries_ >= widget().props.maxRetries || timer_) return;
    // The count rises when the timer fires, not here, so the waits are 2 * (0 + 1) = 2, then 4,
    // then 6 seconds.
    timer_ = startTimer(std::chrono::seconds(2 * (retries_ + 1)), [this] {
      // Cleared so that errors from the new layer can pass the guard in onTileError and schedule
      // the next retry.
      timer_.reset();
      // A new key builds the layer anew: every tile in view is asked for again.
      setState([&] {
        ++retries_;
        ++generation_;
      });
    });
  }

  std::string urlTemplate_;
  std::string userAgent_;
  // Keeps growing across views, unlike retries_, so a retry gives the layer a key it has not had
  // before.
  int generation_ = 0;
  int retries_ = 0;
  std::optional<TimerId> timer_;
  std::optional<ui::MapCamera> lastCamera_;
};

std::shared_ptr<ui::StateBase> OsmTileLayerWidget::createState() const {
  return std::make_shared<OsmTileLayerState>();
}

}  // namespace

ui::Widget OsmTileLayer(OsmTileLayerProps p) {
  return ui::make<OsmTileLayerWidget>(p);
}

std::string osmTileUrlTemplate() {
  return AppConfig::serviceAddress("BALTRUNE_MAP_TILES_URL", kPublicTileServer) +
         "/{z}/{x}/{y}.png";
}

std::string osmTileUserAgent() {
  const char* agent = std::getenv("BALTRUNE_MAP_USER_AGENT");
  return agent && *agent ? agent : kDefaultUserAgent;
}

}  // namespace app
