// The owner's week bounds and text, the attention scan and the buy-week merge.
#include <gtest/gtest.h>

#include "app/models/two_product_ops.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

// UTC has no clock change, New York and London change on different dates, and Auckland changes in
// the opposite seasons.
const char* const kWeekZones[] = {"UTC", "America/New_York", "Europe/London", "Pacific/Auckland"};

// An unset day prints as "none", so a failed check shows a readable text.
std::string weekDayText(const std::optional<HouseDay>& day) {
  return HouseBuilderInfo::dateStr(day).value_or("none");
}

TEST(OwnerWeekTest, WeekRunsMondayToSundayOnCalendarDays) {
  for (const char* zone : kWeekZones) {
    SCOPED_TRACE(zone);
    // Set before the cases are built, because their local times belong to the zone in force at
    // that moment.
    base::testing::ScopedTimeZone tz(zone);
    struct Case {
      base::DateTime date;
      const char *start, *end;
    } cases[] = {
        {base::DateTime::local(2025, 3, 12, 15, 30), "2025-03-10", "2025-03-16"},  // Wednesday
        {base::DateTime::local(2025, 3, 10), "2025-03-10", "2025-03-16"},          // Monday
        {base::DateTime::local(2025, 3, 16, 23, 59), "2025-03-10", "2025-03-16"},  // Sunday
        // The week of the spring change in New York (9 March) and in Europe (30 March).
        {base::DateTime::local(2025, 3, 9, 12), "2025-03-03", "2025-03-09"},
        {base::DateTime::local(2025, 3, 31, 1), "2025-03-31", "2025-04-06"},
        {base::DateTime::local(2025, 4, 6, 12), "2025-03-31", "2025-04-06"},
        // Autumn change in New York (2 November), across the month end.
        {base::DateTime::local(2025, 11, 2, 22), "2025-10-27", "2025-11-02"},
        {base::DateTime::local(2026, 1, 1), "2025-12-29", "2026-01-04"},
    };
    // Midnight is checked as well as the date because a day can last 23 or 25 hours. In New York,
    // six steps of 24 hours back from 2 November 22:00 land on 27 October at 23:00, so the bounds
    // must be cut to midnight and counted in calendar days.
    for (const auto& c : cases) {
      const auto start = ZivoZoreOps::weekStart(c.date);
      EXPECT_EQ(weekDayText(start), c.start);
      EXPECT_EQ(start.hour(), 0);
      EXPECT_EQ(start.minute(), 0);
      EXPECT_EQ(weekDayText(ZivoZoreOps::weekEnd(c.date)), c.end);
      EXPECT_EQ(ZivoZoreOps::weekEnd(c.date).hour(), 0);
    }
  }
}

TEST(OwnerWeekTest, WeekTextGroupsByHouseInFirstSeenOrder) {
  base::testing::ScopedTimeZone tz("America/New_York");
  const auto d = [](int m, int day) { return house_day::of(2025, m, day); };
  // The two Oak Lane items stand apart on purpose: the second must join the first one's heading,
  // ahead of Birch Court. A blocker of blanks counts as none, and a real one shows only as
  // "(blocked)", without its text. A phase that starts and ends on one day prints that day once.
  const std::vector<HouseWeekItem> items = {
      {"h1", "12 Oak Lane", "Framing", d(3, 10), d(3, 14), std::nullopt},
      {"h2", "7 Birch Court", "Drywall", d(3, 12), d(3, 18), "  "},
      {"h1", "12 Oak Lane", "Roof sheathing", d(3, 15), d(3, 15), " trusses late "},
  };
  EXPECT_EQ(ZivoZoreOps::ownerWeekText(items, d(3, 10)),
            "This week 3/10\u20133/16\n"
            "12 Oak Lane\n"
            "\u2022 Framing 3/10\u20133/14\n"
            "\u2022 Roof sheathing 3/15 (blocked)\n"
            "7 Birch Court\n"
            "\u2022 Drywall 3/12\u20133/18");
  // With no items the heading with the week's dates still appears.
  EXPECT_EQ(ZivoZoreOps::ownerWeekText({}, d(3, 10)),
            "This week 3/10\u20133/16\nNo phases on the calendar.");
  // Two houses of one name share a heading; no start reads "no dates", no end the start alone.
  const std::vector<HouseWeekItem> same = {
      {"a", "Twin", "Paint", std::nullopt, std::nullopt, std::nullopt},
      {"b", "Twin", "Trim", d(12, 30), std::nullopt, std::nullopt},
  };
  // The heading's end is the start plus six calendar days, here crossing into the next year.
  EXPECT_EQ(ZivoZoreOps::ownerWeekText(same, d(12, 29)),
            "This week 12/29\u20131/4\nTwin\n\u2022 Paint no dates\n\u2022 Trim 12/30");
}

