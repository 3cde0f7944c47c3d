// House plan records: reading rows, dates as calendar days in any zone, derived values, copies,
// the money roll-ups and the bundle.
#include "app/models/flip_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

// The zones sit on both sides of UTC. New York runs behind it and Auckland ahead, so a day shifted
// by local time in either direction shows up in at least one pass.
const char* const kZones[] = {"UTC", "America/New_York", "Europe/London", "Pacific/Auckland"};

// A missing day becomes "none", so the tables below can list an expected absence next to expected
// dates as plain text.
std::string text(const std::optional<HouseDay>& day) {
  return HouseBuilderInfo::dateStr(day).value_or("none");
}

// Only the identifying columns are given here. Everything else must come from the reader's own
// defaults, including those of the nested builder part.
TEST(HouseRecordsTest, SparseRowsReadWithTheirDefaults) {
  const auto house = HouseRecord::fromMap({{"id", "h1"}, {"organization_id", "o1"}});
  EXPECT_EQ(house.name, "House");
  EXPECT_EQ(house.status, "planning");
  EXPECT_EQ(house.builder.jobKind, "flip");
  EXPECT_EQ(house.builder.warrantyMonths, 12);
  // Each operand is an optional used as a truth value, so this one check fails as soon as any of
  // the three dates is set.
  EXPECT_FALSE(house.builder.warrantyStart || house.builder.coDate || house.publishedAt);
  EXPECT_EQ(house.phaseCount + house.donePhaseCount, 0);

  // These columns are present but null, unlike the missing ones above. Both forms must lead to the
  // same defaults, because a database row can carry an explicit null.
  const auto phase = HousePhaseRecord::fromMap({{"id", "p1"},
                                                {"house_id", "h1"},
                                                {"organization_id", "o1"},
                                                {"title", nullptr},
                                                {"status", nullptr},
                                                {"sort_order", nullptr}});
  EXPECT_EQ(phase.title, "Phase");
  EXPECT_EQ(phase.status, "planned");
  EXPECT_EQ(phase.sortOrder, 0);
  EXPECT_TRUE(phase.technicianIds.empty());

  // Fractions in whole-number columns are cut, not rounded: 41.7 reads as 41. The 2.9 in
  // sort_order shows that a fraction there does not make the row fail either.
  EXPECT_EQ(HousePhaseRecord::fromMap({{"id", "p"},
                                       {"house_id", "h"},
                                       {"organization_id", "o"},
                                       {"sort_order", 2.9},
                                       {"supabase_job_id", 41.7}})
                .supabaseJobId,
            41);
  // Identifiers get no default and no conversion. A numeric id throws, and so does a phase row
  // without its house_id.
  EXPECT_ANY_THROW(HouseRecord::fromMap({{"id", 7}, {"organization_id", "o1"}}));
  EXPECT_ANY_THROW(HousePhaseRecord::fromMap({{"id", "p"}, {"organization_id", "o"}}));
  EXPECT_ANY_THROW(
      HousePermitRecord::fromMap({{"id", 1}, {"house_id", "h"}, {"organization_id", "o"}}));
  // Text that looks like a number is not converted, so a quantity of "3" rejects the whole row.
  EXPECT_ANY_THROW(HouseBuyItem::fromMap(
      {{"id", "b"}, {"house_id", "h"}, {"organization_id", "o"}, {"quantity", "3"}}));
}

