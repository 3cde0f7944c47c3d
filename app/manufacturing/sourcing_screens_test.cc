// What the sourcing and RFQ screens write: line subtitles, urgency, money and the exported tables.
#include <gtest/gtest.h>

#include "app/manufacturing/part_sourcing_screen.h"
#include "app/manufacturing/rfq_screens.h"

namespace app {
namespace {

// A missing price drops its piece of the line, while a price of 0 is still a price and prints as
// $0.00. Quantities keep one decimal even when whole, so 1 reads "1.0".
TEST(SourcingScreensTest, RfqLinesShowTheirPricesWithTwoDecimals) {
  struct Case {
    double qty;
    std::optional<double> target, quoted;
    const char* want;
  } cases[] = {{1, std::nullopt, std::nullopt, "Qty 1.0"},
               {2.5, 3, 12.5, "Qty 2.5 · target $3.00 · quoted $12.50"},
               {4, std::nullopt, 0, "Qty 4.0 · quoted $0.00"}};
  for (const Case& c : cases) EXPECT_EQ(rfqLineSubtitle(c.qty, c.target, c.quoted), c.want);
}

// The limit includes day 120 and has no lower end, so a last buy three days past is still urgent.
// A known replacement cancels the urgency, and a part without a last-buy date is not urgent.
TEST(SourcingScreensTest, UrgentMeansNoReplacementAndTheLastBuyWithin120Days) {
  struct Case {
    std::optional<std::int64_t> days, replacement;
    bool urgent;
  } cases[] = {{120, std::nullopt, true}, {121, std::nullopt, false}, {-3, std::nullopt, true},
               {-3, 9, false},            {std::nullopt, std::nullopt, false}};
  for (const Case& c : cases) {
    ObsolescenceExposure item{.partId = 1, .daysToLastBuy = c.days, .replacementPartId = c.replacement};
    // The -999 only labels a case without a date in the failure text; it is not passed to the
    // function.
    EXPECT_EQ(exposureIsUrgent(item), c.urgent) << c.days.value_or(-999);
  }
}

TEST(SourcingScreensTest, TheComparisonTableLeavesMissingFiguresEmpty) {
  // On hand 39.6 is written as the whole number 40, while the standard cost 5 becomes "5.00".
  PartSourcing quoted{.id = 7, .partNumber = "VLV-2", .description = "Valve", .standardCost = 5,
                      .onHand = 39.6,
                      .quotes = {{.supplierName = "Acme", .unitPrice = 9.75, .priceBreakQty = 100,
                                  .leadTimeDays = 4}},
                      .lastTimeBuyDate = base::DateTime::local(2026, 3, 5)};
  quoted.lifecycle = PartLifecycle::endOfLife;
  // With no quotes, stock or costs, the figures must come out as empty cells rather than zeros;
  // only the lifecycle, left at its default, still prints "Active".
  const PartSourcing bare{.id = 8, .partNumber = "Part 8"};
  const ReportTable table = partComparisonTable({quoted, bare});
  EXPECT_EQ(table.title, "Part comparison");
  // Stops the test here if a row is missing, since the checks below index both rows.
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0], (std::vector<std::string>{"VLV-2", "Valve", "9.75", "100", "Acme", "4",
                                                     "5.00", "", "40", "End of life announced",
                                                     "2026-03-05"}));
  EXPECT_EQ(table.rows[1], (std::vector<std::string>{"Part 8", "", "", "", "", "", "", "", "",
                                                     "Active", ""}));
  EXPECT_EQ(sourcingMoney(1234.5), "$1,234.50");
}

}  // namespace
}  // namespace app
