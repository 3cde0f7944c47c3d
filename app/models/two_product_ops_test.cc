// The calendar engine in several zones, the money text and its reader, slips, job texts and the
// built-in templates.
#include "app/models/two_product_ops.h"

#include <gtest/gtest.h>

#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

// The zones change their clocks on different days of 2025: New York on 9 March and 2 November,
// London on 30 March, Auckland on 6 April and 28 September, UTC not at all. A day count that adds
// fixed 24-hour steps can pass in one zone and fail in another.
const char* const kLayoutZones[] = {"UTC", "America/New_York", "Europe/London", "Pacific/Auckland"};

// A missing day becomes "none", so a failed comparison prints readable text and an empty optional
// is not dereferenced.
std::string dayText(const std::optional<HouseDay>& day) {
  return HouseBuilderInfo::dateStr(day).value_or("none");
}

TEST(PhaseLayoutTest, PhasesLieBackToBackOnCalendarDays) {
  for (const char* zone : kLayoutZones) {
    SCOPED_TRACE(zone);
    // Set before the first day is built, so that building, adding and printing days all happen in
    // the same zone.
    base::testing::ScopedTimeZone tz(zone);
    const HouseDay march3 = house_day::of(2025, 3, 3);
    EXPECT_EQ(dayText(ZivoZoreEngine::endDateFor(1, march3)), "2025-03-03");
    // A length of zero or less is held to one day, so the end never falls before the start.
    EXPECT_EQ(dayText(ZivoZoreEngine::endDateFor(0, march3)), "2025-03-03");
    EXPECT_EQ(dayText(ZivoZoreEngine::endDateFor(-4, march3)), "2025-03-03");
    // The end is inclusive, so 14 days from the 3rd end on 3 + 14 - 1 = the 16th.
    EXPECT_EQ(dayText(ZivoZoreEngine::endDateFor(14, march3)), "2025-03-16");

    const auto plan = ZivoZoreEngine::layout(
        march3, {{"Demo", 3, {"a"}}, {"Rough plumbing", 2, {}}, {"Paint", 1, {}}});
    ASSERT_EQ(plan.size(), 3u);
    // Each phase starts the day after the one before it ends: three days from the 3rd cover 3 to
    // 5, two more cover 6 and 7, and the single day is the 8th.
    const char* spans[][2] = {
        {"2025-03-03", "2025-03-05"}, {"2025-03-06", "2025-03-07"}, {"2025-03-08", "2025-03-08"}};
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(dayText(plan[i].start), spans[i][0]);
      EXPECT_EQ(dayText(plan[i].end), spans[i][1]);
      // The order numbers count from 0 and follow the order of the specs.
      EXPECT_EQ(plan[i].sortOrder, static_cast<int>(i));
    }
    EXPECT_EQ(plan[0].tasks, std::vector<std::string>{"a"});

    // Across the month end and the autumn clock change (2 November in New York).
    const auto autumn = ZivoZoreEngine::layout(house_day::of(2025, 10, 31), {{"Long", 5, {}}});
    // Five days from 31 October end four days later. In New York 2 November lasts 25 hours, so
    // adding 4 × 24 hours to local midnight would stop at 23:00 on the 3rd.
    EXPECT_EQ(dayText(autumn[0].end), "2025-11-04");
    // Across the spring change of each zone.
    EXPECT_EQ(dayText(house_day::addDays(house_day::of(2025, 3, 8), 2)), "2025-03-10");
    // London loses an hour on 30 March, inside this span.
    EXPECT_EQ(dayText(house_day::addDays(house_day::of(2025, 3, 29), 2)), "2025-03-31");
    // Auckland loses an hour on 28 September, inside this span.
    EXPECT_EQ(dayText(house_day::addDays(house_day::of(2025, 9, 27), 2)), "2025-09-29");
    // Auckland gains an hour on 6 April, so this one also checks counting backwards over a 25-hour
    // day.
    EXPECT_EQ(dayText(house_day::addDays(house_day::of(2025, 4, 7), -2)), "2025-04-05");

    EXPECT_TRUE(ZivoZoreEngine::layout(march3, {}).empty());
    const auto oneDay = ZivoZoreEngine::layout(march3, {{"Zero", 0, {}}});
    // A phase of zero days still takes up its start day.
    EXPECT_EQ(dayText(oneDay[0].start), dayText(oneDay[0].end));
  }
}

