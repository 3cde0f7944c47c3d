// The shop's buy week on the local backend: short parts with their reasons, the due mark from
// builds and jobs, free-text build materials merged across builds, and the week's cutoff.
#include "app/services/planning/make_buy_week_service.h"

#include <gtest/gtest.h>

#include "app/services/planning/shop_planning_fixture.h"

namespace app {
namespace {

using supabase::testing::wait;

// The dates cover both ends of a week and a year change: Tuesday 2024-12-31 lies in the week that
// starts on 2024-12-30, so its cutoff falls in January.
TEST(MakeBuyWeekCutoffTest, TheMondayAfterThisWeek) {
  struct Case {
    base::DateTime today;
    std::string cutoff;
  } cases[] = {
      {base::DateTime::local(2024, 3, 4), "2024-03-11"},         // Monday
      {base::DateTime::local(2024, 3, 6, 15, 30), "2024-03-11"},  // Wednesday afternoon
      {base::DateTime::local(2024, 3, 10, 23, 59), "2024-03-11"},  // Sunday night
      {base::DateTime::local(2024, 12, 31), "2025-01-06"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeBuyWeekService::cutoffFor(c.today), c.cutoff) << c.today.toIso8601String();
  InventoryAvailabilityLine line{.buildDemand = 1, .quotedDemand = 2};
  EXPECT_EQ(MakeBuyWeekService::_why(line), "Builds + Quotes");
  line.serviceDemand = 1;
  EXPECT_EQ(MakeBuyWeekService::_why(line), "Builds + Jobs + Quotes");
  // Safety stock is not a demand, so it gives no reason text.
  EXPECT_EQ(MakeBuyWeekService::_why({.safetyStock = 4}), "");
}

class MakeBuyWeekTest : public testing::ShopPlanningFixture {
 protected:
  // Returns a pointer into the caller's vector, valid only while that vector lives, or null when
  // no line has exactly this label.
  static const BuyWeekLine* lineOf(const std::vector<BuyWeekLine>& lines, const std::string& label) {
    for (const auto& l : lines)
      if (l.label == label) return &l;
    return nullptr;
  }
  // Next week's Tuesday, as days from today.
  static int nextTuesday() {
    const auto today = base::DateTime::now().toLocal();
    // The result is always one day past the cutoff, whatever day the test runs: 8 days ahead on a
    // Monday, 2 days ahead on a Sunday.
    return 7 - (today.weekday() - 1) + 1;
  }
};

TEST_F(MakeBuyWeekTest, ShortPartsBuyTheirDemandLessOnHandWithTheirReasons) {
  const auto bolt = catalogPart(ours(), "BOLT", "5");
  material(ours(), build(ours(), "planned", "BO-1", daysFromToday(nextTuesday())), bolt,
           {.required = "10"});
  quote(ours(), "sent", bolt, "2");
  // Demand is 2 and stock is 3, so nothing is left to buy. The part must therefore be missing from
  // the result, which is why one line is expected below.
  const auto safety = catalogPart(ours(), "SAFE", "3", "", "5");  // short only by safety stock
  quote(ours(), "sent", safety, "2");

  const auto lines = wait(MakeBuyWeekService::instance().load());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].label, "BOLT");
  // 10 for the build plus 2 quoted, less 5 on hand.
  EXPECT_EQ(lines[0].quantity, 7);
  EXPECT_EQ(lines[0].onHand, 5);
  EXPECT_EQ(lines[0].partId, bolt);
  EXPECT_EQ(lines[0].why(), "Builds + Quotes");
  EXPECT_FALSE(lines[0].dueThisWeek) << "next Tuesday is after the cutoff";
}

TEST_F(MakeBuyWeekTest, BuildsAndJobsDueByTheCutoffMarkTheirParts) {
  // The three builds differ only in their required date: none, long past, and just after the
  // cutoff.
  struct Want {
    std::string number, required;
    bool due;
  } builds[] = {{"UNDATED", "", true},
                {"LATE", daysFromToday(-30), true},
                {"TUESDAY", daysFromToday(nextTuesday()), false}};
  for (const auto& b : builds) {
    const auto part = catalogPart(ours(), b.number, "0");
    material(ours(), build(ours(), "planned", "BO-" + b.number, b.required), part, {.required = "1"});
  }
  const auto jobPart = catalogPart(ours(), "JOB", "0");
  // The start lies 40 days ahead, so only the end date set by the SQL below can make this job due.
  const auto job = this->job(ours(), "Scheduled", "", daysFromToday(40) + "T09:00:00Z");
  sql("update public.jobs set scheduled_end_date = $2::timestamptz where id = $1::bigint",
      {s(job), daysFromToday(0) + "T00:00:00Z"});
  jobLine(ours(), job, jobPart, "2");

  const auto lines = wait(MakeBuyWeekService::instance().load());
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& b : builds) {
    const auto* line = lineOf(lines, b.number);
    ASSERT_TRUE(line) << b.number;
    EXPECT_EQ(line->dueThisWeek, b.due) << b.number;
  }
  ASSERT_TRUE(lineOf(lines, "JOB"));
  EXPECT_TRUE(lineOf(lines, "JOB")->dueThisWeek) << "it ends this week";
  EXPECT_EQ(lineOf(lines, "JOB")->why(), "Jobs");
  // TUESDAY is the one line that is not due, so it has to come last.
  EXPECT_FALSE(lines.back().dueThisWeek) << "due lines first";
}

