// Directions to an address in the user's navigation app. The app chosen as default on this device
// opens at once; without one (or on a long press of the directions button) a sheet offers the
// apps, where a star makes one the default or clears it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/models/map_nav_app.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kPreferredMapNavAppKey = "preferred_map_nav_app_v1";

// The default navigation app of this device, kept in its preferences. Read and write failures
// reach the caller.
class MapNavPreferenceService {
 public:
  static MapNavPreferenceService& instance();
  // None while no default is stored; a stored id of no app reads as the system default.
  base::Future<std::optional<MapNavApp>> getPreferred();
  base::Future<void> setPreferred(MapNavApp app);
  base::Future<void> clearPreferred();
};

struct MapDirectionsOptions {
  bool alwaysPick = false;
  std::optional<double> latitude, longitude;
};

class MapDirectionsLauncher {
 public:
  // With a default app (and without alwaysPick) opens directions in it, a failure shown in a snack
  // bar while the calling screen is still shown; otherwise opens the picker sheet. Completes when
  // the directions were handed on or the sheet was closed.
  static base::Future<void> openOrPick(std::string address, ui::BuildContext& context,
                                       std::optional<std::string> label,
                                       MapDirectionsOptions options = {});

  // The picker sheet; completes once it is closed and the directions of a tapped row were handed
  // on (their failure shown in a snack bar while the calling screen is still shown).
  static base::Future<void> showPicker(std::string address, ui::BuildContext& context,
                                       std::optional<std::string> label,
                                       std::optional<double> latitude,
                                       std::optional<double> longitude);
};

// The directions button: an icon button with the tooltip "Directions" that opens directions in
// the default app (press) or always through the picker (long press); nothing at all for a blank
// address. While a request runs it shows a small progress circle and takes no presses.
class MapDirectionsButton : public ui::StatefulWidget {
 public:
  struct Props {
    ui::Key key;
    std::optional<std::string> address, label;
    std::optional<double> latitude, longitude;
  };
  explicit MapDirectionsButton(Props props)
      : ui::StatefulWidget(props.key), props(std::move(props)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  Props props;
};

// Keys: the button "map-directions-button"; in the sheet "map-app-picker", its status line
// "map-app-picker-status", per app (by stored id) the row "map-app-<id>" and its star
// "map-app-star-<id>".

}  // namespace app
