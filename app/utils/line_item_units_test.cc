/*
 * Checks which unit word a document line gets and how its quantity is printed. The first table
 * follows the order of the rules, the second the choice between one and two decimals.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/utils/line_item_units.h"

namespace app {
namespace {

using Opt = std::optional<std::string>;

// Several rows satisfy more than one rule on purpose, so reordering the rules breaks them. Part id
// 0 still counts as a part, because only its presence matters. "Flat" is no known type, so the row
// with "LABOR" is decided by its description.
TEST(LineItemUnitsTest, InferTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* description;
    std::optional<std::int64_t> partId;
    Opt type, unit, want;
  } cases[] = {
      {"Valve", 12, "per_hour", " Box ", "Box"},  // own unit, trimmed, case kept
      {"labor", 0, std::nullopt, std::nullopt, "ea"},  // a part wins over the description
      {"labor", std::nullopt, std::nullopt, std::nullopt, "hours"},
      {"Service call", std::nullopt, "per_hour", "   ", "hours"},  // a blank unit is ignored
      {"Widget", std::nullopt, "per_unit", std::nullopt, "ea"},
      {"Install", std::nullopt, "flat", std::nullopt, "ea"},
      {"Tile", std::nullopt, "per_sqft", std::nullopt, "sqft"},
      {"Trim", std::nullopt, "per_linft", std::nullopt, "lin ft"},
      {"Install", std::nullopt, "PER_HOUR", std::nullopt, std::nullopt},  // exact match only
      {"Install", std::nullopt, " flat", std::nullopt, std::nullopt},
      {"Tech LABOR", std::nullopt, "Flat", std::nullopt, "hours"},
      {"Rate $85/HR", std::nullopt, std::nullopt, std::nullopt, "hours"},
      {"Two hours on site", std::nullopt, std::nullopt, std::nullopt, "hours"},
      {"Filter", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineItemUnits::infer(c.description, c.partId,
                                   {.serviceUnitType = c.type, .unit = c.unit}),
              c.want)
        << c.description;
  }
}

// The quantities are given as text and parsed to Money, so 2.005 stays exact; as a binary double
// it would lie slightly below the half.
TEST(LineItemUnitsTest, QuantityTextKeepsOneOrTwoDecimals) {
  struct Case {
    Opt unit;
    const char* quantity;
    const char* want;
  } cases[] = {
      {"ea", "2", "2.0 ea"},       {"hours", "1.5", "1.5 hours"}, {std::nullopt, "3", "3.0"},
      {"  ", "1.25", "1.25"},      {std::nullopt, "4", "4.0"},    {"ft", "0.1", "0.1 ft"},
      {std::nullopt, "2.25", "2.25"}, {std::nullopt, "2.333", "2.33"},
      {std::nullopt, "2.999", "3.0"}, {std::nullopt, "-1.5", "-1.5"},
      {" sqft ", "2.005", "2.01 sqft"},  // halves away from zero on the exact value
      {std::nullopt, "0", "0.0"},
  };
  for (const auto& c : cases) {
    // The parse result is used without a check, so every quantity in the table must be a valid
    // number.
    EXPECT_EQ(LineItemUnits::formatQuantity(c.unit, *Money::parse(c.quantity)), c.want)
        << c.quantity;
  }
}

}  // namespace
}  // namespace app