TEST(HouseRecordsTest, DatesAreCalendarDaysInEveryZone) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    base::testing::ScopedTimeZone tz(zone);
    // Text without an offset keeps the day it was written with, whatever the zone. With an offset
    // the instant moves to UTC first: 23:30 at -05:00 is 04:30 on the 8th. Unreadable text and
    // null both give no day and do not throw.
    struct Case {
      base::Json value;
      const char* day;
    } cases[] = {
        {"2025-03-07T23:30:00", "2025-03-07"},
        {"2025-03-07", "2025-03-07"},
        {"20250307", "2025-03-07"},
        {"20250307T233000", "2025-03-07"},
        {"2025-03-07 10:00:00", "2025-03-07"},
        // A zoned value counts by its UTC day.
        {"2025-03-07T23:30:00-05:00", "2025-03-08"},
        {"20250307T233000Z", "2025-03-07"},
        {"not a date", "none"},
        {nullptr, "none"},
    };
    for (const auto& c : cases)
      EXPECT_EQ(text(HouseBuilderInfo::parseDate(c.value)), c.day) << c.value;
    EXPECT_EQ(text(house_day::of(2025, 3, 7)), "2025-03-07");
    EXPECT_EQ(text(house_day::of(2031, 11, 5)), "2031-11-05");
    EXPECT_EQ(HouseBuilderInfo::dateStr(std::nullopt), std::nullopt);

    // A day that the target month lacks runs over into the next month. January 31 plus one month
    // is February 31, which lands on March 3 in 2025 and on March 2 in leap year 2024. Zero months
    // counts as a full year, so 2025-06-15 ends on 2026-06-15.
    struct Warranty {
      HouseDay start;
      int months;
      const char* end;
    } warranties[] = {
        {house_day::of(2025, 1, 31), 1, "2025-03-03"},
        {house_day::of(2024, 1, 31), 1, "2024-03-02"},
        {house_day::of(2025, 6, 15), 0, "2026-06-15"},
        {house_day::of(2025, 11, 30), 3, "2026-03-02"},
    };
    for (const auto& w : warranties)
      EXPECT_EQ(text(BuilderPlanKit::warrantyEnd(w.start, w.months)), w.end);
    // Without a warranty start the term runs from coDate. Once warrantyStart is set it takes
    // precedence, which moves the end from 2026-06-15 to 2026-01-01.
    HouseBuilderInfo builder;
    builder.warrantyMonths = 0;
    builder.coDate = house_day::of(2025, 6, 15);
    EXPECT_EQ(text(builder.warrantyEnd()), "2026-06-15");
    builder.warrantyStart = house_day::of(2025, 1, 1);
    EXPECT_EQ(text(builder.warrantyEnd()), "2026-01-01");
  }
}

