/*
 * Reads numbers typed into document lines, writes them back as text and adds amounts without
 * overflow.
 */
#include "app/utils/line_numbers.h"

#include <limits>

#include "app/utils/unicode_text.h"

namespace app {

std::optional<Money> parseLineNumber(const std::string& text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  return Money::parse(trimmed);
}

std::string formatLineQuantity(Money value, int places) {
  if (value.roundedTo(0) == value) return value.toString(0);
  return value.toString(places);
}

Money saturatingAdd(Money a, Money b) {
  constexpr Money::Units kMax = std::numeric_limits<Money::Units>::max();
  const Money::Units x = a.units(), y = b.units();
  // The room left is compared before adding, because signed overflow is undefined. The lower limit
  // is -kMax, which mirrors the upper one.
  if (y > 0 && x > kMax - y) return Money::fromUnits(kMax);
  if (y < 0 && x < -kMax - y) return Money::fromUnits(-kMax);
  return Money::fromUnits(x + y);
}

}  // namespace app
