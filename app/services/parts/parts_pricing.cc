#include "app/services/parts/parts_pricing.h"

#include <cmath>

#include "app/utils/money.h"

namespace app::PartsPricing {

double sellPrice(std::optional<double> price, std::optional<double> cost, double markupPercent) {
  if (price && *price > 0) return *price;
  if (!cost || !(*cost > 0)) return 0;
  if (markupPercent > 0) return *cost * (1 + markupPercent / 100);
  return *cost;
}

std::string formatMarkup(double percent) {
  // The double's own binary value would round 0.15 down; its shortest text is what was meant.
  const Money value = Money::fromDouble(percent);
  if (std::isfinite(percent) && std::trunc(percent) == percent) return value.toString(0);
  return value.toString(1);
}

}  // namespace app::PartsPricing