TEST(AttentionScanTest, BudgetThresholds) {
  struct Case {
    std::optional<double> rehab;
    double spent;
    const char* message;  // none: no budget item
  } cases[] = {
      {10000, 7999, nullptr},
      {10000, 8000, "Rehab 80% used"},
      {10000, 8450, "Rehab 85% used"},
      {10000, 8449.99, "Rehab 84% used"},
      {10000, 10000, "Rehab 100% used"},
      {10000, 10000.01, "Over budget $0.01"},
      {10000, 11250, "Over budget $1250"},
      {std::nullopt, 50000, nullptr},
      {0, 50000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spent);
    HouseAttention::House h;
    h.houseId = "h";
    h.houseName = "Oak";
    h.today = base::DateTime::local(2025, 3, 12);
    h.budget = HouseBudgetLine::rollup({{true, std::nullopt, c.spent}}, {}, {}, c.rehab);
    const auto flags = HouseAttention::scan(h);
    if (!c.message) {
      EXPECT_TRUE(flags.empty());
      continue;
    }
    // Stops the case here if the count is off, since the checks below index the first flag.
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].kind, "budget");
    EXPECT_EQ(flags[0].message, c.message);
    EXPECT_EQ(flags[0].houseName, "Oak");
  }
}

TEST(AttentionScanTest, DaysCompareAsCalendarDaysInTableOrder) {
  for (const char* zone : kWeekZones) {
    SCOPED_TRACE(zone);
    base::testing::ScopedTimeZone tz(zone);
    const auto d = [](int m, int day) { return house_day::of(2025, m, day); };
    HouseAttention::House h;
    h.houseId = "h";
    h.houseName = "Oak";
    // Late in the day, so a step of 24 hours from midnight would land on the wrong day.
    h.today = base::DateTime::local(2025, 3, 10, 23, 30);
    // A blocker is reported even on a phase that is "done"; its text is trimmed, and the "until"
    // part appears only with a date. Roof's blocker is blank and gives nothing.
    h.phases = {{"Framing", "done", " waiting on trusses ", d(3, 7)},
                {"Roof", "planned", "   ", std::nullopt},
                {"Paint", "planned", "crew out", std::nullopt}};
    // The 9000 from the second list counts toward the used share just as spending does, which
    // gives the 90% below.
    h.budget = HouseBudgetLine::rollup({}, {9000}, {}, 10000);
    // Due today is not late, so Draw 1 stays quiet and Draw 2, due a day earlier, is flagged. A
    // paid draw and one without a date are passed over.
    h.draws = {{"Draw 1", "planned", d(3, 10)},
               {"Draw 2", "requested", d(3, 9)},
               {"Draw 3", "paid", d(3, 1)},
               {"Draw 4", "planned", std::nullopt}};
    h.inspections = {{"Framing", "failed"}, {"Footing", "passed"}};
    // A permit is reported for its status or for a date before today. Grading, dated today, still
    // holds.
    h.permits = {{"Building", "issued", std::nullopt},
                 {"Electrical", "expired", std::nullopt},
                 {"Plumbing", "issued", d(3, 9)},
                 {"Grading", "issued", d(3, 10)}};
    h.openPunches = 1;
    // Punches count from this day on, today included.
    h.coDate = d(3, 10);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : HouseAttention::scan(h)) got.emplace_back(f.kind, f.message);
    // Compared as a whole list, so the order of the kinds is fixed along with the messages:
    // blocked, budget, draw, inspection, permit, punch.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"blocked", "Framing: waiting on trusses until 3/7"},
        {"blocked", "Paint: crew out"},
        {"budget", "Rehab 90% used"},
        {"draw", "Draw 2 is past due"},
        {"inspection", "Framing failed"},
        {"permit", "Electrical expired"},
        {"permit", "Plumbing expired"},
        {"punch", "1 warranty punch open"},
    };
    EXPECT_EQ(got, want);

    h.phases.clear();
    h.budget = {};
    h.draws.clear();
    h.inspections.clear();
    h.permits.clear();
    // One punch is still open here, but the date lies ahead, so nothing is reported. With
    // everything else cleared, a flag could come only from the punches.
    h.coDate = d(3, 11);  // tomorrow
    EXPECT_TRUE(HouseAttention::scan(h).empty());
    h.coDate = d(2, 1);
    h.openPunches = 3;
    ASSERT_EQ(HouseAttention::scan(h).size(), 1u);
    EXPECT_EQ(HouseAttention::scan(h)[0].message, "3 warranty punches open");
    // A past date alone raises nothing when no punch is open.
    h.openPunches = 0;
    EXPECT_TRUE(HouseAttention::scan(h).empty());
  }
}

// Sets only what most cases vary; due flag, reason, source, unit, cost and part keep their
// defaults.
BuyNeed need(std::string key, std::string label, double quantity, double onHand = 0) {
  BuyNeed n;
  n.key = std::move(key);
  n.label = std::move(label);
  n.quantity = quantity;
  n.onHand = onHand;
  return n;
}

