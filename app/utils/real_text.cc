/*
 * Turns a double into its shortest round-trip text by taking the digits and exponent from
 * std::to_chars and placing the decimal point itself. The editable form prints whole values of
 * modest size as integers and leaves the rest to the general form.
 */
#include "app/utils/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace app {

std::string realToText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // -0.0 equals 0, so only the sign bit tells them apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  std::size_t ePos = sci.find('e');
  int exp = std::atoi(sci.c_str() + ePos + 1);
  std::string digits;
  for (std::size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);

  if (exp < -6 || exp > 20) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "e";
    out += exp > 0 ? "+" : "";
    out += std::to_string(exp);
    return out;
  }
  // 123456.5 has digits 1234565 and exponent 5, so six digits precede the point.
  int intDigits = exp + 1;
  std::string out = sign;
  if (intDigits <= 0) {
    // 1e-6 gives intDigits -5: five zeros, then the digit 1.
    out += "0." + std::string(static_cast<std::size_t>(-intDigits), '0') + digits;
  } else if (static_cast<std::size_t>(intDigits) >= digits.size()) {
    out += digits + std::string(intDigits - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
  }
  return out;
}

std::string editableNumberText(double value) {
  // Below 1e15 the cast to long long cannot overflow.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  return realToText(value);
}

}  // namespace app