TEST(PhaseLayoutTest, SlipMovesTheRemainingDatedPhasesThatAreNotDone) {
  for (const char* zone : kLayoutZones) {
    SCOPED_TRACE(zone);
    base::testing::ScopedTimeZone tz(zone);
    // One phase for each way of being treated: finished, dated, undated, dated at the start only,
    // and skipped.
    const std::vector<HouseSlippablePhase> phases = {
        {"A", "done", house_day::of(2025, 3, 1), house_day::of(2025, 3, 2)},
        {"B", "planned", house_day::of(2025, 3, 3), house_day::of(2025, 3, 5)},
        {"C", "planned", std::nullopt, std::nullopt},
        {"D", "in_progress", house_day::of(2025, 3, 6), std::nullopt},
        {"E", "skipped", house_day::of(2025, 3, 9), house_day::of(2025, 3, 9)},
    };
    // The walk starts at A itself, but A is done, C has no dates and E is skipped. The result
    // holds just the phases that moved, so B and D come back and the rest are absent rather than
    // returned unchanged.
    const auto moved = ZivoZoreOps::slipRemaining(2, "A", phases);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].id, "B");
    EXPECT_EQ(dayText(moved[0].startDate), "2025-03-05");
    EXPECT_EQ(dayText(moved[0].endDate), "2025-03-07");
    EXPECT_EQ(moved[1].id, "D");
    EXPECT_EQ(dayText(moved[1].startDate), "2025-03-08");
    // A missing end stays missing; the slip does not make one up from the start.
    EXPECT_EQ(moved[1].endDate, std::nullopt);

    // A slip of zero days reports no moves, even for phases that could move.
    EXPECT_TRUE(ZivoZoreOps::slipRemaining(0, "A", phases).empty());
    // An unknown starting phase moves nothing; it does not fall back to the whole list.
    EXPECT_TRUE(ZivoZoreOps::slipRemaining(2, "nope", phases).empty());
    // A negative slip pulls phases earlier: D goes from the 6th to the 3rd. B is planned and dated
    // too, but stands before D in the list and so is left out.
    const auto earlier = ZivoZoreOps::slipRemaining(-3, "D", phases);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(dayText(earlier[0].startDate), "2025-03-03");
  }
}

