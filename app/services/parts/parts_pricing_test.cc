// Sell prices from price, cost and markup, and how a markup reads.
#include "app/services/parts/parts_pricing.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PartsPricingTest, SellPrice) {
  struct Case {
    std::optional<double> price, cost;
    const char* markup;
    const char* want;
  };
  const Case cases[] = {
      {0, 10, "25", "12.5"},            // no price: cost with markup
      {-3, 10, "25", "12.5"},           // a negative price is no price either
      {0, std::nullopt, "25", "0"},     // nothing to price from
      {std::nullopt, 0, "25", "0"},     // a cost of 0 is no cost
      {std::nullopt, 10, "-20", "10"},  // a negative markup leaves the cost
      {std::nullopt, 10, "0", "10"},    //
      {11, 10, "100", "11"},            // an own price wins over a higher marked-up cost
      {std::nullopt, 10.1, "15", "11.615"},  // exact, not the double's 11.614999…
      {std::nullopt, 4.45, "10", "4.895"},   // nor its 4.8950000000000005
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartsPricing::sellPrice(c.price, c.cost, *Money::parse(c.markup)),
              *Money::parse(c.want))
        << c.price.value_or(-1) << " " << c.cost.value_or(-1) << " " << c.markup;
}

TEST(PartsPricingTest, FormatMarkup) {
  const std::pair<double, const char*> cases[] = {
      {25.0, "25"},     {-5.0, "-5"},  {100.0, "100"}, {12.5, "12.5"},    {12.34, "12.3"},
      {33.333, "33.3"}, {0.05, "0.1"}, {0.15, "0.2"},  {-12.25, "-12.3"}, {0, "0"},
  };
  for (const auto& [percent, want] : cases)
    EXPECT_EQ(PartsPricing::formatMarkup(percent), want) << percent;
}

}  // namespace
}  // namespace app
