// The arithmetic of change savings and the monthly counts of the change summary.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/services/engineering/engineering_change_report_service.h"

namespace app {
namespace {

using base::Json;
using Service = EngineeringChangeReportService;

TEST(ChangeSavingsArithmetic, QuantityChangePerMachineByAction) {
  const std::optional<double> none;
  struct Case {
    const char* action;
    std::optional<double> newQty, oldQty, bomQty;
    double expected;
  };
  // Each row gives the new, old and BOM quantities. An add ignores the 7 on the BOM, and a change
  // from 2 to 5 ignores the 9; a missing old quantity falls back to the BOM's 3 (5 − 3 = 2) and
  // then to 0. An action with no rule of its own, such as "replace", is worked out like
  // change_qty.
  const Case cases[] = {
      {"remove", none, none, 3.0, -3},
      {"remove", 4.0, none, none, -4},
      {"remove", none, none, none, -1},
      {"add", none, none, 7.0, 1},
      {"add", 2.5, none, none, 2.5},
      {"change_qty", 5.0, 2.0, 9.0, 3},
      {"change_qty", none, 2.0, 9.0, 0},
      {"change_qty", 5.0, none, 3.0, 2},
      {"change_qty", 5.0, none, none, 5},
      {"replace", none, none, none, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(Service::qtyChange(c.action, c.newQty, c.oldQty, c.bomQty), c.expected)
        << c.action;
}

TEST(ChangeSavingsArithmetic, FirstPositiveSkipsZeroNegativeAndNonNumbers) {
  struct Case {
    std::vector<Json> values;
    std::optional<double> expected;
  };
  // The text "9" is skipped although it looks like a number, and 12.5 is taken ahead of 7 because
  // position decides, not size.
  const std::vector<Case> cases = {
      {{Json(0), Json(7), Json(3), Json(1)}, 7.0},
      {{Json(), Json(-2), Json("9"), Json(0.5)}, 0.5},
      {{Json(12.5), Json(7)}, 12.5},
      {{Json(), Json(0), Json(), Json(0)}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Service::firstPositive(c.values), c.expected);
}

TEST(ChangeSavingsArithmetic, TotalsCountPricedLinesBySign) {
  // P-3 has a quantity but no cost, so its change is 0: it leaves the totals alone and shows up in
  // unpriced().
  const ChangeSavings savings{
      .lines = {{.action = "remove", .partNumber = "P-1", .qtyChange = -3, .unitCost = 12.5,
                 .priced = true},
                {.action = "change_qty", .partNumber = "P-2", .qtyChange = 3, .unitCost = 4,
                 .priced = true},
                {.action = "add", .partNumber = "P-3", .qtyChange = 1, .priced = false}},
      .ecoNumbers = {"ECO-0001"}};
  EXPECT_DOUBLE_EQ(savings.lines[0].costChange(), -37.5);
  EXPECT_DOUBLE_EQ(savings.lines[1].costChange(), 12);
  EXPECT_DOUBLE_EQ(savings.removedPerMachine(), 37.5);
  EXPECT_DOUBLE_EQ(savings.addedPerMachine(), 12);
  // 37.5 taken out less 12 put in leaves 25.5 saved per machine.
  EXPECT_DOUBLE_EQ(savings.savedPerMachine(), 25.5);
  ASSERT_EQ(savings.unpriced().size(), 1u);
  EXPECT_EQ(savings.unpriced()[0].partNumber, "P-3");
  EXPECT_DOUBLE_EQ(ChangeSavings{}.savedPerMachine(), 0);
}

TEST(ChangeSummaryWindow, StartsOnTheFirstOfTheMonthMonthsMinusOneBack) {
  struct Case {
    int months;
    base::DateTime today;
    base::DateTime expected;
  };
  // Twelve months from March 2026 reach into the year before: 3 − 11 = −8, which is April 2025.
  // Starting on 31 January shows that the day is dropped before the month moves, since November
  // has no 31st. One second into July, a window of 1 still starts at that day's midnight.
  const Case cases[] = {
      {12, base::DateTime::local(2026, 3, 18, 15), base::DateTime::local(2025, 4, 1)},
      {3, base::DateTime::local(2026, 1, 31), base::DateTime::local(2025, 11, 1)},
      {1, base::DateTime::local(2026, 7, 1, 0, 0, 1), base::DateTime::local(2026, 7, 1)},
      {24, base::DateTime::local(2026, 12, 31, 23, 59), base::DateTime::local(2025, 1, 1)},
  };
  for (const auto& c : cases) {
    const base::DateTime start = Service::windowStart(c.months, c.today);
    EXPECT_EQ(start.microsecondsSinceEpoch(), c.expected.microsecondsSinceEpoch())
        << c.months << " " << start.toIso8601String();
  }
}

// A key left out of an object gives a row without that column, which the rollup test uses for a
// missing created_at.
supabase::Rows rowsOf(const std::vector<Json>& rows) {
  std::vector<supabase::Row> out;
  for (const auto& row : rows) out.push_back(supabase::Row::fromJson(row));
  return supabase::Rows(std::move(out));
}

TEST(ChangeSummaryRollup, CountsRowsByMonthAndStatus) {
  const base::DateTime start = base::DateTime::local(2026, 1, 1);
  // The two January rows and the rejected one take the quick UTC path; the approved one has no
  // offset and needs the parser. The last four are applied but fall in no month: unreadable,
  // missing, before the start, and month 13.
  const auto rows = rowsOf({
      {{"status", "applied"}, {"created_at", "2026-01-05T10:00:00Z"}},
      {{"status", "cancelled"}, {"created_at", "2026-01-20T10:00:00+00:00"}},
      {{"status", "approved"}, {"created_at", "2026-03-02T08:00:00"}},
      {{"status", "rejected"}, {"created_at", "2026-03-31T12:00:00Z"}},
      {{"status", "applied"}, {"created_at", "not a date"}},
      {{"status", "applied"}},
      {{"status", "applied"}, {"created_at", "2025-12-31T12:00:00"}},
      {{"status", "applied"}, {"created_at", "2026-13-02T10:00:00Z"}},
  });
  const ChangeRollup rollup = Service::rollup(
      [](std::string_view s) { return s == "applied"; },
      [](std::string_view s) { return s == "rejected" || s == "cancelled"; }, 3, rows, start);
  EXPECT_EQ(rollup.raised, 8);
  // Of the five applied rows one has a month in the window, so one is completed, and 8 − 1 − 2
  // leaves 5 open, the approved row among them.
  EXPECT_EQ(rollup.completed, 1);
  EXPECT_EQ(rollup.rejected, 2);
  // The unreadable, the missing and the one before the window count as raised and open.
  EXPECT_EQ(rollup.stillOpen, 5);
  // The values are month, raised, completed and rejected. February has no rows and must still be
  // there with zeros.
  const std::vector<ChangeMonth> expected{
      {base::DateTime::local(2026, 1, 1), 2, 1, 1},
      {base::DateTime::local(2026, 2, 1), 0, 0, 0},
      {base::DateTime::local(2026, 3, 1), 2, 0, 1},
  };
  ASSERT_EQ(rollup.months.size(), expected.size());
  // Months are compared as instants, which also pins each one to local midnight of its first day.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rollup.months[i].month.microsecondsSinceEpoch(),
              expected[i].month.microsecondsSinceEpoch());
    EXPECT_EQ(rollup.months[i].raised, expected[i].raised) << i;
    EXPECT_EQ(rollup.months[i].completed, expected[i].completed) << i;
    EXPECT_EQ(rollup.months[i].rejected, expected[i].rejected) << i;
  }
}

TEST(ChangeSummaryRollup, TwelveMonthsAcrossAYearAllPresent) {
  // With no rows, what comes back is the months set up in advance: April 2025 plus 11 is month 15,
  // carried over into March 2026.
  const ChangeRollup rollup = Service::rollup([](std::string_view) { return false; },
                                              [](std::string_view) { return false; }, 12,
                                              rowsOf({}), base::DateTime::local(2025, 4, 1));
  ASSERT_EQ(rollup.months.size(), 12u);
  EXPECT_EQ(rollup.months.front().month.month(), 4);
  EXPECT_EQ(rollup.months.back().month.year(), 2026);
  EXPECT_EQ(rollup.months.back().month.month(), 3);
}

}  // namespace
}  // namespace app
