// The street-map tiles under the app's maps: the tile server's standard raster tiles, retried after
// failures, at most maxRetries times per view of the map (2, 4, then 6 seconds apart).
//
// The server and the User-Agent are settings: BALTRUNE_MAP_TILES_URL (the root the path
// "/{z}/{x}/{y}.png" is appended to) and BALTRUNE_MAP_USER_AGENT, with public defaults.
#pragma once

#include <string>

#include "engine/core/element.h"

namespace app {

struct OsmTileLayerProps {
  ui::Key key;
  int maxRetries = 3;
};
// Place it first among a ui::SlippyMap's layers.
ui::Widget OsmTileLayer(OsmTileLayerProps p = {});

// The tile address template and the User-Agent every tile request carries.
std::string osmTileUrlTemplate();
std::string osmTileUserAgent();

}  // namespace app
