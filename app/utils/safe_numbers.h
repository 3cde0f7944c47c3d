// Guards for numbers that may be missing or not finite.
#pragma once

#include <cstdint>
#include <optional>

namespace app {

struct SafeNumbers {
  static bool isValidLatLng(std::optional<double> lat, std::optional<double> lng);
  // Nearest integer, halves away from zero; saturates at the 64-bit range.
  static std::int64_t roundOr(std::optional<double> value, std::int64_t fallback);
  static double finiteOr(std::optional<double> value, double fallback);
};

// Nearest integer with halves away from zero, saturating instead of overflowing.
std::int64_t roundHalfAwayFromZero(double value);

}  // namespace app
