/*
 * Gives each travel mode its key, label and unit, and writes figures with their unit. Keys and
 * labels come from one table, whose rows must stay in step with the enumeration when a mode is
 * added.
 */
#include "app/services/mileage/travel_mode.h"

#include <cmath>
#include <cstdio>

#include "app/models/keyed_enum.h"

namespace app {
namespace {

// In the order of the enumeration.
constexpr KeyedEnumInfo kModes[] = {
    {"car", "Car / Personal vehicle"},
    {"van", "Van / Box truck"},
    {"heavy_vehicle", "Heavy vehicle (concrete, dump)"},
    {"on_foot", "On foot (walking, running)"},
    {"bicycle", "Bicycle / E-bike"},
    {"motorcycle", "Motorcycle / ATV"},
    {"equipment", "Equipment / Machine (by hours)"},
    {"boat", "Boat / Marine"},
    {"other", "Other"},
};

}  // namespace

std::string_view TravelModes::key(TravelMode mode) {
  return keyedEnumInfo(kModes, mode).key;
}
std::string_view TravelModes::label(TravelMode mode) {
  return keyedEnumInfo(kModes, mode).label;
}
std::string_view TravelModes::unit(TravelMode mode) {
  return mode == TravelMode::equipment ? "hr" : "mi";
}

TravelMode TravelModes::fromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kModes, key, TravelMode::car);
}

std::string formatDistance(double value, std::string_view unit) {
  char text[64];
  // A whole 12 reads "12 mi" and 12.34 reads "12.3 mi". The test looks at the value before
  // rounding, so 2.96 reads "3.0 mi", not "3 mi".
  if (std::isfinite(value) && value == std::floor(value))
    std::snprintf(text, sizeof text, "%.0f", value);
  else
    std::snprintf(text, sizeof text, "%.1f", value);
  return std::string(text) + " " + std::string(unit);
}

}  // namespace app
