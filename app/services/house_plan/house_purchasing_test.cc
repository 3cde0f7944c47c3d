// The house buy list's one-line text, the buy-week line's reasons and the house money text.
#include "app/services/house_plan/house_purchasing.h"
#include "app/models/two_product_ops.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The cases cover what drops out of the line: a store of only spaces goes with its brackets, an
// empty title leaves "3 box", and a missing cost leaves no dollar part.
TEST(HousePurchasingTest, DisplayLineOfABuyItem) {
  const auto item = [](double quantity, std::optional<std::string> unit, std::string title,
                       std::optional<std::string> store, bool bought,
                       std::optional<double> estimate, std::optional<double> actual) {
    HouseBuyItem i;
    i.quantity = quantity;
    i.unit = std::move(unit);
    i.title = std::move(title);
    i.store = std::move(store);
    i.isBought = bought;
    i.estimatedCost = estimate;
    i.actualCost = actual;
    return i;
  };
  struct Case {
    HouseBuyItem item;
    const char* line;
  } cases[] = {
      {item(3, "box", "Drywall screws", "Depot", false, 42, std::nullopt),
       "3 box Drywall screws (Depot) · $42"},
      {item(2.5, std::nullopt, "Tile", "   ", false, std::nullopt, std::nullopt), "2.5 Tile"},
      {item(3, "box", "", std::nullopt, false, std::nullopt, std::nullopt), "3 box"},
      {item(1, std::nullopt, "Sink", std::nullopt, true, 100, 1234.5), "1 Sink · $1234.50"},
      {item(1, std::nullopt, "Sink", std::nullopt, false, 100, 1234.5), "1 Sink · $100"},
  };
  // The two Sink rows hold the same costs and differ in the bought flag: bought shows the actual
  // 1234.5 as $1234.50, not bought shows the estimate as $100.
  for (const auto& c : cases) EXPECT_EQ(c.item.displayLine(), c.line);
  EXPECT_EQ(ZivoZoreEngine::money(-3), "-$3");
  // An amount that isn't whole gets two decimals after rounding, so 2.999 keeps its ".00" while -3
  // prints without decimals.
  EXPECT_EQ(ZivoZoreEngine::money(2.999), "$3.00");
  EXPECT_EQ(ZivoZoreEngine::money(0.1 + 0.2), "$0.30");
}

TEST(HousePurchasingTest, WhyJoinsReasonsThenSources) {
  BuyWeekLine line;
  // With no reasons and no sources the text is empty, without a stray separator.
  EXPECT_EQ(line.why(), "");
  line.reasons = {"Short"};
  line.sources = {"Elm St", "Maple St"};
  EXPECT_EQ(line.why(), "Short · Elm St · Maple St");
}

}  // namespace
}  // namespace app
