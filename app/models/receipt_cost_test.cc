// Unit costs read from receipt text.
#include "app/models/receipt_cost.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Comparing text with two decimals shows the rounding to the cent, and an absent cost stays
// distinct from "0.00".
std::optional<std::string> money(const std::optional<Money>& m) {
  if (!m) return std::nullopt;
  return m->toString(2);
}

TEST(ReceiptCostTest, FromText) {
  // The code stands under WIDGET and so belongs to it. Its share of the tax is 10.00 / 40.00 ×
  // 3.20 = 0.80, which makes 10.80.
  const std::string twoItems =
      "WIDGET 10.00\n0012345678905\nGADGET 30.00\nSUBTOTAL 40.00\nTAX 3.20\nTOTAL 43.20";
  // An empty item count marks text that is no receipt, so the expected isReceipt result follows
  // from it. The quantity cases have no subtotal and rest on the line total: 3.50 + 3.50 / 7.00 ×
  // 0.70 = 3.85, whether or not the 7.00 is printed.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> barcode;
    std::optional<std::string> cost;
    std::optional<int> items;
  } cases[] = {
      {"one item with its tax", "HAMMER 12.99\nSUBTOTAL 12.99\nTAX 1.04\nTOTAL 14.03",
       "036000291452", "14.03", 1},
      {"one item, no code asked", "HAMMER 12.99\nSUBTOTAL 12.99\nTAX 1.04\nTOTAL 14.03",
       std::nullopt, "14.03", 1},
      {"the line with the code, its share of the tax", twoItems, "0012345678905", "10.80", 2},
      {"the UPC-A form of the code", twoItems, "012345678905", "10.80", 2},
      {"a code on neither line", twoItems, "0099999999999", std::nullopt, 2},
      {"no code with two items", twoItems, std::nullopt, std::nullopt, 2},
      {"amounts on the line after their words",
       "HAMMER 12.99\nSUBTOTAL\n12.99\nTAX\n1.04\nTOTAL\n14.03", std::nullopt, "14.03", 1},
      {"a quantity at a unit price, the product as the line total",
       "BOLTS 2 @ 3.50\nTAX 0.70\nTOTAL 7.70", std::nullopt, "3.85", 1},
      {"a quantity line with its own total", "BOLTS 2 @ 3.50 7.00\nTAX 0.70\nTOTAL 7.70",
       std::nullopt, "3.85", 1},
      {"a weight total is an item, not the total",
       "ROPE 10.00\nTOTAL WEIGHT 5.00\nTOTAL ITEMS 3\nTOTAL 15.00", std::nullopt, std::nullopt, 2},
      {"a rate on the tax line is no amount",
       "DRILL 100.00\nSUBTOTAL 100.00\nSALES TAX 8.25% 8.25\nTOTAL 108.25", std::nullopt, "108.25",
       1},
      {"several tax lines add up", "DRILL 100.00\nSTATE TAX 6.00\nCITY TAX 2.00\nTOTAL 108.00",
       std::nullopt, "108.00", 1},
      {"no items: the total as read", "THANK YOU\nTOTAL 19.99\nVISA 19.99", std::nullopt, "19.99",
       0},
      {"a zero total line is read as an item", "CLAMP 4.00\nTOTAL 0.00\nAMOUNT DUE 4.00",
       std::nullopt, std::nullopt, 2},
      {"thousands commas", "GENERATOR 1,299.00\nTAX 103.92\nGRAND TOTAL 1,402.92", std::nullopt,
       "1402.92", 1},
      {"two items without codes", "A 1.00\nB 1.00\nSUBTOTAL 2.00\nTAX 0.01\nTOTAL 2.01",
       std::nullopt, std::nullopt, 2},
      {"no total line: no receipt", "HAMMER 12.99\nTAX 1.04", std::nullopt, std::nullopt,
       std::nullopt},
      {"blank", "  \n ", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Puts the case's name into the message of a failed check inside the loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(money(ReceiptCost::fromText(c.text, c.barcode)), c.cost);
    EXPECT_EQ(ReceiptCost::itemCount(c.text), c.items);
    EXPECT_EQ(ReceiptCost::isReceipt(c.text), c.items.has_value());
  }
}

// Covers both places a code can stand, in a single text: the first code attaches to CLAMP, and the
// second waits, as CLAMP then has one, until the price line after HOSE GREEN takes it.
TEST(ReceiptCostTest, CodesPrintedAboveOrUnderTheirItem) {
  // Under an item that has none; above a description line and its price line.
  const std::string text =
      "CLAMP 4.00\n0012345678905\n0076543210982\nHOSE GREEN\n  25 FT 21.00\nSUBTOTAL 25.00\n"
      "TAX 2.00\nTOTAL 27.00";
  // 4.00 + 4.00 / 25.00 × 2.00 = 4.32.
  EXPECT_EQ(money(ReceiptCost::fromText(text, "0012345678905")), "4.32");
  // 21.00 + 21.00 / 25.00 × 2.00 = 22.68. The 25 in "25 FT" has no cents and so is no amount.
  EXPECT_EQ(money(ReceiptCost::fromText(text, "0076543210982")), "22.68");
  // Digit groups split by blanks are one code.
  EXPECT_EQ(money(ReceiptCost::fromText("VALVE 0 76543 210982 9.00\nCAP 1.00\nTOTAL 10.00",
                                        "076543210982")),
            "9.00");
  // Half a cent on the exact value rounds away from zero: 1.00 + 1.00 / 2.00 × 0.01 = 1.005.
  EXPECT_EQ(money(ReceiptCost::fromText(
                "A 1.00\n11111111\nB 1.00\nSUBTOTAL 2.00\nTAX 0.01\nTOTAL 2.01", "11111111")),
            "1.01");
}

TEST(ReceiptCostTest, PaymentLines) {
  // "Amount due" passes on its words alone and "$12.99" on its form alone, while "HAMMER 12.99"
  // has an amount but neither of these. The measured totals fail although they contain "total".
  const std::pair<const char*, bool> cases[] = {
      {"$12.99", true},
      {"VISA 12.99", true},
      {"Change due 0.00", true},
      {"SUBTOTAL 12.99", true},
      {"Sales tax 1.04", true},
      {"Amount due", true},
      {"HAMMER 12.99", false},
      {"Total length 12", false},
      {"TOTAL WEIGHT 5.00", false},
      {"TOTAL ITEMS 3", false},
      {"  ", false},
  };
  for (const auto& [line, payment] : cases)
    EXPECT_EQ(ReceiptCost::isPaymentLine(line), payment) << line;
}

TEST(ReceiptCostTest, LongTextIsReadWithoutTrouble) {
  std::string text;
  // A line is about 15 characters long, so 100,000 characters hold well over 5,000 items.
  for (int i = 0; text.size() < 100'000; ++i) text += "ITEM " + std::to_string(i) + " 1.00\n";
  // The amount must stay within the 100,000.00 limit for totals, or the text would be no receipt.
  text += "TOTAL 9999.00";
  EXPECT_GT(*ReceiptCost::itemCount(text), 5000);
  // A whole part this long exceeds the 13 digits that amount accepts. The line has the word TOTAL
  // but yields no amount, so the text isn't a receipt. It also exercises the patterns on one very
  // long run of digits.
  std::string oneLine(100'000, '1');
  oneLine += ".00 TOTAL";
  EXPECT_FALSE(ReceiptCost::fromText(oneLine).has_value());
}

}  // namespace
}  // namespace app
