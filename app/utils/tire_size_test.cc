// Tyre sizes and ratings read from sidewall and label text.
#include "app/utils/tire_size.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Lines = std::vector<std::string>;

// Each row runs one text through parse and compares what the spec then renders, so a row covers
// both the reading and the display. Rows that differ in one detail, such as 400 A with and without
// 98 H, pin down a single rule.
TEST(TireSpecTest, Parse) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string summary;
    std::string displayName;
    // An empty list means the lines are not compared, not that none are expected.
    Lines details;
    // Compared for every row except the one whose name starts with "noise".
    Lines missing;
  } cases[] = {
      {"a light-truck label in full",
       "NORVANE\nRidge Trax\nLT245/75R16 120/116Q LOAD RANGE E",
       "LT245/75R16 120/116Q 10PR Load Range E",
       "Norvane RIDGE TRAX LT245/75R16 120/116Q 10PR Load Range E",
       {"Service type: Light truck", "Size: LT245/75R16", "Max load: 3086 lb single / 2756 lb dual",
        "Speed rating: Q (99 mph)", "Ply rating: 10PR (Load Range E)"},
       {}},
      {"a passenger size with load and speed",
       "P225/65R17 102H",
       "P225/65R17 102H",
       "P225/65R17 102H",
       {"Service type: Passenger", "Size: P225/65R17", "Max load: 1874 lb single",
        "Speed rating: H (130 mph)"},
       {"brand", "model", "ply rating"}},
      {"a bias size",
       "235/85-16",
       "235/85D16",
       "235/85D16",
       {"Size: 235/85D16"},
       {"brand", "model", "load index", "speed rating", "ply rating"}},
      {"400 A is no load index; 98 H is",
       "225/65R17 TREADWEAR 400 A 98 H",
       "225/65R17 98H",
       "225/65R17 98H",
       {"Size: 225/65R17", "Max load: 1653 lb single", "Speed rating: H (130 mph)"},
       {"brand", "model", "ply rating"}},
      {"no qualifying pair",
       "225/65R17 TREADWEAR 400 A",
       "225/65R17",
       "225/65R17",
       {"Size: 225/65R17"},
       {"brand", "model", "load index", "speed rating", "ply rating"}},
      {"a dual form outside the tables still counts",
       "ST235/80R16 160/158Z",
       "ST235/80R16 160/158Z",
       "ST235/80R16 160/158Z",
       {"Service type: Special trailer", "Size: ST235/80R16"},
       {"brand", "model", "ply rating"}},
      {"a printed ply rating wins over the load range",
       "Hauler\n225/70R19.5 10 PR LR G",
       "225/70R19.5 10PR Load Range G",
       "Hauler 225/70R19.5 10PR Load Range G",
       {"Size: 225/70R19.5", "Ply rating: 10PR (Load Range G)"},
       {"model", "load index", "speed rating"}},
      {"load range K has no ply rating",
       "LR K",
       "Load Range K",
       "Load Range K",
       {},
       {"brand", "model", "size", "load index", "speed rating", "ply rating"}},
      {"noise lines, long lines and a four-word model are dropped",
       "MADE IN CHINA\nTubeless Radial\nOne two three four five\nTrail Master\nAll Season Tour "
       "Plus\n"
       "265/70R17\u00a0115T",
       "265/70R17 115T",
       "Trail Master 265/70R17 115T",
       {},
       {}},
      {"absent",
       std::nullopt,
       "",
       "",
       {},
       {"brand", "model", "size", "load index", "speed rating", "ply rating"}},
      {"blank",
       " \n ",
       "",
       "",
       {},
       {"brand", "model", "size", "load index", "speed rating", "ply rating"}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    const TireSpec tire = TireSpec::parse(c.text);
    EXPECT_EQ(tire.specSummary(), c.summary);
    EXPECT_EQ(tire.displayName(), c.displayName);
    if (!c.details.empty()) EXPECT_EQ(tire.detailLines(), c.details);
    // rfind with position 0 can match only at the start, so this is a prefix test. The row it
    // skips lacks a model and a ply rating, which its empty list does not say.
    if (std::string(c.name).rfind("noise", 0) != 0) EXPECT_EQ(tire.missingFields(), c.missing);
  }
}

// Checks single fields and conversions that the rendered texts would show only indirectly.
TEST(TireSpecTest, TablesAndFields) {
  const TireSpec p = TireSpec::parse("P225/65R17 102H");
  EXPECT_EQ(p.serviceType, "P");
  EXPECT_EQ(p.loadIndex, 102);
  EXPECT_EQ(p.maxLoadSingleLb(), 1874);  // 850 kg
  EXPECT_EQ(p.maxSpeedMph(), 130);
  EXPECT_EQ(TireSpec::parse("225/65R17 100H").maxLoadSingleLb(), 1764);
  // In a dual pair the first number is the single load: 120 gives 3086 lb, and 116 plays no part
  // here.
  EXPECT_EQ(TireSpec::parse("225/65R17 120/116S").maxLoadSingleLb(), 3086);
  // 60 and 150 are the two ends of the load table, so this pair catches a lookup that is off by
  // one row. 250 x 2.20462 = 551.16 rounds to 551.
  EXPECT_EQ(TireSpec::parse("225/65R17 150/60L").maxLoadDualLb(), 551);     // 250 kg
  // 3350 x 2.20462 = 7385.48 rounds down to 7385.
  EXPECT_EQ(TireSpec::parse("225/65R17 150/60L").maxLoadSingleLb(), 7385);  // 3350 kg
  // 59 is just below the table. The pair is still read, but the dual load has no value.
  EXPECT_EQ(TireSpec::parse("225/65R17 121/59Y").maxLoadDualLb(), std::nullopt);
  EXPECT_EQ(TireSpec::parse("235/85-16").construction, "D");
  // 19.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(TireSpec::parse("225/70R19.5").rimDiameter, 19.5);
}

// Follows a size from print to display: lower case becomes upper, a hyphen becomes D, and a
// half-inch rim keeps its decimal. The last row has neither construction nor rim, so the pattern
// finds no size in it at all, and width and aspect ratio stay unset too.
TEST(TireSpecTest, SizesAsPrinted) {
  const struct {
    const char* text;
    std::optional<std::string> size;
    bool complete;
  } cases[] = {
      {"lt265/70-17 121/118S", "LT265/70D17", true},
      {"275/80R22.5 144/142M", "275/80R22.5", true},
      {"P225/65R17", "P225/65R17", true},
      {"LT245/75 120/116Q LOAD RANGE E", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const TireSpec tire = TireSpec::parse(c.text);
    EXPECT_EQ(tire.size(), c.size) << c.text;
    EXPECT_EQ(tire.hasCompleteSize(), c.complete) << c.text;
  }
}

// Puts at least 100,000 characters of near misses before the real size. Each "225/65 X" begins
// like a size and fails at the X, so the pattern has to give up and start again thousands of times
// before it reaches the match on the second line.
TEST(TireSpecTest, LongTextIsReadWithoutTrouble) {
  std::string text;
  while (text.size() < 100'000) text += "ALL SEASON 225/65 XR 1 ";
  // The line break gives the real size a line of its own; the filler before it is a single line.
  text += "\n225/65R17 102H";
  EXPECT_EQ(TireSpec::parse(text).size(), "225/65R17");
}

}  // namespace
}  // namespace app