TEST(HouseRecordsTest, DerivedValues) {
  HouseRecord house;
  // A client id that is blank, absent or of the form "house-12" does not count as a homeowner.
  // Spaces around a real id do no harm.
  struct Owner {
    std::optional<std::string> clientId;
    bool has;
  } owners[] = {{"   ", false}, {"house-12", false}, {std::nullopt, false}, {" C-1 ", true}};
  for (const auto& o : owners) {
    house.clientId = o.clientId;
    EXPECT_EQ(house.hasHomeowner(), o.has) << o.clientId.value_or("(none)");
  }
  // The ratio stays between 0 and 1: 5 of 4 is held at 1, and a count of zero or below gives 0
  // with no division.
  struct Progress {
    int done, count;
    double value;
  } progress[] = {{3, 4, 0.75}, {0, 0, 0}, {5, 4, 1}, {1, -1, 0}};
  for (const auto& p : progress) {
    house.donePhaseCount = p.done;
    house.phaseCount = p.count;
    EXPECT_DOUBLE_EQ(house.progress(), p.value);
  }

  HouseBuilderInfo builder;
  builder.community = "  Oak Ridge ";
  builder.lotNumber = "12";
  EXPECT_EQ(builder.lotLabel(), "Oak Ridge · Lot 12");
  // Blank parts drop out together with their separator, so the label now starts at the lot, and
  // the block is trimmed before it is added.
  builder.block = " 4 ";
  builder.community = " ";
  EXPECT_EQ(builder.lotLabel(), "Lot 12 · Blk 4");
  EXPECT_EQ(HouseBuilderInfo().lotLabel(), "");
  EXPECT_FALSE(builder.isNewBuild());
  EXPECT_TRUE(builder.copyWith("new_build").isNewBuild());

  house.street = "12 Oak Lane";
  house.unit = "  ";
  house.city = " Springfield ";
  house.zip = "";
  EXPECT_EQ(house.addressLine(), "12 Oak Lane, Springfield");
  EXPECT_EQ(HouseRecord().addressLine(), "");

  HousePhaseRecord phase;
  // Being blocked depends on a non-blank reason and not on the status: a phase marked done still
  // reports blocked here.
  phase.status = "done";
  phase.blockedReason = "Waiting on county";
  EXPECT_TRUE(phase.isBlocked());
  phase.blockedReason = "  ";
  EXPECT_FALSE(phase.isBlocked());

  // The rows step down the order of preference: company, then first and last name, then client id,
  // then a fixed word. A value that is not text, such as the 5, is skipped and does not throw, so
  // "Lee" stands alone.
  const base::Json names[] = {
      {{"company_name", "  Acme  "}, {"first_name", "Ann"}},
      {{"company_name", " "}, {"first_name", " Ann "}, {"last_name", "Lee"}},
      {{"first_name", 5}, {"last_name", "Lee"}},
      {{"client_id", "C-9"}},
      base::Json::object(),
  };
  const char* expected[] = {"Acme", "Ann Lee", "Lee", "C-9", "Client"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(HouseClientRef::displayFromMap(names[i]), expected[i]);
}

TEST(HouseRecordsTest, CopiesKeepWhatIsNotGivenAndClearFlagsWin) {
  HouseRecord house;
  house.clientId = "C-1";
  house.clientDisplayName = "Ann";
  house.rehabBudget = 5000;
  // The clear flag beats a value passed in the same call, and it empties the display name along
  // with the id so that no name is left without its client.
  const auto cleared = house.copyWith({.clientId = "C-2", .clearClient = true});
  EXPECT_FALSE(cleared.clientId || cleared.clientDisplayName);
  EXPECT_EQ(house.copyWith({.clearRehabBudget = true}).rehabBudget, std::nullopt);
  // An empty optional means "keep", so passing one cannot erase the budget. That is why the
  // separate clear flags exist.
  EXPECT_EQ(house.copyWith({.rehabBudget = std::nullopt}).rehabBudget, 5000);

  HousePhaseRecord phase;
  phase.budget = 100;
  phase.actualCost = 50;
  phase.blockedReason = "Rain";
  phase.blockedUntil = house_day::of(2025, 3, 7);
  // Each flag reaches only its own field. clearBlocked removes the reason but leaves blockedUntil,
  // which needs clearBlockedUntil, and the actual cost survives clearBudget.
  const auto p = phase.copyWith(
      {.budget = 200, .blockedReason = "Snow", .clearBudget = true, .clearBlocked = true});
  EXPECT_FALSE(p.budget || p.blockedReason);
  EXPECT_EQ(p.actualCost, 50);
  EXPECT_TRUE(p.blockedUntil);
  EXPECT_FALSE(phase.copyWith({.clearBlockedUntil = true}).blockedUntil);

  HouseBuilderInfo builder;
  builder.contractPrice = 400000;
  EXPECT_FALSE(builder.copyWith("flip", {.contractPrice = 1, .clearContract = true}).contractPrice);

  HouseDrawRecord draw;
  draw.invoiceId = 42;
  draw.paidAt = house_day::of(2025, 3, 7);
  const auto d = draw.copyWith(std::nullopt);
  EXPECT_EQ(d.invoiceId, 42);
  EXPECT_TRUE(d.paidAt);

  HousePermitRecord permit;
  permit.issuedAt = house_day::of(2025, 3, 7);
  EXPECT_TRUE(permit.copyWith("issued", std::nullopt, std::nullopt).issuedAt);
}

TEST(HouseRecordsTest, BuilderColumnsWriteDayTexts) {
  HouseBuilderInfo b;
  b.jobKind = "new_build";
  b.contractPrice = 400000;
  b.warrantyStart = house_day::of(2025, 3, 7);
  const auto map = b.toMap();
  // The keys are sorted before comparing, so the test does not depend on the order in which the
  // map yields them. Unset fields must still appear as keys, with null as their value.
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"block", "co_date", "community", "contract_price",
                                            "job_kind", "lot_number", "plan_name",
                                            "warranty_months", "warranty_start"}));
  EXPECT_EQ(map["warranty_start"], "2025-03-07");
  EXPECT_TRUE(map["co_date"].is_null());
  EXPECT_TRUE(map["community"].is_null());
}

