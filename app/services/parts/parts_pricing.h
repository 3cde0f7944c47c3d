// How a catalog part is priced on a document line.
#pragma once

#include <optional>
#include <string>

#include "app/utils/money.h"

namespace app::PartsPricing {

// The part's own price when above 0; else its cost raised by the markup (a markup of 0 or less
// leaves the cost); 0 without a cost above 0. Exact decimals, unrounded, so a line priced from a
// pick and one priced from an edited markup round alike.
Money sellPrice(std::optional<Money> price, std::optional<Money> cost, Money markupPercent);
// The same from a catalog row's numbers, each read through its shortest text (10.1 is 10.1).
Money sellPrice(std::optional<double> price, std::optional<double> cost, Money markupPercent);

// Without a percent sign: whole numbers without a decimal point, others with one decimal, rounded
// half away from zero on the decimal value ("0.15" gives "0.2").
std::string formatMarkup(double percent);

}  // namespace app::PartsPricing
