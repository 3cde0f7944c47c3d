// The ways of travel a mileage entry records, and how a distance or hours figure reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class TravelMode {
  car,
  van,
  heavyVehicle,
  onFoot,
  bicycle,
  motorcycle,
  equipment,
  boat,
  other
};

struct TravelModes {
  static constexpr TravelMode kAll[] = {
      TravelMode::car,       TravelMode::van,     TravelMode::heavyVehicle,
      TravelMode::onFoot,    TravelMode::bicycle, TravelMode::motorcycle,
      TravelMode::equipment, TravelMode::boat,    TravelMode::other};
  static std::string_view key(TravelMode mode);
  static std::string_view label(TravelMode mode);
  // "hr" for a mode measured in hours of operation, else "mi".
  static std::string_view unit(TravelMode mode);
  // The mode stored under that key; car for any other text or none.
  static TravelMode fromKey(const std::optional<std::string>& key);
};

// No decimals for a whole value, else one (rounded); then a space and the unit.
std::string formatDistance(double value, std::string_view unit);

}  // namespace app