// Six rows give three lines. The two clamp spellings share a lowercased key, the blank part number
// becomes "Material", and the described row uses its description. "Picked" is dropped by its
// status and "Done" because nothing remains.
TEST_F(MakeBuyWeekTest, FreeTextMaterialsMergeByLabelAcrossBuilds) {
  const auto seven = build(ours(), "planned", "BO-7", daysFromToday(nextTuesday()));
  const auto nine = build(ours(), "in_progress", "BO-9", daysFromToday(nextTuesday()));
  material(ours(), seven, 0, {.required = "3", .partNumber = "Hose clamp"});
  material(ours(), nine, 0, {.required = "5", .picked = "1", .partNumber = "hose CLAMP"});
  material(ours(), seven, 0, {.required = "1", .partNumber = "   "});
  material(ours(), nine, 0, {.required = "2", .status = "picked", .partNumber = "Picked"});
  material(ours(), nine, 0, {.required = "2", .picked = "2", .partNumber = "Done"});
  material(ours(), nine, 0, {.required = "1", .description = "Only described"});

  const auto lines = wait(MakeBuyWeekService::instance().load());
  ASSERT_EQ(lines.size(), 3u);
  const auto* clamp = lineOf(lines, "Hose clamp");
  ASSERT_TRUE(clamp);
  // 3 from BO-7 plus 5 - 1 = 4 still to pick for BO-9. The label keeps the spelling met first.
  EXPECT_EQ(clamp->quantity, 7);
  EXPECT_EQ(clamp->why(), "BO-7 \u00b7 BO-9");
  // Free-text materials have no catalog part to point to.
  EXPECT_FALSE(clamp->partId);
  EXPECT_FALSE(clamp->dueThisWeek);
  ASSERT_TRUE(lineOf(lines, "Material"));
  EXPECT_EQ(lineOf(lines, "Material")->quantity, 1);
  ASSERT_TRUE(lineOf(lines, "Only described"));
}

TEST_F(MakeBuyWeekTest, WithoutAnOrganizationTheListIsEmpty) {
  catalogPart(ours(), "BOLT", "0");
  // Without an organization id load() returns before it runs a query.
  AuthService::instance().clearSignedInState();
  EXPECT_TRUE(wait(MakeBuyWeekService::instance().load()).empty());
}

}  // namespace
}  // namespace app
