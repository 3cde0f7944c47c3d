/*
 * Parses typed numbers and money, and replaces missing or non-finite values by a fallback. Money
 * text is checked by hand for sign, dollar and grouping, rewritten as a plain decimal and passed
 * to the number parser, which does the conversion and the finite check. Refused text gives an
 * empty optional.
 */
#include "app/utils/safe_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/utils/unicode_text.h"

namespace app {

std::int64_t roundHalfAwayFromZero(double value) {
  double r = std::round(value);
  // This limit is 2^63, the nearest double to the int64 maximum; casting a double that large would
  // be undefined. NaN satisfies neither comparison, so callers must exclude it first, as roundOr
  // does.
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
    // Without this, "+-5" would lose its plus and be read as -5.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [p, ec] = std::from_chars(digits.data(), end, value);
  // from_chars stops at the first character it cannot use, so p != end refuses "12abc"; it also
  // accepts "inf", hence the finite test.
  if (ec != std::errc() || p != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parseTypedMoney(std::string_view text) {
  const std::string trimmed = trimText(text);
  std::string_view rest = trimmed;
  bool negative = false, signed_ = false;
  // Takes at most one sign in all, so the second minus of "-$-1" stays in place and the digit loop
  // refuses it.
  const auto takeSign = [&] {
    if (!signed_ && !rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
      negative = rest.front() == '-';
      signed_ = true;
      rest.remove_prefix(1);
    }
  };
  takeSign();
  if (!rest.empty() && rest.front() == '$') {
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    takeSign();  // "$-120" as well as "-$120"
  }
  const std::size_t point = rest.find('.');
  const std::string_view whole = rest.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
  std::string plain = negative ? "-" : "";
  // Separators only between groups of three, so "1,25" is not read as 125.
  std::size_t group = 0;
  bool grouped = false;
  for (const char c : whole) {
    if (c == ',') {
      // A comma needs one to three digits before it, and exactly three after an earlier comma:
      // "12,34,567" fails at its second comma.
      if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else if (c >= '0' && c <= '9') {
      plain += c;
      ++group;
    } else {
      return std::nullopt;
    }
  }
  // The last group has no comma after it, so its length is checked here.
  if (grouped && group != 3) return std::nullopt;
  for (const char c : fraction)
    if (c < '0' || c > '9') return std::nullopt;
  if (whole.empty() && fraction.empty()) return std::nullopt;
  plain += whole.empty() ? "0" : "";
  if (point != std::string_view::npos) plain += "." + std::string(fraction);
  return parseTypedNumber(plain);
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
