/*
 * Pins the exact text forms, scores and ranking order of PartSearch, so a changed grade or rule
 * shows up as a changed number. Most tests walk a table of inputs and print the failing input. The
 * scoring tests reuse one sample part, and the barcode, type and notes are added only where they
 * are what is being tested.
 */
#include "app/backend/sqlite/part_search.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PartSearchTest, TextForms) {
  EXPECT_EQ(PartSearch::normalize(std::nullopt), "");
  EXPECT_EQ(PartSearch::normalize("  Oil \t\n  FILTER  "), "oil filter");
  // Plain ASCII takes a path of its own; it must agree with the general one on every character.
  for (int c = 1; c < 128; ++c) {
    const std::string text = std::string("aB") + static_cast<char>(c) + "Cd";
    // The accented letter sends the whole string through the ICU path, while text alone stays on
    // the ASCII path; equal results mean both treat c alike.
    EXPECT_EQ(PartSearch::normalize(text + "\u00c9"), PartSearch::normalize(text) + "\u00e9") << c;
  }
  EXPECT_EQ(PartSearch::compact("-/ .."), "");
  EXPECT_EQ(PartSearch::compact("AB-12/3"), "ab123");
  EXPECT_EQ(PartSearch::tokens("a 12 ab"), (std::vector<std::string>{"12", "ab"}));
  // The two bytes form one accented capital, which separates words here instead of joining "bc".
  EXPECT_EQ(PartSearch::tokens("\xC3\x84"
                               "BC-12"),
            (std::vector<std::string>{"bc", "12"}));
  EXPECT_TRUE(PartSearch::tokens("  ").empty());
}

TEST(PartSearchTest, EscapeLikeDoublesTheBackslashFirst) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {{"plain", "plain"},
                        {"\\", "\\\\"},
                        {"50%", "50\\%"},
                        {"a_b", "a\\_b"},
                        {"\\%_", "\\\\\\%\\_"}};
  for (const auto& c : cases) EXPECT_EQ(PartSearch::escapeLike(c.text), c.escaped) << c.text;
}

TEST(PartSearchTest, BarcodeVariants) {
  using V = std::vector<std::string>;
  // Twelve digits with a leading zero gain a 13-digit form and one without zeros; the normalised
  // and digit forms equal the input and are not repeated.
  EXPECT_EQ(PartSearch::barcodeVariants("012345678905"),
            (V{"012345678905", "0012345678905", "12345678905"}));
  EXPECT_EQ(PartSearch::barcodeVariants("0012345678905"),
            (V{"0012345678905", "012345678905", "12345678905"}));
  EXPECT_EQ(PartSearch::barcodeVariants("ABC 123"), (V{"ABC 123", "abc 123", "123"}));
  EXPECT_EQ(PartSearch::barcodeVariants("000000000"), (V{"000000000"}));
  EXPECT_TRUE(PartSearch::barcodeVariants("  ").empty());
}

TEST(PartSearchTest, ScoresOfTheOilFilter) {
  struct Case {
    const char* query;
    int score;
  };
  // "abc123" earns 950 for the compact part number plus 15 for its digits. "ph8" gets no bonus,
  // since that looks only at part number and barcode. "filter gasket" finds one word of two: 400 +
  // 60.
  const Case cases[] = {
      {"", 1},         {"abc123", 965},     {"ABC-123", 965},       {"abc", 850},
      {"ab", 800},     {"ph8", 820},        {"123", 715},           {"oil filter", 750},
      {"filter", 500}, {"filter oil", 720}, {"filter gasket", 460}, {"filter gasket kit", 440},
      {"nothing", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(PartSearch::score("Oil filter", "PH-8A", "ABC-123", c.query), c.score) << c.query;
}

TEST(PartSearchTest, ScoresOfBarcodeTypeAndNotes) {
  PartSearchFields withBarcode;
  withBarcode.barcode = "012345678905";
  EXPECT_EQ(PartSearch::score("Oil filter", "PH-8A", "ABC-123", "0012345678905", withBarcode),
            1000);
  // Eleven digits without a leading zero produce no other variant, so this is a plain substring
  // hit: 560 + 15.
  EXPECT_EQ(PartSearch::score("Oil filter", "PH-8A", "ABC-123", "12345678905", withBarcode), 575);
  PartSearchFields typed;
  typed.partType = "Consumable";
  typed.notes = "keep dry";
  EXPECT_EQ(PartSearch::score("Oil filter", "PH-8A", "ABC-123", "consum", typed), 350);
  EXPECT_EQ(PartSearch::score("Oil filter", "PH-8A", "ABC-123", "dry", typed), 250);
}

TEST(PartSearchTest, RankKeepsMatchesBestFirstWithinTheLimit) {
  // Each item is its own score, so the two zeros must vanish; "q" only has to be non-blank.
  std::vector<int> items = {5, 0, 9, 1, 0, 7};
  auto byValue = [](int v) { return v; };
  EXPECT_EQ(PartSearch::rank(items, "q", byValue), (std::vector<int>{9, 7, 5, 1}));
  EXPECT_EQ(PartSearch::rank(items, "q", byValue, 2), (std::vector<int>{9, 7}));
  EXPECT_TRUE(PartSearch::rank(items, "q", byValue, 0).empty());
  EXPECT_EQ(PartSearch::rank(items, "  ", byValue, 3), (std::vector<int>{5, 0, 9}))
      << "a blank query keeps the given order, scores unused";
}

}  // namespace
}  // namespace app
