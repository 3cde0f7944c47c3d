// The tier marker, the tiers' bands and totals, without a backend.
#include <gtest/gtest.h>

#include <string>

#include "app/services/estimates/tiered_estimate_service.h"

namespace app {
namespace {

// Both texts must parse, since each result is dereferenced unchecked. Amounts are given as text so
// that a value like 0.333 stays an exact decimal.
DocumentLineInput line(const char* quantity, const char* price) {
  DocumentLineInput l;
  l.description = "line";
  l.quantity = *Money::parse(quantity);
  l.unitPrice = *Money::parse(price);
  return l;
}

TEST(TieredEstimateValuesTest, MarkerIsCompactJsonInTierOrderThenTheNotes) {
  // The map sorts its keys as best, better, good, while the expected text has good first, so an
  // encoder that merely walked the map would fail here.
  const std::map<std::string, std::string> plain{
      {"best", "Best"}, {"better", "Better"}, {"good", "Good"}};
  // The outer object is left open on purpose; each case closes it with its own "selected" member.
  const std::string names = R"({"names":{"good":"Good","better":"Better","best":"Best"})";
  struct Case {
    const char* what;
    std::map<std::string, std::string> names;
    std::string selected, notes, expected;
  } cases[] = {
      {"empty notes: nothing after the object", plain, "", "",
       "__TIERS__:" + names + R"(,"selected":null})"},
      {"notes of several lines after one line feed", plain, "", "Line one\nLine two\n",
       "__TIERS__:" + names + R"(,"selected":null})" + "\nLine one\nLine two\n"},
      {"a selected tier", plain, "better", "", "__TIERS__:" + names + R"(,"selected":"better"})"},
      {"quotes, a backslash and a control character escaped, the rest as written",
       {{"good", "Say \"hi\""}, {"better", "a\\b"}, {"best", "tab\there \x01 é"}},
       "",
       "",
       "__TIERS__:" R"({"names":{"good":"Say \"hi\"","better":"a\\b","best":"tab\there \u0001 é"},)"
       R"("selected":null})"},
      {"a tier the names lack gets its default name", {{"good", "Basic"}}, "", "x",
       "__TIERS__:" R"({"names":{"good":"Basic","better":"Better","best":"Best"},"selected":null})"
       "\nx"},
  };
  // Each encoded text is also read back: it must be recognized as tiered and give the notes
  // unchanged, including a trailing line feed.
  for (const auto& c : cases) {
    const TierMeta meta{.names = c.names, .selected = c.selected, .notes = c.notes};
    EXPECT_EQ(meta.encode(), c.expected) << c.what;
    EXPECT_TRUE(TierMeta::isTiered(meta.encode())) << c.what;
    EXPECT_EQ(TierMeta::customerNotes(meta.encode()), c.notes) << c.what;
  }
}

TEST(TieredEstimateValuesTest, CustomerNotesAreWhatFollowsTheMarkerLine) {
  struct Case {
    std::string stored, expected;
    bool tiered;
  } cases[] = {
      {"plain notes", "plain notes", false},
      {"", "", false},
      {" __TIERS__:{} not at the start", " __TIERS__:{} not at the start", false},
      {"__TIERS__:{}", "", true},
      {"__TIERS__:{}\n", "", true},
      // Typed by the customer's writer inside the notes: read back exactly.
      {"__TIERS__:{}\nsee __TIERS__:{x}\nend", "see __TIERS__:{x}\nend", true},
  };
  // The marker counts only at the very start, so one leading space makes the whole text plain
  // notes. The first line feed ends the marker line, and a marker later in the notes is ordinary
  // text.
  for (const auto& c : cases) {
    EXPECT_EQ(TierMeta::isTiered(c.stored), c.tiered) << c.stored;
    EXPECT_EQ(TierMeta::customerNotes(c.stored), c.expected) << c.stored;
  }
}

TEST(TieredEstimateValuesTest, BandsKeysAndNames) {
  struct Case {
    EstimateTier tier;
    const char *key, *name;
    int band;
  } cases[] = {{EstimateTier::good, "good", "Good", 0},
               {EstimateTier::better, "better", "Better", 100},
               {EstimateTier::best, "best", "Best", 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(tierKey(c.tier), c.key);
    EXPECT_EQ(defaultTierName(c.tier), c.name);
    EXPECT_EQ(tierBand(c.tier), c.band);
    EXPECT_EQ(tierFromKey(c.key), c.tier);
  }
  // Keys are matched by case: "Good" is a display name, not a key.
  EXPECT_EQ(tierFromKey("Good"), std::nullopt);
  struct Order {
    std::optional<std::int64_t> sortOrder;
    EstimateTier tier;
  } orders[] = {{std::nullopt, EstimateTier::good}, {0, EstimateTier::good},
                {99, EstimateTier::good},           {100, EstimateTier::better},
                {199, EstimateTier::better},        {200, EstimateTier::best},
                {450, EstimateTier::best}};
  // A band is the lowest sort order of its tier: 99 is still good, 100 is better, and 450 stays
  // best because the last band has no upper end. A missing sort order counts as good.
  for (const auto& o : orders)
    EXPECT_EQ(tierOfSortOrder(o.sortOrder), o.tier) << o.sortOrder.value_or(-1);
}

TEST(TieredEstimateValuesTest, TotalIsQuantityTimesPriceUnrounded) {
  struct Case {
    TierItems items;
    const char* expected;
  } cases[] = {
      {{}, "0"},
      {{{line("2", "10.50")}}, "21"},
      {{{line("0.333", "0.01"), line("1", "0.005")}}, "0.00833"},
  };
  // In the third case 0.333 x 0.01 = 0.00333 and 1 x 0.005 = 0.005 add up to 0.00833; rounding
  // each line to cents would lose that.
  for (const auto& c : cases) EXPECT_EQ(c.items.total(), *Money::parse(c.expected)) << c.expected;
  // Add-on flags, list prices and discounts play no part.
  TierItems extras{{line("1", "5")}};
  extras.lines[0].isOptional = true;
  extras.lines[0].listPrice = Money::fromInt(9);
  extras.lines[0].discountPercent = Money::fromInt(50);
  // One item at 5 stays 5; the 50 percent discount would have made it 2.50.
  EXPECT_EQ(extras.total(), Money::fromInt(5));
}

}  // namespace
}  // namespace app
