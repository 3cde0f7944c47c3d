#include "app/utils/safe_numbers.h"

#include <cmath>
#include <limits>

namespace app {

std::int64_t roundHalfAwayFromZero(double value) {
  double r = std::round(value);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

bool SafeNumbers::isValidLatLng(std::optional<double> lat, std::optional<double> lng) {
  if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng)) return false;
  return *lat >= -90 && *lat <= 90 && *lng >= -180 && *lng <= 180;
}

std::int64_t SafeNumbers::roundOr(std::optional<double> value, std::int64_t fallback) {
  if (!value || !std::isfinite(*value)) return fallback;
  return roundHalfAwayFromZero(*value);
}

double SafeNumbers::finiteOr(std::optional<double> value, double fallback) {
  if (!value || !std::isfinite(*value)) return fallback;
  return *value;
}

}  // namespace app
