// Directions to an address in the user's navigation app. The app chosen as default on this device
// opens at once; choosing one belongs to the maps area, which is not available yet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kPreferredMapNavAppKey = "preferred_map_nav_app_v1";
inline constexpr const char* kMapAppPickerNotAvailableYet =
    "Choosing a navigation app is not available yet.";

struct MapDirectionsOptions {
  bool alwaysPick = false;
  std::optional<double> latitude, longitude;
};

class MapDirectionsLauncher {
 public:
  // Completes when the directions were handed on or the choice was closed. A failure to open is
  // shown in a snack bar while the calling screen is still shown.
  static base::Future<void> openOrPick(std::string address, ui::BuildContext& context,
                                       std::optional<std::string> label,
                                       MapDirectionsOptions options = {});

  // The links tried in order for a stored app id ("google", "apple", "waze", "osm", "organic",
  // "system"; an unknown id counts as "system"). Empty when the app needs coordinates it lacks.
  static std::vector<std::string> directionLinks(const std::string& appId,
                                                 const std::string& address,
                                                 const std::optional<std::string>& label,
                                                 std::optional<double> latitude,
                                                 std::optional<double> longitude);
};

}  // namespace app
