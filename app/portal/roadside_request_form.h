// The portal's roadside request: where the customer is (the phone's position or words), what is
// wrong, whether they are safe, the wheel, the vehicle, a callback number, notes and photos; sent
// with the portal token, then each photo on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/widget.h"

namespace device {
class Geolocation;
}

namespace app {

struct RoadsidePhoto {
  std::vector<std::uint8_t> bytes;
  std::string mimeType;
};

// Keys: "roadside-form-share", "roadside-form-shared", "roadside-form-place",
// "roadside-form-type-<wire>", "roadside-form-safe", "roadside-form-highway",
// "roadside-form-waiting", "roadside-form-wheel", "roadside-form-spare", "roadside-form-lock-key",
// "roadside-form-tire", "roadside-form-year", "roadside-form-color", "roadside-form-make",
// "roadside-form-model", "roadside-form-plate", "roadside-form-phone", "roadside-form-notes",
// "roadside-form-photo-<n>", "roadside-form-photo-remove-<n>", "roadside-form-take-photo",
// "roadside-form-submit".
struct RoadsideRequestFormProps {
  ui::Key key;
  std::string token;
  std::optional<std::string> phone;
  // Run after an accepted request (the portal loads itself again).
  std::function<base::Future<void>()> onRequested;
  std::vector<ui::Widget> above;
  device::Geolocation* geolocation = nullptr;  // none: the device's own
  // A picture from the camera, or none when cancelled; the default asks the desktop for one.
  std::function<base::Future<std::optional<RoadsidePhoto>>()> takePhoto;
};

class RoadsideRequestForm : public ui::StatefulWidget {
 public:
  explicit RoadsideRequestForm(RoadsideRequestFormProps props);
  std::shared_ptr<ui::StateBase> createState() const override;

  RoadsideRequestFormProps props;
  static constexpr std::size_t kMaxPhotos = 10;
};

}  // namespace app
