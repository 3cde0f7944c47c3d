// The process's one trip measurement: position fixes through MileagePath while tracking, kept
// after stop (also after the screen that started it closed) until the next start.
#pragma once

#include <optional>
#include <string>

#include "app/services/mileage/mileage_path.h"
#include "base/change_notifier.h"
#include "base/future.h"
#include "base/stream.h"
#include "platform/device/geolocation.h"

namespace app {

class MileageTracker : public base::ChangeNotifier {
 public:
  static constexpr const char* kServiceOffMessage = "Turn on location to track this trip.";
  static constexpr const char* kPermissionMessage =
      "Allow location to track this trip. You can still type the distance.";

  static MileageTracker& instance();
  MileageTracker(const MileageTracker&) = delete;
  MileageTracker& operator=(const MileageTracker&) = delete;

  // None when tracking runs (started now or already running), else the message to show.
  base::Future<std::optional<std::string>> start();
  void stop();
  bool isTracking() const { return isTracking_; }
  double distanceIn(const std::string& unit) const { return distanceForUnit(path_.meters(), unit); }
  const MileagePath& path() const { return path_; }

 private:
  MileageTracker() = default;
  base::Future<std::optional<std::string>> ensurePermission();
  void onPosition(const device::Position& position);

  MileagePath path_;
  base::Subscription subscription_;
  bool isTracking_ = false;
};

}  // namespace app