TEST(HouseRecordsTest, SiteRecordsReadTheirColumns) {
  const base::Json keys{{"id", "r"}, {"house_id", "h"}, {"organization_id", "o"}};
  // Builds a row from a fresh copy of the base columns with the extras laid over it, so one check
  // cannot leak values into the next.
  const auto with = [&](base::Json extra) {
    base::Json row = keys;
    for (const auto& [k, v] : extra.items()) row[k] = v;
    return row;
  };
  EXPECT_EQ(HousePermitRecord::fromMap(keys).title, "Permit");
  EXPECT_EQ(HousePermitRecord::fromMap(keys).status, "needed");
  EXPECT_EQ(HouseInspectionRecord::fromMap(keys).title, "Inspection");
  EXPECT_EQ(HouseSelectionRecord::fromMap(keys).category, "Other");
  EXPECT_EQ(HouseSelectionRecord::fromMap(keys).status, "pending");
  EXPECT_EQ(HouseChangeOrder::fromMap(keys).title, "Change order");
  EXPECT_EQ(HouseChangeOrder::fromMap(keys).status, "draft");
  EXPECT_EQ(HouseDrawRecord::fromMap(keys).title, "Draw");
  EXPECT_EQ(HousePunch::fromMap(keys).title, "Punch");
  // An empty title is kept as it is; the default only replaces a missing one. Likewise, is_done
  // accepts a real boolean and reads the number 1 as false.
  EXPECT_EQ(HousePunch::fromMap(with({{"title", ""}})).title, "");
  EXPECT_FALSE(HousePunch::fromMap(with({{"is_done", 1}})).isDone);
  EXPECT_TRUE(HousePunch::fromMap(with({{"is_done", true}})).isDone);
  EXPECT_EQ(text(HouseDailyLog::fromMap(with({{"log_date", "garbage"}})).logDate),
            text(house_day::today()));
  // Whole and fractional amounts both read as numbers. The cut goes toward zero, so -1.5 becomes
  // -1 and not -2.
  const auto sel = HouseSelectionRecord::fromMap(
      with({{"allowance", 5000}, {"actual_cost", 12.5}, {"sort_order", -1.5}}));
  EXPECT_EQ(sel.allowance, 5000);
  EXPECT_EQ(sel.actualCost, 12.5);
  EXPECT_EQ(sel.sortOrder, -1);
  const auto insp = HouseInspectionRecord::fromMap(
      with({{"scheduled_date", "2025-03-07"}, {"completed_at", "2025-03-09T10:00:00Z"}}));
  EXPECT_EQ(text(insp.scheduledDate), "2025-03-07");
  EXPECT_EQ(text(insp.completedAt), "2025-03-09");
  const auto draw =
      HouseDrawRecord::fromMap(with({{"percent", 15}, {"amount", 60000.5}, {"invoice_id", 42}}));
  EXPECT_EQ(draw.percent, 15);
  EXPECT_EQ(draw.invoiceId, 42);
  EXPECT_ANY_THROW(HouseChangeOrder::fromMap(with({{"amount", "12"}})));
  EXPECT_ANY_THROW(HousePermitRecord::fromMap(with({{"number", 12}})));
}

TEST(HouseMoneyTest, BudgetLineRollsUp) {
  // Spent is 1200 + 300 from the two flagged items plus 2500 from the actuals, which makes 4000;
  // the unflagged 900 is ignored. Allocated is 4000 + 3000, and empty entries add nothing.
  const auto line = HouseBudgetLine::rollup(
      {{true, std::nullopt, 1200}, {true, 300, std::nullopt}, {false, 900, std::nullopt}},
      {2500, std::nullopt}, {4000, 3000, std::nullopt}, 10000);
  EXPECT_DOUBLE_EQ(line.budget, 10000);
  EXPECT_DOUBLE_EQ(line.allocated, 7000);
  EXPECT_DOUBLE_EQ(line.spent, 4000);
  EXPECT_FALSE(line.isOver());
  EXPECT_DOUBLE_EQ(line.usedRatio(), 0.4);
  EXPECT_DOUBLE_EQ(line.difference(), 6000);

  // The ratio is held between 0 and 2: 250 of 100 would be 2.5 but gives 2, and -30 gives 0. With
  // no budget, any positive spending gives 1, yet it is not reported as over.
  struct Case {
    std::vector<HouseSpendItem> items;
    std::vector<std::optional<double>> actuals;
    std::optional<double> rehab;
    double spent, ratio;
    bool over;
  } cases[] = {
      {{{true, std::nullopt, std::nullopt}, {false, std::nullopt, 50}}, {}, 100, 0, 0, false},
      {{}, {10}, std::nullopt, 10, 1, false},
      {{}, {}, std::nullopt, 0, 0, false},
      {{}, {250}, 100, 250, 2, true},
      {{}, {-30}, 100, -30, 0, false},
      // Three lines that add up to the budget exactly, though not in doubles.
      {{{true, 317.10, std::nullopt}, {true, 372.05, std::nullopt}, {true, 310.85, std::nullopt}},
       {},
       1000,
       1000,
       1,
       false},
  };
  for (const auto& c : cases) {
    const auto l = HouseBudgetLine::rollup(c.items, c.actuals, {}, c.rehab);
    EXPECT_DOUBLE_EQ(l.spent, c.spent);
    EXPECT_DOUBLE_EQ(l.usedRatio(), c.ratio);
    EXPECT_EQ(l.isOver(), c.over);
  }
}

