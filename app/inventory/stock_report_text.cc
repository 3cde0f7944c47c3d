/*
 * Formats stock amounts through intl and quantities to one decimal or none.
 */
#include "app/inventory/stock_report_text.h"

#include <cmath>
#include <cstdio>

#include "platform/intl/intl.h"

namespace app {

std::string stockCurrency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

std::string oneDecimal(double value) {
  return Money::fromDouble(value).toString(1);
}

std::string wholeNumber(double value) {
  const double rounded = std::round(value);
  char text[32];
  // -0.3 rounds to -0.0, which equals 0 and is printed as plain 0.
  std::snprintf(text, sizeof text, "%.0f", rounded == 0 ? 0.0 : rounded);
  return text;
}

}  // namespace app
