#include "app/utils/safe_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/utils/unicode_text.h"

namespace app {

std::int64_t roundHalfAwayFromZero(double value) {
  double r = std::round(value);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::optional<double> parseTypedNumber(std::string_view text) {
  const std::string trimmed = trimText(text);
  std::string_view digits = trimmed;
  // from_chars takes a minus sign but no plus sign.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [p, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || p != end || !std::isfinite(value)) return std::nullopt;
  return value;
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
