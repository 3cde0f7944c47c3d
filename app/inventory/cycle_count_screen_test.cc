// The cycle count screen's texts of a line and its reading of a typed count.
#include "app/inventory/cycle_count_screen.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Quantities are printed as the JSON holds them, 5 as "5" and 2.0 as "2.0", while the variance
// gets one decimal. Its sign picks the word: 3 - 5 = -2 reads "write-off 2.0" without the minus,
// 4.5 - 2.0 reads "overage +2.5", and 0 falls on the overage side.
TEST(CycleCountScreenText, FinishedLineSubtitles) {
  struct Case {
    const char* name;
    Json line;
    const char* want;
  } cases[] = {
      {"verified", {{"status", "verified"}, {"system_quantity", 5}}, "Verified at 5"},
      {"a write-off in whole numbers",
       {{"status", "adjusted"}, {"system_quantity", 5}, {"counted_quantity", 3}, {"variance", -2}},
       "Was 5 → 3 (write-off 2.0)"},
      {"an overage in halves",
       {{"status", "adjusted"},
        {"system_quantity", 2.0},
        {"counted_quantity", 4.5},
        {"variance", 2.5}},
       "Was 2.0 → 4.5 (overage +2.5)"},
      {"no variance is an overage of nothing",
       {{"status", "adjusted"}, {"system_quantity", 1}, {"counted_quantity", 1}, {"variance", 0}},
       "Was 1 → 1 (overage +0.0)"},
      {"another status", {{"status", "cancelled"}}, "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cycleCountDoneSubtitle(c.line), c.want);
  }
}

// Null and empty differ here. A null part number gives way to the description, and then to the
// number from part_id; an empty one is taken as it is, so the label is empty although a
// description exists. An empty description only drops the dash.
TEST(CycleCountScreenText, PartLabels) {
  struct Case {
    Json parts;
    const char* want;
  } cases[] = {
      {{{"part_number", "BR-1"}, {"description", "Bracket"}}, "BR-1 — Bracket"},
      {{{"part_number", "BR-1"}, {"description", ""}}, "BR-1"},
      {{{"part_number", ""}, {"description", "Bracket"}}, ""},
      {{{"part_number", nullptr}, {"description", "Bracket"}}, "Bracket"},
      {{{"part_number", nullptr}, {"description", nullptr}}, "Part #42"},
      {nullptr, "Part #42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts.dump());
    EXPECT_EQ(cycleCountPartLabel({{"part_id", 42}, {"parts", c.parts}}), c.want);
  }
}

// A negative count would be stored as 0, and an exponent is no count anyone types.
TEST(CycleCountScreenText, ATypedCountMustBeAFiniteNumberOfZeroOrMore) {
  // An empty want means the text is refused. Spaces around the number and a plus sign are fine;
  // "1e400" is beyond a double, and "-0" is refused for its sign although its value is zero.
  struct Case {
    const char* typed;
    std::optional<double> want;
  } cases[] = {
      {"3", 3},       {" 2.5 ", 2.5}, {"-4", {}},  {"+7", 7},           {"0", 0},
      {"abc", {}},    {"1e400", {}},  {"", {}},    {"   ", {}},         {"5 pcs", {}},
      {"inf", {}},    {"nan", {}},    {"1,5", {}}, {"1e3", {}},         {"-0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(parseCountedQuantity(c.typed), c.want);
  }
}

}  // namespace
}  // namespace app