TEST(BuyWeekMergeTest, MergeCases) {
  struct Case {
    const char* name;
    std::vector<BuyNeed> needs;
    std::vector<std::string> labels;
    std::vector<double> quantities;
  };
  // The keys differ in case and outer blanks only, so both needs fall into one line of 10 + 10 =
  // 20 that carries the first need's label.
  auto studA = need("2x4 stud", "2x4 Stud", 10);
  studA.source = "Maple St";
  auto studB = need("  2x4 STUD ", " 2x4 stud ", 10);
  studB.source = "Elm St";
  auto zinc = need("zinc", "Zinc", 1);
  zinc.dueThisWeek = true;
  // Being due and having a reason does not keep a line whose quantity is 0.
  auto zero = need("zero", "Zero", 0);
  zero.dueThisWeek = true;
  zero.reason = "Never";
  // A line's quantity is the sum of its needs less the largest stock on hand: 3 + 2 - 4 = 1, where
  // summing the stock would leave nothing to buy. A remainder of 0.00005 is dropped as covered and
  // one of 0.0002 is kept, so rounding residue makes no line. Zinc comes last in the input but
  // first in the result because it is due this week.
  const Case cases[] = {
      {"keys trimmed and case aside", {studA, studB}, {"2x4 Stud"}, {20}},
      {"largest on hand, not summed", {need("s", "S", 3, 4), need("s", "S", 2, 1)}, {"S"}, {1}},
      {"covered by on hand", {need("p", "P", 5, 5)}, {}, {}},
      {"just under the threshold", {need("p", "P", 5, 4.99995)}, {}, {}},
      {"just over the threshold", {need("p", "P", 5, 4.9998)}, {"P"}, {5 - 4.9998}},
      {"negative on hand counts as none", {need("p", "P", 2, -3)}, {"P"}, {2}},
      {"quantity 0 adds nothing", {zero}, {}, {}},
      {"negative quantity adds nothing", {need("n", "N", -2)}, {}, {}},
      {"blank key falls back to the label", {need(" ", "  Paint ", 1), need("paint", "x", 2)},
       {"Paint"}, {3}},
      {"blank key and label skip", {need(" ", " ", 1)}, {}, {}},
      {"due first, then by label case aside",
       {need("a", "anchors", 1), need("b", "Bolts", 1), zinc}, {"Zinc", "anchors", "Bolts"},
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = BuyWeekEngine::merge(c.needs);
    std::vector<std::string> labels;
    std::vector<double> quantities;
    for (const auto& l : lines) {
      labels.push_back(l.label);
      quantities.push_back(l.quantity);
    }
    EXPECT_EQ(labels, c.labels);
    // The counts must agree before the loop indexes both lists. The values are compared with a
    // tolerance, as they come from floating-point arithmetic.
    ASSERT_EQ(quantities.size(), c.quantities.size());
    for (std::size_t i = 0; i < quantities.size(); ++i)
      EXPECT_DOUBLE_EQ(quantities[i], c.quantities[i]);
  }
}

// Three needs of one key differ in every other field, which shows how each field merges: texts are
// gathered, costs added, and unit and part taken from one need.
TEST(BuyWeekMergeTest, ReasonsSourcesCostsUnitsAndParts) {
  auto a = need("k", "K", 1);
  a.estimatedCost = 10;
  a.reason = " Jobs ";
  a.source = "Maple St";
  a.unit = "box";
  a.partId = 7;
  auto b = need("k", "K", 1);
  b.reason = "Builds";
  b.source = "Elm St";
  b.unit = "";
  auto c = need("k", "K", 1);
  c.estimatedCost = 5;
  c.reason = "builds";
  c.source = "Maple St";
  c.unit = "ea";
  c.partId = 9;
  c.onHand = 1;
  const auto lines = BuyWeekEngine::merge({a, b, c});
  ASSERT_EQ(lines.size(), 1u);
  // Reasons are trimmed and sorted with capitals before small letters, and "Builds" and "builds"
  // stay apart. Sources drop exact repeats, so Maple St appears once.
  EXPECT_EQ(lines[0].reasons, (std::vector<std::string>{"Builds", "Jobs", "builds"}));
  EXPECT_EQ(lines[0].sources, (std::vector<std::string>{"Elm St", "Maple St"}));
  EXPECT_EQ(lines[0].why(), "Builds \u00b7 Jobs \u00b7 builds \u00b7 Elm St \u00b7 Maple St");
  // 10 + 5, with the need that has no cost adding nothing.
  EXPECT_EQ(lines[0].estimatedCost, 15);  // not reduced by what is on hand
  // The last need's "ea" replaces "box", and its part 9 replaces 7.
  EXPECT_EQ(lines[0].unit, "ea");
  EXPECT_EQ(lines[0].partId, 9);
  EXPECT_EQ(lines[0].onHand, 1);
  // Three needs of 1 less the single one on hand.
  EXPECT_EQ(lines[0].quantity, 2);

  const auto none = BuyWeekEngine::merge({need("x", "X", 1), need("x", "X", 2)});
  ASSERT_EQ(none.size(), 1u);
  // When no need has a cost the total stays unset, which keeps an unknown cost apart from a cost
  // of 0.
  EXPECT_EQ(none[0].estimatedCost, std::nullopt);
  EXPECT_EQ(none[0].why(), "");
}

}  // namespace
}  // namespace app
