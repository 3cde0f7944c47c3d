#include "app/services/parts/parts_pricing.h"

#include <cmath>

#include "app/utils/money.h"

namespace app::PartsPricing {

Money sellPrice(std::optional<Money> price, std::optional<Money> cost, Money markupPercent) {
  if (price && *price > Money()) return *price;
  if (!cost || !(*cost > Money())) return Money();
  if (!(markupPercent > Money())) return *cost;
  const Money hundred = Money::fromInt(100);
  return *cost * (Money::fromInt(1) + *Money::divide(markupPercent, hundred, Money::kPlaces));
}

Money sellPrice(std::optional<double> price, std::optional<double> cost, Money markupPercent) {
  auto exact = [](std::optional<double> v) {
    return v ? std::optional<Money>(Money::fromDouble(*v)) : std::nullopt;
  };
  return sellPrice(exact(price), exact(cost), markupPercent);
}

std::string formatMarkup(double percent) {
  // The double's own binary value would round 0.15 down; its shortest text is what was meant.
  const Money value = Money::fromDouble(percent);
  if (std::isfinite(percent) && std::trunc(percent) == percent) return value.toString(0);
  return value.toString(1);
}

}  // namespace app::PartsPricing
