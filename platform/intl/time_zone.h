// Wall-clock readings of instants in a zone of the tz database, for times that belong to a place
// (a shop's open hours) rather than to this device.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace intl {

// Microseconds of a wall clock, with no zone attached.
using WallClock = std::chrono::local_time<std::chrono::microseconds>;

class TimeZone {
 public:
  // An IANA id ("America/New_York", "UTC"); std::nullopt when the id is not known.
  static std::optional<TimeZone> named(std::string_view id);
  // The device's zone: its offsets are those of the device's local times (TZ, else the
  // system's zone), and its id the tz database's name for it where ICU finds one.
  static TimeZone host();

  const std::string& id() const;
  base::Duration offsetAt(const base::DateTime& instant) const;
  WallClock wallClock(const base::DateTime& instant) const {
    return WallClock(std::chrono::microseconds(instant.microsecondsSinceEpoch()) +
                     offsetAt(instant));
  }

  struct Impl;

 private:
  explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace intl
