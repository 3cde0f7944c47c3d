// The houses home's plain values: grouping by community, the progress line, the week button and
// the name a new house gets when its name input is blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/plan/plan_home_screen.h"

namespace app {
namespace {

// The name doubles as the id. A null, empty or blank community is kept as given, since the
// grouping has to treat all three alike.
HouseRecord houseIn(const std::string& name, std::optional<std::string> community) {
  HouseRecord h;
  h.id = name;
  h.name = name;
  h.builder.community = std::move(community);
  return h;
}

// "heading: a b | heading: c", "-" for no heading.
std::string layout(const std::vector<PlanHouseGroup>& groups) {
  std::string out;
  for (const auto& g : groups) {
    // A group already written is never empty text, as it has at least its colon, so this puts the
    // bar between groups and not before the first.
    if (!out.empty()) out += " | ";
    // The dash tells a group without a heading from one headed "Other houses".
    out += g.heading.value_or("-") + ":";
    for (const auto& h : g.houses) out += " " + h.name;
  }
  return out;
}

TEST(PlanHouseGroupsTest, CommunitiesInLetterOrderWithOtherHousesLast) {
  // Houses are grouped by the trimmed text, and lower case serves the order only. So " birch "
  // joins "birch", while "Aspen" and "aspen" stay two groups although they sort alike. "Other
  // houses" appears only next to a group that has a community.
  struct Case {
    const char* what;
    std::vector<HouseRecord> houses;
    std::string expected;
  } cases[] = {
      {"one house with a community", {houseIn("a", "Aspen")}, "Aspen: a"},
      {"one house without a community", {houseIn("a", std::nullopt)}, "-: a"},
      {"a blank community counts as none", {houseIn("a", "  "), houseIn("b", "")}, "-: a b"},
      {"with and without",
       {houseIn("a", std::nullopt), houseIn("b", "Cedar")},
       "Cedar: b | Other houses: a"},
      {"letter case aside in the order, houses in the order given",
       {houseIn("n1", "Cedar"), houseIn("n2", ""), houseIn("n3", "birch"), houseIn("n4", "Aspen"),
        houseIn("n5", " birch ")},
       "Aspen: n4 | birch: n3 n5 | Cedar: n1 | Other houses: n2"},
      {"two spellings make two groups",
       {houseIn("a", "Aspen"), houseIn("b", "aspen")},
       "Aspen: a | aspen: b"},
  };
  for (const auto& c : cases) EXPECT_EQ(layout(planHouseGroups(c.houses)), c.expected) << c.what;
}

// 1 of 8 is 12.5 percent and rounds up to 13; 1 of 3 is 33.3 and rounds down to 33. With no phases
// there is nothing to divide by, so words replace the percentage.
TEST(PlanProgressTextTest, HalvesRoundUpAndNoPhasesSaySo) {
  struct Case {
    int done, all;
    const char* expected;
  } cases[] = {
      {1, 8, "13% · 1/8 phases done"},
      {3, 3, "100% · 3/3 phases done"},
      {1, 3, "33% · 1/3 phases done"},
      {0, 5, "0% · 0/5 phases done"},
      {0, 0, "No phases yet"},
  };
  for (const auto& c : cases) {
    HouseRecord h;
    h.donePhaseCount = c.done;
    h.phaseCount = c.all;
    EXPECT_EQ(planProgressText(h), c.expected) << c.done << "/" << c.all;
  }
}

TEST(PlanHomeLabelsTest, WeekButtonAndKind) {
  // A count of zero is left off, not shown as "· 0".
  EXPECT_EQ(planWeekButtonLabel(0), "This week");
  EXPECT_EQ(planWeekButtonLabel(3), "This week · 3");
  EXPECT_EQ(planHouseKindLabel("new_build"), "New build");
  EXPECT_EQ(planHouseKindLabel("renovation"), "Renovation");
  EXPECT_EQ(planHouseKindLabel("flip"), "Flip");
  // A kind outside the known ones gets the "Flip" label, so the card still has one.
  EXPECT_EQ(planHouseKindLabel("barn"), "Flip");
}

// A typed name wins and is trimmed. Otherwise the community and "Lot" with the number are joined,
// each left out when blank, and "New house" remains when both are. Inputs of spaces alone count as
// blank.
TEST(PlanNewHouseNameTest, BlankNameFallsBackToCommunityAndLot) {
  struct Case {
    const char *name, *community, *lot, *expected;
  } cases[] = {
      {"", "", "", "New house"},
      {"  ", " ", " ", "New house"},
      {"", "Aspen Ridge", "12", "Aspen Ridge Lot 12"},
      {"", "", "12", "Lot 12"},
      {"", "Aspen Ridge", "", "Aspen Ridge"},
      {" 12 Oak ", "Aspen Ridge", "12", "12 Oak"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(planNewHouseName(c.name, c.community, c.lot), c.expected)
        << "'" << c.name << "' '" << c.community << "' '" << c.lot << "'";
}

}  // namespace
}  // namespace app