TEST(HouseMoneyTest, LedgerRollsUp) {
  HouseBudgetLine cost;
  cost.spent = 250000;
  // Paid draws add up to 60000 + 100000; the unpaid 80000 and the paid draw without an amount add
  // nothing. Selections are compared as totals, so 6500 against 17000 is no overrun although the
  // first one exceeds its own 5000. In the second call 20000 against 17000 gives 3000.
  const auto ledger = BuilderLedger::rollup(
      400000, cost, {{60000, true}, {100000, true}, {80000, false}, {std::nullopt, true}},
      {{6500, 5000}, {std::nullopt, 12000}});
  EXPECT_DOUBLE_EQ(ledger.drawsPaid, 160000);
  EXPECT_DOUBLE_EQ(ledger.margin(), 150000);
  EXPECT_DOUBLE_EQ(ledger.allowanceTotal, 17000);
  EXPECT_DOUBLE_EQ(ledger.selectionOver(), 0);
  EXPECT_DOUBLE_EQ(ledger.drawnRatio(), 0.4);
  EXPECT_DOUBLE_EQ(
      BuilderLedger::rollup(400000, cost, {}, {{6500, 5000}, {13500, 12000}}).selectionOver(),
      3000);

  cost.spent = 10;
  // Without a contract price the ratio cannot be a division. It becomes 1 once something has been
  // drawn and 0 otherwise, while the margin is simply minus the cost.
  const auto noContract = BuilderLedger::rollup(std::nullopt, cost, {{5, true}}, {});
  EXPECT_DOUBLE_EQ(noContract.contract, 0);
  EXPECT_DOUBLE_EQ(noContract.drawnRatio(), 1);
  EXPECT_LT(noContract.margin(), 0);
  EXPECT_DOUBLE_EQ(BuilderLedger::rollup(std::nullopt, cost, {}, {}).drawnRatio(), 0);
}

TEST(HouseMoneyTest, BundleViewsAndPermitReplacement) {
  // The bundle feeds its roll-ups from the house itself: the rehab budget for one, the builder's
  // contract price for the other. Empty lists must give zeros, not errors.
  HousePlanBundle empty;
  empty.house.rehabBudget = 8000;
  empty.house.builder.contractPrice = 300000;
  EXPECT_DOUBLE_EQ(empty.budget().budget, 8000);
  EXPECT_DOUBLE_EQ(empty.budget().allocated + empty.budget().spent, 0);
  const auto ledger = empty.ledger();
  EXPECT_DOUBLE_EQ(ledger.contract, 300000);
  EXPECT_DOUBLE_EQ(ledger.cost + ledger.drawsPaid + ledger.allowanceTotal + ledger.actualTotal, 0);
  EXPECT_DOUBLE_EQ(HousePlanBundle().budget().budget, 0);
  EXPECT_DOUBLE_EQ(HousePlanBundle().ledger().contract, 0);

  HousePlanBundle bundle;
  for (const char* id : {"a", "b", "c"}) {
    HousePermitRecord p;
    p.id = id;
    bundle.permits.push_back(p);
  }
  HousePermitRecord changed;
  changed.id = "b";
  changed.status = "issued";
  // The permit is matched by id and swapped in a copy at the same position, so the order holds and
  // the source bundle keeps its "needed" status. An id that is not in the list changes nothing.
  const auto replaced = bundle.replacePermit(changed);
  ASSERT_EQ(replaced.permits.size(), 3u);
  EXPECT_EQ(replaced.permits[1].status, "issued");
  EXPECT_EQ(replaced.permits[2].id, "c");
  EXPECT_EQ(bundle.permits[1].status, "needed");
  changed.id = "zz";
  const auto same = bundle.replacePermit(changed);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(same.permits[i].status, "needed");
}

}  // namespace
}  // namespace app
