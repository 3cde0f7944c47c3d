// The roadside screens' own rules: how long a caller has waited, the intake sheet's vehicle line
// split into year, make and model, and the day a promised arrival time falls on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/time.h"

namespace app {

// "just now", "59 min", "1h 0m"; empty without a creation time. Whole minutes, fractions dropped.
std::string roadsideWaitingFor(const std::optional<base::DateTime>& createdAt,
                               const base::DateTime& now);

struct RoadsideVehicle {
  std::optional<std::int64_t> year;
  std::optional<std::string> make;
  std::optional<std::string> model;
  bool operator==(const RoadsideVehicle&) const = default;
};

// "2015 Ford F-150 XL": 2015, Ford, F-150 XL. Without a leading year (or with the year alone) the
// whole line is the make.
RoadsideVehicle splitRoadsideVehicle(const std::string& text);

// Today at that local hour and minute, or tomorrow's when that moment has passed.
base::DateTime roadsidePromisedArrival(int hour, int minute, const base::DateTime& now);

// A whole number typed in a field, trimmed; none for anything else (also past the 64-bit range).
std::optional<std::int64_t> roadsideWholeNumber(const std::string& text);

}  // namespace app