TEST(MoneyTextTest, WholeAmountsPlainOthersInCentsHalfUp) {
  // The double nearest 1.005 lies slightly below it, so rounding the stored value would give
  // $1.00; rounding its shortest decimal text gives $1.01. Negative zero loses its sign, and 0.004
  // is not whole, so it shows cents even though they round to $0.00.
  struct Case {
    double amount;
    const char* text;
  } cases[] = {
      {1200, "$1200"},       {1234.5, "$1234.50"},   {-3, "-$3"},      {2.999, "$3.00"},
      {0.1 + 0.2, "$0.30"},  {-0.0, "$0"},           {0.125, "$0.13"}, {1.005, "$1.01"},
      {1000000, "$1000000"}, {-1234.5, "-$1234.50"}, {0.004, "$0.00"}, {42, "$42"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZivoZoreEngine::money(c.amount), c.text) << c.amount;
}

TEST(MoneyTextTest, ParseKeepsDigitsPointsAndMinusAndNeverThrows) {
  // Overflows a double: infinity would be stored as no amount.
  const std::string kFourHundredNines(400, '9');
  // Characters are dropped before the number is read, so "(12)" is a positive 12 and "1e3" becomes
  // 13. Minus signs and points are kept where they stand, which leaves "4-2", "--1" and "1.2.3"
  // unreadable.
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"$1,234.50", 1234.5},
      {"(12)", 12},
      {"-40", -40},
      {"1.2.3", std::nullopt},
      {" ", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"+5", 5},
      {"1e3", 13},
      {"4-2", std::nullopt},
      {".", std::nullopt},
      {".5", 0.5},
      {"--1", std::nullopt},
      {kFourHundredNines.c_str(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ZivoZoreEngine::parseMoney(c.text), c.value) << c.text;
}

TEST(JobTextTest, ColumnsTitlesAndBuyNotes) {
  // Statuses match by exact case, so "Done" lands in the planned column like any unknown text.
  // Skipped phases share the done column.
  struct Column {
    const char* status;
    const char* column;
  } columns[] = {{"in_progress", "in_progress"},
                 {"done", "done"},
                 {"skipped", "done"},
                 {"Done", "planned"},
                 {"", "planned"},
                 {"planned", "planned"}};
  for (const auto& c : columns) EXPECT_EQ(ZivoZoreEngine::boardColumn(c.status), c.column);

  // A blank half drops out together with the dash, and the half that remains is trimmed.
  EXPECT_EQ(ZivoZoreEngine::jobTitle("  ", "Demo"), "Demo");
  EXPECT_EQ(ZivoZoreEngine::jobTitle(" 12 Oak Lane ", " "), "12 Oak Lane");
  EXPECT_EQ(ZivoZoreEngine::jobTitle("12 Oak Lane", "Demo"), "12 Oak Lane — Demo");

  // With no line left after blanks are dropped, the "Buy:" heading goes too.
  EXPECT_EQ(ZivoZoreEngine::buyNotes({" ", "", "  "}), "");
  EXPECT_EQ(ZivoZoreEngine::buyNotes({" Studs ", "", "Nails"}), "Buy:\n• Studs\n• Nails");
}

TEST(PlanTemplatesTest, TemplatesAndTaskLookup) {
  // The day totals fix each template's length, which the end dates in the layout test below depend
  // on.
  struct Shape {
    const char* id;
    std::size_t phases;
    int days;
  } shapes[] = {{"flip", 10, 26}, {"renovation", 11, 28}, {"new_build", 14, 103}};
  ASSERT_EQ(HousePlanTemplate::all().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& t = HousePlanTemplate::all()[i];
    EXPECT_EQ(t.id, shapes[i].id);
    EXPECT_EQ(t.phases.size(), shapes[i].phases);
    int days = 0;
    for (const auto& p : t.phases) days += p.days;
    EXPECT_EQ(days, shapes[i].days);
  }
  EXPECT_EQ(HousePlanTemplate::byId("renovation").name, "Typical renovation");
  // Ids match by exact case, and anything else falls back to the flip template.
  for (const char* other : {"Renovation", "", "castle"})
    EXPECT_EQ(HousePlanTemplate::byId(other).id, "flip");

  EXPECT_EQ(ZivoZoreEngine::tasksForPhaseTitle("  PUNCH LIST "),
            (std::vector<std::string>{"Walk the house", "Fix nicks and misses", "Final clean"}));
  EXPECT_EQ(ZivoZoreEngine::tasksForPhaseTitle("Rough plumbing").front(),
            "Layout new supply / drain");
  EXPECT_EQ(ZivoZoreEngine::tasksForPhaseTitle("Drywall").front(), "Hang");
  EXPECT_EQ(ZivoZoreEngine::tasksForPhaseTitle("PAINT").front(), "Prime");
  EXPECT_TRUE(ZivoZoreEngine::tasksForPhaseTitle("Moat").empty());
  EXPECT_TRUE(ZivoZoreEngine::tasksForPhaseTitle(" ").empty());
  // The caller gets a list of its own: emptying it leaves the template's four tasks in place for
  // the next lookup.
  auto tasks = ZivoZoreEngine::tasksForPhaseTitle("Demo");
  tasks.clear();
  EXPECT_EQ(ZivoZoreEngine::tasksForPhaseTitle("Demo").size(), 4u);

  EXPECT_EQ(builder_kit::draws()[1].title, "Draw 2 — Framing");
  int percent = 0;
  for (const auto& d : builder_kit::draws()) percent += d.percent;
  // The draws split one whole, so a change to one percentage has to be balanced by another.
  EXPECT_EQ(percent, 100);
  EXPECT_EQ(builder_kit::inspections().size(), 7u);
  EXPECT_EQ(builder_kit::selections().size(), 8u);
  EXPECT_EQ(builder_kit::permits().size(), 4u);
}

TEST(PlanTemplatesTest, TemplatesLayOutToTheirLastDays) {
  for (const char* zone : kLayoutZones) {
    SCOPED_TRACE(zone);
    base::testing::ScopedTimeZone tz(zone);
    const auto flip =
        ZivoZoreEngine::layout(house_day::of(2025, 3, 3), HousePlanTemplate::byId("flip").phases);
    // The 26 days include the first, so the last is 3 + 25 = 28 March.
    EXPECT_EQ(dayText(flip.back().end), "2025-03-28");
    const auto build = ZivoZoreEngine::layout(house_day::of(2025, 6, 2),
                                              HousePlanTemplate::byId("new_build").phases);
    EXPECT_EQ(dayText(build.front().end), "2025-06-08");
    // 103 days from 2 June end 102 days later: 28 to reach 30 June, 62 for July and August, then
    // 12 in September.
    EXPECT_EQ(dayText(build.back().end), "2025-09-12");
  }
}

}  // namespace
}  // namespace app
