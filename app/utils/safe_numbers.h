// Guards for numbers that may be missing or not finite.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

struct SafeNumbers {
  static bool isValidLatLng(std::optional<double> lat, std::optional<double> lng);
  // Nearest integer, halves away from zero; saturates at the 64-bit range.
  static std::int64_t roundOr(std::optional<double> value, std::int64_t fallback);
  static double finiteOr(std::optional<double> value, double fallback);
};

// Nearest integer with halves away from zero, saturating instead of overflowing.
std::int64_t roundHalfAwayFromZero(double value);

// A decimal as a field takes it (surrounding blanks ignored); none for text that is no finite
// number, so "1e999" is refused rather than taken as infinite.
std::optional<double> parseTypedNumber(std::string_view text);

// A typed amount of money: a sign, a leading "$" and thousands separators ("$1,250.50") allowed;
// none for anything else that is no plain finite decimal ("1e999", "12abc", "1,25").
std::optional<double> parseTypedMoney(std::string_view text);

}  // namespace app
