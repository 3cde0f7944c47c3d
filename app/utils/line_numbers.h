// The number texts of document line editors: a field's text read as a number, and quantities and
// rates written back.
#pragma once

#include <optional>
#include <string>

#include "app/utils/money.h"

namespace app {

// A field's text as a number, none when it is no decimal number ("1,000", "abc", "-" and values
// out of range are none).
std::optional<Money> parseLineNumber(const std::string& text);
// Whole values without decimals, others with `places` decimals, halves away from zero.
std::string formatLineQuantity(Money value, int places);
// Sums that stay at the largest value instead of overflowing.
Money saturatingAdd(Money a, Money b);

}  // namespace app
