// The configurator's quantity rule and its one-per-group option ticking, which keeps the order
// the options were ticked in (the release screen gets them in that order).
#include "app/manufacturing/baltrune_show_screen.h"

#include <gtest/gtest.h>

#include "app/manufacturing/build_order_screen.h"

namespace app {
namespace {

TEST(ShowPreviewQuantity, ANumberAboveZeroElseOne) {
  // "2x" gives 1, so a number with text after it is refused whole and not read as 2, while the
  // blanks around "2.5" are ignored.
  const std::pair<const char*, double> cases[] = {
      {"0", 1}, {"-2", 1}, {"x", 1}, {"", 1}, {"  ", 1}, {"2x", 1}, {"3", 3}, {" 2.5 ", 2.5}, {"0.25", 0.25},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(showPreviewQuantity(text), want) << '"' << text << '"';
}

BomLine option(std::int64_t id, std::optional<std::string> group) {
  BomLine l;
  l.id = id;
  l.isOptional = true;
  l.optionGroup = std::move(group);
  return l;
}

TEST(ToggleOption, OnePerGroupInTheOrderTicked) {
  const std::vector<BomLine> lines{option(1, "Bucket"), option(2, "Bucket"), option(3, std::nullopt),
                                   option(4, ""), option(5, "bucket")};
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* name;
    // Both id lists are in ticking order, not line order: ticking 2 on {1, 3} drops 1, its group
    // mate, and appends 2, giving {3, 2}.
    Ids before;
    std::int64_t line;
    bool ticked;
    Ids want;
  } cases[] = {
      {"a group's other line goes", {1, 3}, 2, true, {3, 2}},
      {"no group leaves the rest", {1}, 3, true, {1, 3}},
      {"a blank group is no group", {3}, 4, true, {3, 4}},
      {"groups match exactly", {1}, 5, true, {1, 5}},
      {"ticked again keeps its place", {3, 1}, 3, true, {3, 1}},
      {"unticking ticks nothing", {2, 3}, 2, false, {3}},
      {"unticking the last", {1}, 1, false, {}},
  };
  for (const Case& c : cases) {
    // The result is dereferenced without a check, so a case's line must be one of the ids 1 to 5
    // above.
    const auto& line = *std::find_if(lines.begin(), lines.end(), [&](const BomLine& l) { return l.id == c.line; });
    EXPECT_EQ(toggleOption(lines, c.before, line, c.ticked), c.want) << c.name;
  }
}

}  // namespace
}  // namespace app
