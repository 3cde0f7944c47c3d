/*
 * Turns the device's position stream into one running trip. start gets permission, clears path_
 * and subscribes; each fix then goes through onPosition into path_, and listeners are told. stop
 * cancels the subscription but leaves path_ alone, so the distance stays readable until the next
 * start.
 */
#include "app/services/mileage/mileage_tracker.h"

#include "base/debug_log.h"

namespace app {
namespace {

const device::PositionSettings kSettings{.highAccuracy = true, .distanceFilterMeters = 5};

}  // namespace

MileageTracker& MileageTracker::instance() {
  static MileageTracker* tracker = new MileageTracker();
  return *tracker;
}

base::Future<std::optional<std::string>> MileageTracker::ensurePermission() {
  device::Geolocation& location = device::geolocation();
  if (!co_await location.isLocationServiceEnabled()) co_return kServiceOffMessage;
  auto permission = co_await location.checkPermission();
  // Only a plain denial leads to a prompt; any other state is judged as it stands.
  if (permission == device::LocationPermission::denied)
    permission = co_await location.requestPermission();
  if (permission == device::LocationPermission::always ||
      permission == device::LocationPermission::whileInUse)
    co_return std::nullopt;
  co_return kPermissionMessage;
}

base::Future<std::optional<std::string>> MileageTracker::start() {
  if (isTracking_) co_return std::nullopt;
  if (auto message = co_await ensurePermission()) co_return message;
  // A second start that waited for the same answer finds the trip already running.
  if (isTracking_) co_return std::nullopt;
  path_.reset();
  // Set after the path is cleared and before listeners are told, so they see a running trip at
  // distance zero.
  isTracking_ = true;
  notifyListeners();
  subscription_ = device::geolocation().watchPositions(
      kSettings, [this](const device::Position& p) { onPosition(p); },
      [](std::exception_ptr error) {
        base::debugConsole("MileageTracker stream error: " + base::describeError(error));
      });
  co_return std::nullopt;
}

void MileageTracker::onPosition(const device::Position& position) {
  path_.add(MileageFix{position.latitude, position.longitude, position.timestamp,
                       position.accuracyMeters});
  // Listeners hear of each fix, also one that the path leaves out of the distance.
  notifyListeners();
}

void MileageTracker::stop() {
  subscription_.cancel();
  if (!isTracking_) return;
  isTracking_ = false;
  notifyListeners();
}

}  // namespace app
