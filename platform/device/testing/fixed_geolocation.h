// A position facility for tests of what asks for one fix: location is on with a position set,
// off without. Held, it keeps the answer until the test releases it.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/device/geolocation.h"

namespace device::testing {

class FixedGeolocation : public Geolocation {
 public:
  std::optional<Position> position;
  bool hold = false;
  int asked = 0;

  base::Future<bool> isLocationServiceEnabled() override {
    ++asked;
    return base::Future<bool>::ready(position.has_value());
  }
  base::Future<LocationPermission> checkPermission() override {
    return base::Future<LocationPermission>::ready(LocationPermission::whileInUse);
  }
  base::Future<LocationPermission> requestPermission() override { return checkPermission(); }
  base::Subscription watchPositions(const PositionSettings&,
                                    std::function<void(const Position&)> onPosition,
                                    std::function<void(std::exception_ptr)>) override {
    if (hold) {
      held_ = std::move(onPosition);
    } else if (position) {
      onPosition(*position);
    }
    return base::Subscription([] {});
  }
  bool holding() const { return static_cast<bool>(held_); }
  void release() {
    if (auto send = std::exchange(held_, nullptr); send && position) send(*position);
  }

 private:
  std::function<void(const Position&)> held_;
};

}  // namespace device::testing
