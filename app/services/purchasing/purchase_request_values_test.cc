// Purchase request rules that need no backend: lines read back for the store cart, the grouped
// conversion's lines and merge, and a one-off buy request's notes.
#include <gtest/gtest.h>

#include "app/services/purchasing/purchase_request_service.h"

namespace app {
namespace {

// Dereferences the parse result unchecked, so the text must be a valid amount.
Money m(const char* text) { return *Money::parse(text); }

TEST(PurchaseRequestValuesTest, LinesReadBackForTheCart) {
  // Stored values arrive in several forms: the price as text, as a number or null, and the part id
  // as a number, null or absent. The second row has null throughout to bring out the defaults.
  const base::Json rows = base::Json::parse(R"([
    {"description": "Hex bolt · Coupon SAVE10", "quantity": 3, "unit_price": "4.5", "part_id": 7,
     "affiliate_url": "https://www.amazon.com/dp/b00abc1234"},
    {"description": null, "quantity": null, "unit_price": null, "part_id": null,
     "affiliate_url": null},
    {"description": "Gloves", "quantity": 0.5, "unit_price": 2, "affiliate_url": "https://shop.test/g"}
  ])");
  const auto lines = PurchaseRequestService::purchaseLinesFromRows(rows);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].couponCode, "SAVE10");
  // The product id is taken from the link and put in upper case.
  EXPECT_EQ(lines[0].asin, "B00ABC1234");
  EXPECT_EQ(lines[0].unitPrice, m("4.5"));
  EXPECT_EQ(lines[0].partId, 7);
  // The rows carry neither a supplier nor a part number, so both stay empty.
  EXPECT_FALSE(lines[0].supplierId);
  EXPECT_FALSE(lines[0].partNumber);
  // A null description reads as "Part", a null quantity as 1 and a null price as zero.
  EXPECT_EQ(lines[1].description, "Part");
  EXPECT_EQ(lines[1].quantity, 1);
  EXPECT_EQ(lines[1].unitPrice, Money());
  EXPECT_FALSE(lines[1].partId);
  EXPECT_FALSE(lines[1].couponCode);
  EXPECT_EQ(lines[2].quantity, 0.5);
  EXPECT_FALSE(lines[2].asin);
}

// The first line of a group keeps its place and description, and the price is averaged by
// quantity: (2 x 10 + 6 x 12) / 8 = 11.5 for part 5. In the last case the quantities sum to 0,
// which leaves nothing to divide by, so the first price stays.
TEST(PurchaseRequestValuesTest, GroupedLinesMergeByPartElseByDescription) {
  using L = RequestOrderLine;
  struct Case {
    const char* name;
    std::vector<L> in;
    std::vector<L> out;
  } cases[] = {
      {"part 5 of two requests, and a free line",
       {{"Part 5", 2, m("10"), 5}, {"Part five", 6, m("12"), 5}, {"Gloves", 1, m("3"), {}}},
       {{"Part 5", 8, m("11.5"), 5}, {"Gloves", 1, m("3"), {}}}},
      {"free lines in any case",
       {{"Bolts", 2, m("1"), {}}, {"bolts", 2, m("2"), {}}},
       {{"Bolts", 4, m("1.5"), {}}}},
      {"a part never merges with a free line",
       {{"Bolts", 1, m("1"), 3}, {"Bolts", 1, m("2"), {}}},
       {{"Bolts", 1, m("1"), 3}, {"Bolts", 1, m("2"), {}}}},
      {"quantities that cancel keep the first price",
       {{"Shim", 2, m("4"), {}}, {"Shim", -2, m("9"), {}}},
       {{"Shim", 0, m("4"), {}}}},
  };
  // Compares the whole list, so the sequence of the merged lines is checked too.
  for (const auto& c : cases)
    EXPECT_EQ(PurchaseRequestService::mergeOrderLines(c.in), c.out) << c.name;
}

// The default description here is "Item", not the "Part" used for the cart. It replaces null only;
// an empty description stays empty.
TEST(PurchaseRequestValuesTest, GroupedLinesReadStoredRowsWithDefaults) {
  const base::Json rows = base::Json::parse(R"([
    {"description": "bolts ", "quantity": 2, "unit_price": 1},
    {"description": null, "quantity": null, "unit_price": null, "part_id": null},
    {"description": "", "quantity": 1, "unit_price": 1, "part_id": 4}
  ])");
  EXPECT_EQ(PurchaseRequestService::groupedLineFromRow(rows[0]),
            (RequestOrderLine{"bolts", 2, m("1"), {}}));
  EXPECT_EQ(PurchaseRequestService::groupedLineFromRow(rows[1]),
            (RequestOrderLine{"Item", 1, Money(), {}}));
  EXPECT_EQ(PurchaseRequestService::groupedLineFromRow(rows[2]),
            (RequestOrderLine{"", 1, m("1"), 4}));
  // A trailing blank merges with the same description without it.
  EXPECT_EQ(PurchaseRequestService::mergeOrderLines(
                {PurchaseRequestService::groupedLineFromRow(rows[0]), {"Bolts", 2, m("2"), {}}})
                .size(),
            1u);
}

// An unknown category is shown as given. The cost line is left out when the price is zero or
// missing, and an empty reason leaves "Reason:" without a trailing blank.
TEST(PurchaseRequestValuesTest, BuyRequestNotes) {
  EXPECT_EQ(PurchaseRequestService::buyRequestNotes("vehicle", m("1250.5"), "  New van  "),
            "Buy request · Vehicle / truck\nReason: New van\nEst. cost: $1250.50");
  EXPECT_EQ(PurchaseRequestService::buyRequestNotes("rd", Money(), "Prototype"),
            "Buy request · R&D / purchased item\nReason: Prototype");
  EXPECT_EQ(PurchaseRequestService::buyRequestNotes("lab", std::nullopt, ""),
            "Buy request · lab\nReason:");
}

}  // namespace
}  // namespace app
