// How the stock report screens write amounts and quantities.
#pragma once

#include <string>

#include "app/utils/money.h"

namespace app {

// The amount in the currency format ("$1,234.50").
std::string stockCurrency(Money amount);
// One decimal ("4.0", "-2.5").
std::string oneDecimal(double value);
// Rounded to a whole number, half away from zero ("72", "-1"); never "-0".
std::string wholeNumber(double value);

}  // namespace app
