// A part's best and fastest quote, its price fall-backs, staleness and days to the last-time buy,
// read from rows as the backend sends them.
#include "app/services/sourcing/part_sourcing_records.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace app {
namespace {

using base::Json;

// In microseconds, the unit DateTime counts in: 3,600 seconds times 1,000,000.
constexpr std::int64_t kHour = 3'600'000'000;
constexpr std::int64_t kDay = 24 * kHour;

// Rows are dated relative to clock_, while isStale and daysToLastBuy ask DateTime::now(). The
// cases at exact day boundaries need both to agree to the microsecond: a date 10 days ahead would
// count as 9 if time moved on in between.
class PartSourcingRecordsTest : public ::testing::Test {
 protected:
  // An ISO text `micros` from now, in UTC.
  std::string at(std::int64_t micros) {
    // The text has to keep its microseconds, because one case below lies a single microsecond
    // short of 366 days.
    return base::DateTime::fromMicrosecondsSinceEpoch(clock_.utcMicros() + micros, true)
        .toIso8601String();
  }
  base::FakeClock clock_;
};

TEST_F(PartSourcingRecordsTest, StaleCheapestQuoteStillWinsAndPricesFallBack) {
  // The second quote is the one to win: it ties with the third at 9.75 but comes earlier, and
  // being two years old does not rule it out. Its price break of 100 tells it apart from the
  // third, which has none and reads as 1.
  const PartSourcing part = PartSourcing::fromMap(Json{
      {"id", 4},
      {"part_number", "VLV-2"},
      {"part_suppliers",
       Json::array({{{"unit_price", 12.50}, {"price_quoted_at", at(-20 * kDay)},
                     {"lead_time_days", 3}, {"supplier", {{"supplier_name", "Acme Supply"}}}},
                    {{"unit_price", 9.75}, {"price_quoted_at", at(-730 * kDay)},
                     {"price_break_qty", 100}, {"lead_time_days", 3}, {"supplier", nullptr}},
                    {{"unit_price", 9.75}, {"lead_time_days", 1}}})}});
  ASSERT_TRUE(part.bestQuote());
  EXPECT_EQ(part.bestQuote()->unitPrice, 9.75);
  EXPECT_EQ(part.bestQuote()->priceBreakQty, 100) << "the earlier of two equal prices";
  EXPECT_TRUE(part.bestQuote()->isStale());
  EXPECT_FALSE(part.bestQuote()->supplierName);
  EXPECT_EQ(part.effectivePrice(), 9.75);
  // Two quotes take 3 days and the dearer one is listed first, so the third with 1 day must win on
  // lead time alone.
  EXPECT_EQ(part.fastestQuote()->leadTimeDays, 1);
  EXPECT_EQ(part.quotes[2].priceBreakQty, 1);
  EXPECT_TRUE(part.quotes[2].isStale()) << "never quoted";
  EXPECT_FALSE(part.quotes[0].isStale());

  // No row here has a priced quote, so each shows one step of effectivePrice further down: the
  // last purchase at 6.0 before the cost of 4.2, then the standard cost, then nothing.
  struct Case {
    const char* name;
    Json row;
    std::optional<double> standard, effective;
  } cases[] = {
      {"unpriced quotes, bought before",
       {{"id", 1}, {"cost", 4.2}, {"last_purchase_cost", 6.0},
        {"part_suppliers", Json::array({{{"lead_time_days", 5}}})}},
       4.2, 6.0},
      {"never bought: the standard cost from cost", {{"id", 1}, {"standard_cost", nullptr}, {"cost", 4.2}}, 4.2, 4.2},
      {"standard cost over cost", {{"id", 1}, {"standard_cost", 5}, {"cost", 4.2}}, 5.0, 5.0},
      {"nothing at all", {{"id", 1}, {"part_suppliers", nullptr}}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const PartSourcing p = PartSourcing::fromMap(c.row);
    EXPECT_FALSE(p.bestQuote()) << c.name;
    EXPECT_EQ(p.standardCost, c.standard) << c.name;
    EXPECT_EQ(p.effectivePrice(), c.effective) << c.name;
    // None of the rows carries a part number, so the name made from id 1 is checked along the way.
    EXPECT_EQ(p.partNumber, "Part 1") << c.name;
  }
}

TEST_F(PartSourcingRecordsTest, WholeDaysAreCutTowardZero) {
  // Exactly 365 days is still fresh because the test is "more than 365". One microsecond short of
  // 366 days is cut to 365 and is fresh too.
  struct Case {
    std::int64_t offset;
    bool stale;
  } ages[] = {{-365 * kDay, false}, {-366 * kDay, true}, {-(366 * kDay - 1), false}};
  for (const auto& c : ages)
    EXPECT_EQ(VendorQuote::fromMap({{"price_quoted_at", at(c.offset)}}).isStale(), c.stale)
        << c.offset / kHour << " hours";

  // One hour short of 10 days is 239 hours, cut to 9. The past case is 77 hours back, which gives
  // -3; rounding down would give -4.
  struct Days {
    std::int64_t offset, days;
  } buys[] = {{10 * kDay, 10}, {10 * kDay - kHour, 9}, {-(3 * kDay + 5 * kHour), -3}};
  for (const auto& c : buys)
    EXPECT_EQ(PartSourcing::fromMap({{"id", 1}, {"last_time_buy_date", at(c.offset)}})
                  .daysToLastBuy(),
              c.days)
        << c.offset / kHour << " hours";
  // An unreadable date and a missing one both leave the answer empty instead of throwing.
  EXPECT_FALSE(PartSourcing::fromMap({{"id", 1}, {"last_time_buy_date", "soon"}}).daysToLastBuy());
  EXPECT_FALSE(PartSourcing::fromMap({{"id", 1}}).daysToLastBuy());

  // A date alone is local midnight.
  const auto local = base::DateTime::tryParse("2024-03-15");
  ASSERT_TRUE(local);
  // toLocal comes before hour() so that the check holds in whatever time zone the test runs.
  EXPECT_EQ(local->toLocal().hour(), 0);
}

TEST_F(PartSourcingRecordsTest, LifecycleIdsMatchExactly) {
  // Case and surrounding blanks count, so "Obsolete" and " obsolete" fall back to active just as
  // unknown, empty and absent ids do.
  struct Case {
    std::optional<std::string> id;
    PartLifecycle want;
  } cases[] = {{"end_of_life", PartLifecycle::endOfLife},
               {"not_for_new_design", PartLifecycle::notForNewDesign},
               {"obsolete", PartLifecycle::obsolete},
               {"Obsolete", PartLifecycle::active},
               {" obsolete", PartLifecycle::active},
               {"retired", PartLifecycle::active},
               {"", PartLifecycle::active},
               {std::nullopt, PartLifecycle::active}};
  for (const Case& c : cases)
    EXPECT_EQ(partLifecycleFromId(c.id), c.want) << c.id.value_or("(none)");
  EXPECT_EQ(partLifecycleLabel(PartLifecycle::endOfLife), "End of life announced");
}

TEST_F(PartSourcingRecordsTest, RowsOfTheWrongShapeFail) {
  // std::exception is the common base, as a missing key throws std::invalid_argument and a wrong
  // column type throws a JSON error.
  EXPECT_THROW(PartSourcing::fromMap({{"part_number", "X"}}), std::exception);
  EXPECT_THROW(PartSourcing::fromMap({{"id", 2.5}}), std::exception);
  // The preferred and replacement_part_id values are not stored in the record, yet text in them
  // must still fail the row.
  EXPECT_THROW(PartSourcing::fromMap({{"id", 1}, {"part_suppliers", Json::array({{{"preferred", "yes"}}})}}),
               std::exception);
  EXPECT_THROW(PartSourcing::fromMap({{"id", 1}, {"replacement_part_id", "7"}}), std::exception);
  // Without bom_id or part_id, requiredCut throws instead of leaving the key at 0.
  EXPECT_THROW(WhereUsedNode::fromMap({{"bom_name", "Body"}}), std::exception);
  EXPECT_THROW(ObsolescenceExposure::fromMap({{"part_number", "X"}}), std::exception);
}

TEST_F(PartSourcingRecordsTest, ExposureAndWhereUsedRowsFillTheirGaps) {
  // The fraction shows that ids pass through cutNumber, where PartSourcing refuses an id of 2.5.
  // The rest of the row is missing, so counts become 0 and the optional fields stay empty.
  const auto bare = ObsolescenceExposure::fromMap({{"part_id", 7.9}});
  EXPECT_EQ(bare.partId, 7);
  EXPECT_EQ(bare.partNumber, "");
  EXPECT_EQ(bare.assembliesUsedIn, 0);
  EXPECT_EQ(bare.productsAffected, 0);
  EXPECT_FALSE(bare.daysToLastBuy);
  EXPECT_FALSE(bare.replacementPartId);
  // top_level_used_in comes as 2.0 and must read as 2, and the negative day count must be kept as
  // sent.
  const auto full = ObsolescenceExposure::fromMap(
      {{"part_id", 3}, {"lifecycle_status", "obsolete"}, {"assemblies_used_in", 5},
       {"top_level_used_in", 2.0}, {"days_to_last_buy", -3}, {"replacement_part_id", 9},
       {"last_time_buy_date", "2026-01-15"}});
  EXPECT_EQ(full.lifecycle, PartLifecycle::obsolete);
  EXPECT_EQ(full.productsAffected, 2);
  EXPECT_EQ(full.daysToLastBuy, -3);
  EXPECT_EQ(full.replacementPartId, 9);
  ASSERT_TRUE(full.lastTimeBuyDate);
  EXPECT_EQ(full.lastTimeBuyDate->day(), 15);

  // With only its key, a node gets depth 1, is not a top assembly and has an empty name.
  const auto node = WhereUsedNode::fromMap({{"bom_id", 12}});
  EXPECT_EQ(node.depth, 1);
  EXPECT_FALSE(node.isTop);
  EXPECT_EQ(node.bomName, "");
}

}  // namespace
}  // namespace app
