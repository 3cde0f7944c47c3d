// How a catalog part is priced on a document line.
#pragma once

#include <optional>
#include <string>

namespace app::PartsPricing {

// The part's own price when above 0; else its cost raised by the markup (a markup of 0 or less
// leaves the cost); 0 without a cost above 0. Unrounded.
double sellPrice(std::optional<double> price, std::optional<double> cost, double markupPercent);

// Without a percent sign: whole numbers without a decimal point, others with one decimal, rounded
// half away from zero on the decimal value ("0.15" gives "0.2").
std::string formatMarkup(double percent);

}  // namespace app::PartsPricing
