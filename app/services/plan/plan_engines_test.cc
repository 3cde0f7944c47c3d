// The plan hub's pure engines: forecast, capacity, quote pick and NDA gate, with "now" fixed.
#include <gtest/gtest.h>

#include "app/services/plan/plan_capacity_engine.h"
#include "app/services/plan/plan_forecast_engine.h"
#include "app/services/plan/plan_quote_engine.h"

namespace app {
namespace {

using base::DateTime;

// Gives local midnight of a day. Several tests set it against a "now" that carries hours, so it
// matters whether a comparison works on whole days or on instants.
DateTime day(int y, int m, int d) {
  return DateTime::local(y, m, d);
}

// Shared by the forecast tests. It is const and each call gets its inputs as arguments, so one
// test leaves nothing behind for the next.
const PlanForecastEngine kForecast;

// The expected values fit the latest full year plus half the average step between the recorded
// years. For 100, 140, 160 the steps are 40 and 20, the average is 30, and 160 + 15 = 175. For 100
// then 10 the sum is 10 − 45 = −35, which is raised to 0.
TEST(PlanForecastEngineTest, ProjectAnnualTrendsHistoryAndNeverGoesBelowZero) {
  struct Case {
    std::vector<PlanYearQuantity> history;
    double expected;
  } cases[] = {
      {{{2022, 100}, {2023, 140}, {2024, 160}}, 175},
      {{{2023, 100}, {2024, 10}}, 0},
      {{{2024, 160}, {2022, 100}, {2023, 140}}, 175},  // order of entries does not matter
      {{{2020, 100}, {2024, 160}}, 190},               // gap years: one step of 60
      {{{2024, 40}, {2024, 20}}, 60},                  // one year summed
      {{{2025, 30}}, 30},                              // the partial current year in full
      {{{2024, 50}, {2025, 900}}, 50},                 // the current year only without history
      {{{2026, 500}}, 0},                              // later years never count
      {{{2023, -5}, {2024, 0}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(kForecast.projectAnnual(c.history, 2025), c.expected);
  }
}

// Covers the walk from a BOM down to the parts one unit needs. Quantities multiply on the way
// down, and phantom lines are replaced by the contents of their BOM.
TEST(PlanForecastEngineTest, QtyPerUnitExpandsSubAssembliesAndAppliesChanges) {
  // BOM 1: 2 × phantom BOM 2 (3 of part 10), a non-phantom sub-assembly BOM 3 that is part 30,
  // a phantom BOM 4 at quantity 0, and 1.5 of part 11. BOM 4: 2 of part 12. BOM 5 and 6 loop.
  const std::vector<PlanBomLine> lines = {
      {1, std::nullopt, 2, 2, true},    {1, 30, 3, 1, false},
      {1, std::nullopt, 4, 0, true},    {1, 11, std::nullopt, 1.5, false},
      {1, 13, std::nullopt, -4, false}, {2, 10, std::nullopt, 3, false},
      {3, 31, std::nullopt, 9, false},  {4, 12, std::nullopt, 2, false},
      {5, std::nullopt, 6, 1, true},    {6, std::nullopt, 5, 1, true},
      {6, 60, std::nullopt, 1, false},
  };
  using Q = std::map<std::int64_t, double>;
  // Part 10 is 2 × 3 = 6. Part 12 comes out as 2 although its phantom line has quantity 0, so a
  // zero quantity counts as one. The line of −4 leaves part 13 out, and part 31 is missing because
  // BOM 3 is taken as part 30 and not opened.
  EXPECT_EQ(kForecast.qtyPerUnit(1, lines), (Q{{10, 6}, {11, 1.5}, {12, 2}, {30, 1}}));
  // The loop stops at depth 8: part 60 sits at every second level.
  EXPECT_EQ(kForecast.qtyPerUnit(5, lines), (Q{{60, 4}}));

  // Each change names the BOM it applies to, so the one for part 10 has to carry BOM 2, where the
  // line stands, and not BOM 1, from which the walk starts.
  const std::vector<PlanRdChange> changes = {
      {2, 10, "change_qty", 4, "Thicker plate"},  // inside the phantom: 2 × 4
      {1, 11, "remove", std::nullopt, "Drop the bracket"},
      {1, 14, "add", std::nullopt, "Add a gasket"},
      {1, 12, "change_qty", std::nullopt, "Keep"},  // no quantity keeps it
      {1, 30, "rename", 9, "Ignored"},
  };
  // Part 11 is gone, part 14 was added without a quantity and counts 1, and part 30 stays at 1
  // because "rename" is not an action the engine applies.
  EXPECT_EQ(kForecast.qtyPerUnit(1, lines, changes), (Q{{10, 8}, {12, 2}, {14, 1}, {30, 1}}));
  // A last argument of 9 lies past the depth of 8 at which the loop above stops, so even a BOM
  // with lines gives an empty map.
  EXPECT_TRUE(kForecast.qtyPerUnit(1, lines, {}, 9).empty());
}

// The cutoff is today moved back by whole calendar months, at midnight. A day the target month
// lacks becomes that month's last day, so 31 March less one month is 28 February, or 29 in a leap
// year.
TEST(PlanForecastEngineTest, QuoteCutoffClampsToMonthEndsAndQuoteIsDueAtIt) {
  struct Case {
    DateTime today;
    int months;
    DateTime cutoff;
  } cases[] = {
      {day(2025, 3, 31), 1, day(2025, 2, 28)},
      {day(2024, 3, 31), 1, day(2024, 2, 29)},
      {day(2025, 8, 31), 6, day(2025, 2, 28)},
      {day(2024, 8, 31), 6, day(2024, 2, 29)},
      {day(2025, 1, 15), 0, day(2024, 12, 15)},
      {day(2025, 1, 31), 13, day(2023, 12, 31)},
      {DateTime::local(2025, 5, 10, 18, 30), 2, day(2025, 3, 10)},
  };
  // The row with 0 months expects 15 December for 15 January, so less than one month is treated as
  // one. The row at 18:30 expects midnight, so the time of day is dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(kForecast.quoteCutoff(c.today, c.months), c.cutoff) << c.today.toIso8601String();
  }
  // Six months back from 31 August give the cutoff 28 February 2025, which the five checks below
  // rely on.
  const DateTime today = day(2025, 8, 31);
  EXPECT_TRUE(kForecast.quoteIsDue(std::nullopt, std::nullopt, 6, today));
  // Nine o'clock on the cutoff day is not before the cutoff, so no quote is due. The day before
  // is, as the next check shows.
  EXPECT_FALSE(kForecast.quoteIsDue(DateTime::local(2025, 2, 28, 9), std::nullopt, 6, today));
  EXPECT_TRUE(kForecast.quoteIsDue(day(2025, 2, 27), std::nullopt, 6, today));
  // The later of the two dates decides. One recent date in either position is enough to hold the
  // quote back, however old the other one is.
  EXPECT_FALSE(kForecast.quoteIsDue(day(2024, 1, 1), day(2025, 7, 1), 6, today));
  EXPECT_FALSE(kForecast.quoteIsDue(day(2025, 7, 1), day(2024, 1, 1), 6, today));
}

// A part that draws no exception by itself: priced, two suppliers, quoted lately.
PlanPartSnapshot quietPart(std::int64_t id) {
  PlanPartSnapshot p;
  p.id = id;
  p.partNumber = "P-" + std::to_string(id);
  // The net demand test multiplies by this price when it checks the extended cost.
  p.unitCost = 2;
  p.supplierCount = 2;
  // Less than six months before the latest "now" used below, so with the default settings this
  // date draws no availability check. Moving it would add exception codes to tests that compare
  // the whole list.
  p.lastRfqAt = day(2025, 5, 1);
  return p;
}

// Takes the kind before the weight, while the struct it fills has the weight first. The last field
// is set for build orders only.
PlanDemandSource need(std::int64_t part, double qty, DateTime when,
                      PlanDemandKind kind = PlanDemandKind::buildOrder, double weight = 1) {
  return {part, qty, when, weight, kind, kind == PlanDemandKind::buildOrder};
}

// Finds a line by part, since its position depends on the sort order. The pointer leads into the
// bundle, so the bundle must outlive it, and it is null when the part has no line.
const PlanForecastLine* lineOf(const PlanForecastBundle& b, std::int64_t part) {
  for (const auto& l : b.lines) {
    if (l.part.id == part) return &l;
  }
  return nullptr;
}

// The demand is quantity times weight, less stock, rounded up to a multiple of the minimum order.
// So 13 in twelves gives 24. A minimum of 0 or −4 acts as 1, which turns 2.3 into 3, and weights
// are held between 0 and 1, so 1.7 counts as 1 and −0.5 as 0.
TEST(PlanForecastEngineTest, NetDemandRoundsToBuyMultiplesAndWeighsEstimates) {
  const DateTime now = DateTime::local(2025, 6, 1, 10);
  const DateTime when = day(2025, 9, 1);
  struct Case {
    double qty;
    double weight;
    PlanDemandKind kind;
    int minOrder;
    double onHand;
    double suggested;
  } cases[] = {
      {5, 1, PlanDemandKind::buildOrder, 12, 0, 12},
      {13, 1, PlanDemandKind::buildOrder, 12, 0, 24},
      {2.3, 1, PlanDemandKind::buildOrder, 0, 0, 3},
      {2.3, 1, PlanDemandKind::buildOrder, -4, 0, 3},
      {10, 0.35, PlanDemandKind::estimate, 1, 0, 4},  // counts 3.5
      {10, 0.35, PlanDemandKind::estimate, 1, 0.5, 3},
      {10, 0.999, PlanDemandKind::estimate, 1, 0, 10},
      {10, 1.7, PlanDemandKind::estimate, 1, 0, 10},
      {10, -0.5, PlanDemandKind::estimate, 1, 0, 0},
      {10, 1, PlanDemandKind::buildOrder, 1, 10, 0},
  };
  for (const Case& c : cases) {
    PlanPartSnapshot p = quietPart(1);
    p.minOrderQty = c.minOrder;
    p.onHand = c.onHand;
    const auto b = kForecast.forecast({need(1, c.qty, when, c.kind, c.weight)}, {p}, {}, now);
    // One line is expected in each case, including those that buy nothing. Demand on a known part
    // makes the line, not the size of the buy.
    ASSERT_EQ(b.lines.size(), 1u) << c.qty << " at " << c.weight;
    const PlanForecastLine& l = b.lines[0];
    EXPECT_DOUBLE_EQ(l.suggestedQty, c.suggested) << c.qty << " at " << c.weight;
    EXPECT_DOUBLE_EQ(l.extendedCost, c.suggested * 2);
    EXPECT_EQ(l.orderBy.has_value(), c.suggested > 0);
    EXPECT_EQ(l.needsRfq(), c.suggested > 0);
  }
  // Safety stock and open orders count; demand on an unknown part makes no line.
  PlanPartSnapshot p = quietPart(1);
  // The buy is 5 needed + 4 safety stock − 3 on order = 6.
  p.safetyStock = 4;
  p.onOrder = 3;
  const auto b = kForecast.forecast({need(1, 5, when), need(99, 50, when)}, {p}, {}, now);
  ASSERT_EQ(b.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(b.lines[0].suggestedQty, 6);
}

// The code lists are compared as whole vectors, so the order in which the engine adds the codes is
// part of what is checked.
TEST(PlanForecastEngineTest, ExceptionCodesOrderByAndOverdue) {
  PlanSettingsSnapshot settings;  // safety 7, long lead 21, stale 180, quiet 6
  const DateTime june20 = day(2025, 6, 20);
  PlanPartSnapshot rough = quietPart(1);
  // Exactly the long-lead limit of 21 days, and "long-lead" is still expected, so that limit is
  // inclusive.
  rough.leadTimeDays = 21;
  rough.supplierCount = 1;
  rough.unitCost.reset();
  rough.lastRfqAt.reset();
  rough.isControlled = true;
  const DateTime now = DateTime::local(2025, 5, 23, 15);
  auto b = kForecast.forecast({need(1, 5, june20)}, {rough}, settings, now);
  ASSERT_EQ(b.lines.size(), 1u);
  // Lead time 21 plus safety 7 is 28 days, and 20 June less 28 days is 23 May, the very day of
  // "now". That is why the code "order-by-due" appears here and not a day earlier.
  EXPECT_EQ(b.lines[0].orderBy, day(2025, 5, 23));
  EXPECT_EQ(b.lines[0].exceptions,
            (std::vector<std::string>{"long-lead", "single-source", "no-price-history",
                                      "controlled", "order-by-due"}));
  // The order-by date is a midnight, so the line is overdue in the afternoon of that same day but
  // not at 23:00 the evening before.
  EXPECT_TRUE(b.lines[0].overdue(now));
  EXPECT_FALSE(b.lines[0].overdue(DateTime::local(2025, 5, 22, 23)));
  b = kForecast.forecast({need(1, 5, june20)}, {rough}, settings, DateTime::local(2025, 5, 22, 9));
  EXPECT_FALSE(b.lines[0].hasException("order-by-due"));

  // Stale price counts whole days whatever is bought; 180 days is not yet stale.
  const DateTime today = day(2025, 6, 30);
  for (int daysAgo : {180, 181}) {
    PlanPartSnapshot p = quietPart(2);
    // The day number becomes −150 or −151 here. DateTime::local has to carry it back into earlier
    // months, which is how the date ends up exactly 180 or 181 days back.
    p.lastPurchaseAt = DateTime::local(2025, 6, 30 - daysAgo);
    p.lastRfqAt = day(2025, 6, 1);
    // Far more stock than the one unit needed, so the stale price is seen to be reported without
    // any buy.
    p.onHand = 100;
    b = kForecast.forecast({need(2, 1, june20)}, {p}, settings, today);
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_EQ(b.lines[0].exceptions,
              daysAgo == 181 ? std::vector<std::string>{"stale-price"} : std::vector<std::string>{})
        << daysAgo;
  }

  // Enough stock: a line without a buy, an order-by date or the buying codes.
  PlanPartSnapshot stocked = rough;
  stocked.onHand = 50;
  // Cleared because "controlled" is reported whether or not something is bought, as the case after
  // this one shows. Left set, it would keep the list from being empty.
  stocked.isControlled = false;
  b = kForecast.forecast({need(1, 5, june20)}, {stocked}, settings, now);
  ASSERT_EQ(b.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(b.lines[0].suggestedQty, 0);
  EXPECT_FALSE(b.lines[0].orderBy);
  EXPECT_TRUE(b.lines[0].exceptions.empty());

  // No demand: only a part with an exception gets a line, needed 30 days out.
  PlanPartSnapshot controlled = quietPart(3);
  controlled.isControlled = true;
  b = kForecast.forecast({}, {quietPart(4), controlled}, settings, now);
  ASSERT_EQ(b.lines.size(), 1u);
  EXPECT_EQ(b.lines[0].part.id, 3);
  // 23 May plus 30 days. The result is a midnight although "now" is 15:00.
  EXPECT_EQ(b.lines[0].needDate, day(2025, 6, 22));
  EXPECT_EQ(b.lines[0].exceptions, std::vector<std::string>{"controlled"});

  // A bought part whose last purchase and quote are older than the quiet months wants a check.
  PlanSettingsSnapshot quiet3 = settings;
  quiet3.quoteQuietMonths = 3;
  PlanPartSnapshot old = quietPart(5);
  // Three months before 30 June is 30 March, so this purchase is one day too old. It is also only
  // 93 days back, well under the 180 for a stale price, so one code is expected and not two.
  old.lastPurchaseAt = day(2025, 3, 29);
  old.lastRfqAt.reset();
  b = kForecast.forecast({}, {old}, quiet3, today);
  ASSERT_EQ(b.lines.size(), 1u);
  EXPECT_EQ(b.lines[0].exceptions, std::vector<std::string>{"availability-check"});
  // An availability check alone asks for a quote, although the quantity to buy is 0.
  EXPECT_TRUE(b.lines[0].needsRfq());
  EXPECT_DOUBLE_EQ(b.lines[0].suggestedQty, 0);
}

TEST(PlanForecastEngineTest, ProductLinesPlanGoalsChangesAndSales) {
  const DateTime now = DateTime::local(2025, 3, 10, 12);
  PlanSettingsSnapshot settings;
  // BOM 1 makes part 100 from 2 of part 1 and 1 of part 2; an open change removes part 2.
  const std::vector<PlanBomLine> lines = {{1, 1, std::nullopt, 2, false},
                                          {1, 2, std::nullopt, 1, false}};
  // An input has two history fields. This one fills the first, and the line without a goal further
  // down fills the second, so both are seen to feed the plan.
  PlanProductLineInput withGoal{1, "Trailer", 100, {{2024, 12}}, {}, 20, 50, lines};
  PlanForecastExtras extras;
  extras.productLines = {withGoal};
  // The same change is given twice on purpose. Its note must be reported once, and the removal
  // must not be counted double in rdDelta.
  extras.rdChanges = {{1, 2, "remove", std::nullopt, "Drop the clip"},
                      {1, 2, "remove", std::nullopt, "Drop the clip"}};
  // Part 100 is the finished trailer, while parts 3 and 4 are sold as they are. Only the last two
  // may turn their sales into demand.
  extras.partsSoldByYear = {{100, {{2024, 40}}}, {3, {{2024, 12}}}, {4, {{2024, 12}}}};
  std::vector<PlanPartSnapshot> parts = {quietPart(1), quietPart(2), quietPart(3), quietPart(4),
                                         quietPart(100)};
  // Not quoted for long: a line of their own although nothing is bought.
  parts[1].lastRfqAt = day(2024, 1, 1);
  parts[4].lastRfqAt = day(2024, 1, 1);
  const std::vector<PlanDemandSource> demand = {
      need(3, 10, day(2025, 8, 1), PlanDemandKind::estimate, 0.5),
      need(4, 20, day(2025, 8, 1), PlanDemandKind::estimate, 0.75),
  };
  const auto b = kForecast.forecast(demand, parts, settings, now, extras);

  ASSERT_EQ(b.productLines.size(), 1u);
  const PlanProductLineForecast& pl = b.productLines[0];
  EXPECT_DOUBLE_EQ(pl.historyUnits, 12);
  EXPECT_DOUBLE_EQ(pl.planUnits, 50);
  EXPECT_TRUE(pl.hasGoal);
  EXPECT_EQ(pl.rdNotes, std::vector<std::string>{"Drop the clip"});

  const auto* p1 = lineOf(b, 1);
  ASSERT_TRUE(p1);
  EXPECT_DOUBLE_EQ(p1->suggestedQty, 60);  // (50 − 20 open) × 2
  // Demand from the year's plan has no date of its own, so it falls on the last day of the current
  // year.
  EXPECT_EQ(p1->needDate, day(2025, 12, 31));
  // The blanket quantity covers the whole plan, 50 × 2, without taking off the 20 units already
  // open.
  EXPECT_DOUBLE_EQ(p1->blanketQty, 100);
  EXPECT_DOUBLE_EQ(p1->rdDelta, 0);
  const auto* p2 = lineOf(b, 2);
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->exceptions, std::vector<std::string>{"availability-check"});
  EXPECT_DOUBLE_EQ(p2->suggestedQty, 0);
  EXPECT_DOUBLE_EQ(p2->blanketQty, 0);
  // The removed line took 1 per unit, so over 50 planned units the change saves 50. No demand is
  // left, and the part has a line only because its last quote is old.
  EXPECT_DOUBLE_EQ(p2->rdDelta, -50);
  // Sales of 12 less 5 weighted on estimates; 15 weighted leaves none.
  const auto* p3 = lineOf(b, 3);
  ASSERT_TRUE(p3);
  // The estimate gives 10 × 0.5 = 5 and the remaining sales 12 − 5 = 7, together 12. For part 4
  // the estimate gives 20 × 0.75 = 15, more than the 12 sold, so sales add nothing to it.
  EXPECT_DOUBLE_EQ(p3->suggestedQty, 12);
  EXPECT_DOUBLE_EQ(p3->salesEstimate, 12);
  const auto* p4 = lineOf(b, 4);
  ASSERT_TRUE(p4);
  EXPECT_DOUBLE_EQ(p4->suggestedQty, 15);
  // The finished part shows its sales but gets no sales demand.
  const auto* p100 = lineOf(b, 100);
  ASSERT_TRUE(p100);
  EXPECT_DOUBLE_EQ(p100->salesEstimate, 40);
  EXPECT_DOUBLE_EQ(p100->suggestedQty, 0);
  EXPECT_EQ(p100->exceptions, std::vector<std::string>{"availability-check"});

  // A negative goal plans nothing but is reported as it is; without a goal history plans.
  withGoal.goalUnits = -5;
  PlanProductLineInput noGoal{2, "Cart",       std::nullopt, {}, {{2023, 8}, {2024, 10}},
                              0, std::nullopt, lines};
  extras.productLines = {withGoal, noGoal};
  const auto b2 = kForecast.forecast({}, parts, settings, now, extras);
  ASSERT_EQ(b2.productLines.size(), 2u);
  EXPECT_EQ(b2.productLines[0].goalUnits, -5);
  EXPECT_DOUBLE_EQ(b2.productLines[0].planUnits, 0);
  // Last year's 10 plus half the step from 8 to 10 gives 11.
  EXPECT_DOUBLE_EQ(b2.productLines[1].planUnits, 11);
  EXPECT_FALSE(b2.productLines[1].hasGoal);
  // The changes name BOM 1 and this product line is BOM 2, so none of their notes may show up
  // here.
  EXPECT_TRUE(b2.productLines[1].rdNotes.empty());
}

// Part 3 is needed first. Parts 1 and 2 share a date, so the buy of 9 goes before the buy of 5.
// Part 4 has no order-by date and comes last. The demand is given in another order, so an engine
// that did not sort would fail.
TEST(PlanForecastEngineTest, LinesSortByOrderByThenLargestBuy) {
  PlanSettingsSnapshot settings;
  settings.safetyDays = 0;
  const DateTime now = day(2025, 1, 2);
  std::vector<PlanPartSnapshot> parts = {quietPart(1), quietPart(2), quietPart(3), quietPart(4)};
  parts[3].isControlled = true;  // a line without a buy
  const auto b = kForecast.forecast(
      {need(1, 5, day(2025, 5, 1)), need(2, 9, day(2025, 5, 1)), need(3, 2, day(2025, 4, 20))},
      parts, settings, now);
  std::vector<std::int64_t> order;
  for (const auto& l : b.lines) order.push_back(l.part.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{3, 2, 1, 4}));
}

// Capacity is crew × 40 h × weeks, and load above 1.25 times capacity is chronic. With 160 h that
// is above 200, so 200 is not chronic and 201 is.
TEST(PlanCapacityEngineTest, ScenariosChronicLoadAndLevers) {
  PlanSettingsSnapshot s;  // 40 h × 1, $85, OT × 1.5, floor 15 %
  const PlanCapacityEngine engine;
  using L = PlanCapacityLever;
  struct Case {
    int crew, weeks;
    double allowance, material, revenue, required;
    double capacity;
    bool chronic;
    L recommended;
    // The bytes E2 80 94 in the notes are an em dash in UTF-8. The space after them has to stay,
    // because a hex escape swallows the hex digits that follow and the "d" of "date" is one.
    const char* straightNote;
    const char* slipNote;
  } cases[] = {
      {1, 4, 0, 0, 0, 0, 160, false, L::straightTime, "Load fits straight time.",
       "No slip needed."},
      {1, 4, 0, 1000, 30000, 200, 160, false, L::overtime,
       "Short 40.0h \xE2\x80\x94 date slips without OT or hire.",
       "Slip about 1 week(s) to stay on straight time."},
      {1, 4, 0, 1000, 30000, 201, 160, true, L::hire,
       "Short 41.0h \xE2\x80\x94 date slips without OT or hire.",
       "Slip about 2 week(s) to stay on straight time."},
      {1, 4, 0, 0, 0, 201, 160, true, L::slip,
       "Short 41.0h \xE2\x80\x94 date slips without OT or hire.",
       "Slip about 2 week(s) to stay on straight time."},
      {1, 4, 0, 0, 0, 170, 160, false, L::slip,
       "Short 10.0h \xE2\x80\x94 date slips without OT or hire.",
       "Slip about 1 week(s) to stay on straight time."},
      {0, 4, 0, 0, 10000, 30, 0, false, L::overtime,
       "Short 30.0h \xE2\x80\x94 date slips without OT or hire.", "No slip needed."},
      {1, 0, 0, 0, 0, 40, 40, false, L::straightTime, "Load fits straight time.",
       "No slip needed."},
      {-2, 4, 0, 0, 0, 10, -320, false, L::slip,
       "Short 330.0h \xE2\x80\x94 date slips without OT or hire.", "No slip needed."},
  };
  for (const Case& c : cases) {
    s.crewCount = c.crew;
    // Zero weeks count as one, hence 40 h. A negative crew is not corrected, so −2 gives −320 h
    // and 330 h short. Without positive weekly hours no slip can be worked out, and the note says
    // that none is needed.
    const auto r = engine.evaluate(s, c.weeks, c.allowance, c.material, c.revenue, c.required);
    SCOPED_TRACE(c.required);
    EXPECT_DOUBLE_EQ(r.capacityHours, c.capacity);
    EXPECT_EQ(r.chronic, c.chronic);
    EXPECT_EQ(r.recommended, c.recommended);
    // Asserted and not just expected, since the lines below index all four scenarios by their
    // fixed positions.
    ASSERT_EQ(r.scenarios.size(), 4u);
    EXPECT_EQ(r.scenarios[0].lever, L::straightTime);
    EXPECT_EQ(r.scenarios[1].lever, L::overtime);
    EXPECT_EQ(r.scenarios[2].lever, L::hire);
    EXPECT_EQ(r.scenarios[3].lever, L::slip);
    EXPECT_EQ(r.scenarios[0].note, c.straightNote);
    EXPECT_EQ(r.scenarios[3].note, c.slipNote);
    // Straight time meets the date only when no hours are over. Slipping never does, even in the
    // cases where the load fits.
    EXPECT_EQ(r.scenarios[0].hitsDate, r.overHours() == 0);
    EXPECT_FALSE(r.scenarios[3].hitsDate);
  }

  // Money: 200 h on 160 h capacity, $30,000 revenue, $1,000 material.
  s.crewCount = 1;
  // Straight time costs 160 × 85 = 13600, and the 40 hours over cost 1.5 × 85 × 40 = 5100 as
  // overtime. The customer's allowance of 500 appears in the note but does not lower the shop
  // cost.
  auto r = engine.evaluate(s, 4, 500, 1000, 30000, 200);
  EXPECT_DOUBLE_EQ(r.overHours(), 40);
  EXPECT_DOUBLE_EQ(r.scenarios[0].shopCost, 160 * 85.0);
  EXPECT_DOUBLE_EQ(r.scenarios[0].marginLeft, 30000 - 1000 - 160 * 85.0);
  EXPECT_DOUBLE_EQ(r.scenarios[1].shopCost, 160 * 85.0 + 1.5 * 85 * 40);
  EXPECT_DOUBLE_EQ(r.scenarios[2].marginLeft, 30000 - 1000 - 200 * 85.0);
  EXPECT_DOUBLE_EQ(r.scenarios[3].shopCost, 160 * 85.0);
  EXPECT_EQ(r.scenarios[1].note, "Customer OT allowance $500 vs shop OT $5100.");
  EXPECT_EQ(r.scenarios[2].note, "Extra head / contractor at straight shop rate for the overflow.");
  r = engine.evaluate(s, 4, -1, 1000, 30000, 200);
  EXPECT_EQ(r.scenarios[1].note, "Shop OT cost $5100 (no customer allowance).");

  // The floor is "at least": margin after OT exactly at 15 % of revenue still takes OT.
  // 200 h: labour 13600, OT 5100; revenue R with R − 18700 = 0.15 R gives R = 22000.
  r = engine.evaluate(s, 4, 0, 0, 22000, 200);
  EXPECT_EQ(r.recommended, L::overtime);
  // One dollar less leaves 21999 − 18700 = 3299, just under the floor of 3299.85.
  r = engine.evaluate(s, 4, 0, 0, 21999, 200);
  EXPECT_EQ(r.recommended, L::slip);
  // Chronic load whose hire margin misses the floor falls to OT, then to slip.
  s.otMultiplier = 0.5;
  // At 240 h the load is 1.5 times capacity. Half-rate overtime costs 3400 for the 80 hours over,
  // while hiring pays the full 6800, so only overtime can still reach the floor.
  r = engine.evaluate(s, 4, 0, 0, 20000, 240);
  EXPECT_TRUE(r.chronic);
  EXPECT_EQ(r.recommended, L::overtime);  // hire leaves −400; OT leaves 3000, the floor
}

TEST(PlanQuoteEngineTest, CheapestOnTimeOrFastest) {
  const PlanQuoteEngine engine;
  const DateTime now = DateTime::local(2025, 3, 10, 14);
  // The arguments are in another order than the fields of the quote: lead time and validity come
  // before quantity and freight, so most cases can leave the last two out.
  auto q = [](const char* name, double price, int lead, std::optional<DateTime> valid = {},
              double qty = 10, double freight = 0) {
    return PlanSupplierQuote{0, name, price, qty, freight, lead, valid};
  };
  // With a quantity of 0 the freight cannot be spread and is left out. With 20 pieces, 50 of
  // freight adds 2.50 to each.
  EXPECT_DOUBLE_EQ(q("A", 10, 0, {}, 0, 50).landedUnitCost(), 10);
  EXPECT_DOUBLE_EQ(q("A", 10, 0, {}, 20, 50).landedUnitCost(), 12.5);

  struct Case {
    DateTime needBy;
    std::vector<PlanSupplierQuote> quotes;
    PlanQuotePickKind pick;
    const char* supplier;
    const char* reason;
  } cases[] = {
      {day(2025, 3, 10), {}, PlanQuotePickKind::cannotHitDate, nullptr, "No quotes yet."},
      {DateTime::local(2025, 3, 10, 8),
       {q("Same day", 4, 0)},
       PlanQuotePickKind::cheapestOnTime,
       "Same day",
       "Same day is the lowest landed cost that arrives on time ($4.00/ea)."},
      {day(2025, 3, 20),
       {q("Late", 1, 11), q("Exact", 3, 10, {}, 20, 50)},
       PlanQuotePickKind::cheapestOnTime,
       "Exact",
       "Exact is the lowest landed cost that arrives on time ($5.50/ea)."},
      {day(2025, 3, 20),
       {q("Expired", 1, 1, day(2025, 3, 9)),
        q("Valid today", 2, 1, now.add(std::chrono::hours(-10)))},
       PlanQuotePickKind::cheapestOnTime,
       "Valid today",
       "Valid today is the lowest landed cost that arrives on time ($2.00/ea)."},
      {day(2025, 3, 20),
       {q("First", 2, 1), q("Second", 2, 1)},
       PlanQuotePickKind::cheapestOnTime,
       "First",
       "First is the lowest landed cost that arrives on time ($2.00/ea)."},
      {day(2025, 3, 1),
       {q("Slow", 1, 30), q("Expired fast", 9, 2, day(2025, 1, 1)), q("Also fast", 5, 2)},
       PlanQuotePickKind::cannotHitDate,
       "Expired fast",
       "No quote arrives by 2025-03-01. Fastest is Expired fast (2 days)."},
  };
  for (const Case& c : cases) {
    // Dates are compared as days. "Now" is 14:00, yet a need at 08:00 that day is met by a lead
    // time of 0, and a quote valid until 04:00 that day still counts. Ten days from 10 March reach
    // the 20th, eleven do not. When nothing is on time, even an expired quote can be named
    // fastest, and the first listed wins a tie whatever its price.
    const auto r = engine.recommend(c.needBy, c.quotes, now);
    EXPECT_EQ(r.pick, c.pick) << c.reason;
    EXPECT_EQ(r.reason, c.reason);
    // A null supplier in the table marks the case without quotes, the only one in which no quote
    // is returned.
    EXPECT_EQ(r.quote.has_value(), c.supplier != nullptr);
    if (r.quote && c.supplier) EXPECT_EQ(r.quote->supplierName, c.supplier);
  }
}

// The label follows the state at the given moment, not just the stored status. An accepted NDA
// whose end is exactly "now" already reads as expired, one second more keeps it accepted, and one
// without an end date stays accepted.
TEST(PlanNdaGateTest, AcceptanceAndLabels) {
  const PlanNdaGate gate;
  const DateTime at = DateTime::local(2025, 3, 10, 12);
  using S = PlanNdaStatus;
  struct Case {
    std::optional<PlanNdaRecord> record;
    bool accepted;
    const char* label;
  } cases[] = {
      {std::nullopt, false, "No NDA \xE2\x80\x94 send one before any controlled document."},
      {PlanNdaRecord{S::none}, false,
       "No NDA \xE2\x80\x94 send one before any controlled document."},
      {PlanNdaRecord{S::draft}, false,
       "NDA drafted \xE2\x80\x94 queue it for a quick confirm, then send."},
      {PlanNdaRecord{S::sent}, false,
       "NDA sent \xE2\x80\x94 wait for acceptance before controlled docs."},
      {PlanNdaRecord{S::accepted}, true,
       "NDA accepted \xE2\x80\x94 controlled documents may be sent."},
      {PlanNdaRecord{S::accepted, at.add(std::chrono::seconds(1))}, true,
       "NDA accepted \xE2\x80\x94 controlled documents may be sent."},
      {PlanNdaRecord{S::accepted, at}, false,
       "NDA expired \xE2\x80\x94 renew before sending controlled docs."},
      {PlanNdaRecord{S::expired}, false,
       "NDA expired \xE2\x80\x94 renew before sending controlled docs."},
      {PlanNdaRecord{S::declined}, false,
       "NDA declined \xE2\x80\x94 do not send controlled documents."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gate.isAccepted(c.record, at), c.accepted) << c.label;
    EXPECT_EQ(gate.statusLabel(c.record, at), c.label);
    // For a controlled document this is the exact opposite of acceptance. For others the NDA does
    // not matter, whatever its state.
    EXPECT_EQ(gate.mustSendNdaFirst(true, c.record, at), !c.accepted);
    EXPECT_FALSE(gate.mustSendNdaFirst(false, c.record, at));
  }
}

}  // namespace
}  // namespace app
