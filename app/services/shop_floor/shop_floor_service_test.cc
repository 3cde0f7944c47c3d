// Shop load summed from builds, operations and phases, and a part's unit cost by its method.
#include "app/services/shop_floor/shop_floor_service.h"

#include <gtest/gtest.h>

#include <map>

namespace app {
namespace {

// Rekeys the lines by work centre so that a whole load can be compared in one step, whatever order
// the lines come in; the order has its own test below.
std::map<std::string, std::pair<double, int>> byCenter(const std::vector<ShopLoadLine>& lines) {
  std::map<std::string, std::pair<double, int>> out;
  for (const auto& l : lines) out[l.workCenter] = {l.hours, l.count};
  return out;
}

using Load = std::map<std::string, std::pair<double, int>>;

// The count is the number of build and operation pairs, not of pieces: 1.5 h for 2 and then 3
// pieces gives 1.5 * 5 = 7.5 h, count 2. A blank and a null centre both fall back to the
// operation's name, so Deburr gathers 4 + 1 = 5 h. For the build without a BOM a skipped phase
// still counts, a phase without name or hours adds a "General" entry of 0 h, and the 8 h of build
// 6 drop out because that build is not in the list.
TEST(ShopLoadTest, SumsOperationsByExactCentreAndPhasesOfBuildsWithoutABom) {
  const struct {
    const char* name;
    std::vector<ShopLoadBuild> builds;
    std::vector<ShopLoadOperation> operations;
    std::vector<ShopLoadPhase> phases;
    Load expected;
  } cases[] = {
      {"two builds on one BOM multiply by quantity",
       {{.id = 1, .quantity = 2, .bomId = 9}, {.id = 2, .quantity = 3, .bomId = 9}},
       {{.bomId = 9, .name = "Weld frame", .workCenter = "Weld", .estimatedHours = 1.5}},
       {},
       {{"Weld", {7.5, 2}}}},
      {"centres differing in case or blanks stay apart; a blank centre counts under the name",
       {{.id = 1, .quantity = 1, .bomId = 9}},
       {{.bomId = 9, .name = "A", .workCenter = "Weld", .estimatedHours = 1},
        {.bomId = 9, .name = "B", .workCenter = "weld", .estimatedHours = 2},
        {.bomId = 9, .name = "C", .workCenter = "Weld ", .estimatedHours = 3},
        {.bomId = 9, .name = "Deburr", .workCenter = "  ", .estimatedHours = 4},
        {.bomId = 9, .name = "Deburr", .workCenter = std::nullopt, .estimatedHours = 1}},
       {},
       {{"Weld", {1, 1}}, {"weld", {2, 1}}, {"Weld ", {3, 1}}, {"Deburr", {5, 2}}}},
      {"a build without a BOM counts its phases that are not complete, unmultiplied",
       {{.id = 5, .quantity = 4, .bomId = 0}},
       {},
       {{.buildOrderId = 5, .name = "Frame", .estimatedHours = 2, .status = "complete"},
        {.buildOrderId = 5, .name = "Paint", .estimatedHours = 3, .status = "skipped"},
        {.buildOrderId = 5,
         .name = std::nullopt,
         .estimatedHours = std::nullopt,
         .status = "pending"},
        {.buildOrderId = 6, .name = "Paint", .estimatedHours = 8, .status = "pending"}},
       {{"Paint", {3, 1}}, {"General", {0, 1}}}},
      {"a BOM without operations adds nothing",
       {{.id = 1, .quantity = 1, .bomId = 3}},
       {{.bomId = 9, .name = "Weld", .estimatedHours = 1}},
       {},
       {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(byCenter(ShopFloorService::sumShopLoad(c.builds, c.operations, c.phases)), c.expected)
        << c.name;
}

// The centres go in with 1, 6 and 3 hours, so the expected order is neither the input order nor an
// alphabetical one in either direction.
TEST(ShopLoadTest, LargestHoursComeFirst) {
  const auto lines = ShopFloorService::sumShopLoad(
      {{.id = 1, .quantity = 1, .bomId = 9}},
      {{.bomId = 9, .name = "a", .workCenter = "Paint", .estimatedHours = 1},
       {.bomId = 9, .name = "b", .workCenter = "Weld", .estimatedHours = 6},
       {.bomId = 9, .name = "c", .workCenter = "Fit", .estimatedHours = 3}},
      {});
  // Stops the test here on a wrong size, before the indexing below could read past the end.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].workCenter, "Weld");
  EXPECT_EQ(lines[1].workCenter, "Fit");
  EXPECT_EQ(lines[2].workCenter, "Paint");
}

// A method whose own price is missing goes straight to the plain cost and does not try the other
// prices: "average" without an average gives 2.5 although a last price of 6 is there. A null
// method and "fifo" or "lifo" take the last price, and with no price at all the result is 0.
TEST(ShopFloorCostTest, UnitCostFollowsTheCostingMethodThenTheCost) {
  const std::optional<double> none;
  const struct {
    std::optional<std::string> method;
    std::optional<double> standard, average, last, cost;
    double expected;
  } cases[] = {
      {"standard", 4, 5, 6, 7, 4}, {"standard", none, 5, 6, 7, 7},
      {"average", 4, 5, 6, 7, 5},  {"average", none, none, 6, 2.5, 2.5},
      {"fifo", 4, 5, 6, 7, 6},     {std::nullopt, 4, 5, 6, 7, 6},
      {"lifo", 4, 5, none, 7, 7},  {"standard", none, none, none, none, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(
        ShopFloorService::unitCostByMethod(c.method, c.standard, c.average, c.last, c.cost),
        c.expected)
        << c.method.value_or("(none)");
}

}  // namespace
}  // namespace app
