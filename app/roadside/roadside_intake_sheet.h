// The form in which a dispatcher records a roadside call taken over the phone. Opened as a
// bottom sheet from the board; closes with true once the call is on the board.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace device {
class Geolocation;
}

namespace ui {
class BuildContext;
}

namespace app {

// Keys: "roadside-intake-coordinates", "roadside-intake-use-location", "roadside-intake-place",
// "roadside-intake-type-<wire>", "roadside-intake-safe", "roadside-intake-highway",
// "roadside-intake-spare", "roadside-intake-lock-key", "roadside-intake-vehicle",
// "roadside-intake-name", "roadside-intake-phone", "roadside-intake-notes", "roadside-intake-save".
class RoadsideIntakeSheet : public ui::StatefulWidget {
 public:
  // Without a geolocation, the device's own.
  explicit RoadsideIntakeSheet(device::Geolocation* geolocation = nullptr, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  device::Geolocation* geolocation;
};

// Opens the sheet; true when a call was saved.
base::Future<bool> showRoadsideIntakeSheet(ui::BuildContext& context,
                                           device::Geolocation* geolocation = nullptr);

}  // namespace app
