// Photo readings and their merge.
#include "app/models/scanned_label.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// One photo's reading: pages is 1, so a merge's count equals the number of non-empty labels passed
// in.
ScannedLabel label(std::optional<std::string> barcode, std::optional<std::string> text) {
  return {std::move(barcode), std::move(text), 1};
}

// Must be text that ReceiptCost::isReceipt accepts, or the receipt case below would keep the
// barcode 999999999999.
const char* kReceipt = "HAMMER 12.99\nTAX 1.04\nTOTAL 14.03";

// Each case compares the whole merged value, so a wrong page count fails as surely as wrong text.
// The receipt case shows that only the receipt's barcode is passed over: its three lines still
// lead the merged text and it still counts as a page.
TEST(ScannedLabelTest, Merge) {
  struct Case {
    const char* name;
    std::vector<ScannedLabel> labels;
    ScannedLabel merged;
  } cases[] = {
      {"nothing to merge", {}, {std::nullopt, std::nullopt, 0}},
      {"empty readings are left out",
       {label(" ", " \n "), label(std::nullopt, "Bolt")},
       {std::nullopt, "Bolt", 1}},
      {"the same label twice adds no line; the first form of a line wins",
       {label("036000291452", "PART NO: AB-1\nHex bolt"),
        label("036000291452", "part no: ab-1\n  Hex bolt  \nZinc")},
       {"036000291452", "PART NO: AB-1\nHex bolt\nZinc", 2}},
      {"a receipt's barcode is never the part's",
       {label("999999999999", kReceipt), label(" 036000291452 ", "Hex bolt")},
       {"036000291452", "HAMMER 12.99\nTAX 1.04\nTOTAL 14.03\nHex bolt", 2}},
      {"the first usable barcode is kept",
       {label("111", "A"), label("222", "B")},
       {"111", "A\nB", 2}},
      {"a barcode alone", {label("036000291452", std::nullopt)}, {"036000291452", std::nullopt, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScannedLabel::merge(c.labels), c.merged);
  }
}

TEST(ScannedLabelTest, DerivedValues) {
  // Blank lines at the start, middle and end must vanish, and the fifth line is there to prove
  // that the preview stops at four.
  const ScannedLabel l = label(" 12 ", "\n one \n\ntwo\nthree\nfour\nfive\n");
  EXPECT_EQ(l.lines(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(l.preview(), "one \u00b7 two \u00b7 three \u00b7 four");
  EXPECT_TRUE(l.hasBarcode());
  EXPECT_FALSE(label(" ", std::nullopt).hasBarcode());
  EXPECT_TRUE(label(" ", "\t").isEmpty());
}

}  // namespace
}  // namespace app
