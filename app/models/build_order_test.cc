/*
 * Checks the defaults, required columns and small derived answers of build orders, materials and
 * phases. One build order row is read through both fromMap and fromRow, and the same expectations
 * run on each result, so a difference between the two readers fails here. The remaining tests read
 * small rows or set fields directly, and compare labels and flags against short tables.
 */
#include "app/models/build_order.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace app {
namespace {

TEST(BuildOrderTest, ReadsARowWithItsBom) {
  // The row mixes good values with awkward ones: a null status, a required date that is not a
  // date, and whole numbers for columns read as doubles. The finished part is given in the BOM
  // alone, to exercise the fallback.
  const base::Json row = {{"id", 4},
                          {"bom_id", 2},
                          {"order_number", "BO-2026-0012"},
                          {"quantity", 3},
                          {"status", nullptr},
                          {"required_date", "not a date"},
                          {"wip_total", 900},
                          {"estimated_material_cost", 500.5},
                          {"chassis_vin", "1FTFW1E50PFA00000"},
                          {"chassis_year", 2024},
                          {"chassis_received_at", "2026-06-01T08:00:00Z"},
                          {"assembly_boms", {{"name", "Crane body"}, {"finished_part_id", 77}}}};
  // The list reads its rows in place; both readings agree.
  for (const auto& b : {BuildOrder::fromMap(row), BuildOrder::fromRow(supabase::Row::fromJson(row))}) {
    EXPECT_EQ(b.id, 4);
    EXPECT_EQ(b.orderNumber, "BO-2026-0012");
    EXPECT_DOUBLE_EQ(b.quantity, 3);
    EXPECT_EQ(b.status, "draft");
    EXPECT_FALSE(b.requiredDate);
    EXPECT_EQ(b.bomName, "Crane body");
    EXPECT_EQ(b.finishedPartId, 77);
    EXPECT_EQ(b.chassisYear, 2024);
    EXPECT_EQ(b.chassisReceivedAt, base::DateTime::tryParse("2026-06-01T08:00:00Z"));
    EXPECT_FALSE(b.fgPostedAt);
  }
  // The first row lacks order_number. The second has every required column, but its id of 4.5 is
  // not a whole number and must be refused, not cut to 4.
  for (const base::Json& bad : {base::Json{{"id", 4}, {"bom_id", 2}, {"quantity", 1}},
                                base::Json{{"id", 4.5}, {"bom_id", 2}, {"order_number", "B"},
                                           {"quantity", 1}}}) {
    EXPECT_THROW(BuildOrder::fromMap(bad), base::JsonTypeError) << bad.dump();
    EXPECT_THROW(BuildOrder::fromRow(supabase::Row::fromJson(bad)), base::JsonTypeError)
        << bad.dump();
  }

  const auto b = BuildOrder::fromMap(row);
  EXPECT_EQ(b.status, "draft");
  EXPECT_EQ(b.statusLabel(), "Draft");
  EXPECT_FALSE(b.requiredDate);
  EXPECT_EQ(b.bomName, "Crane body");
  EXPECT_FALSE(b.assemblyNumber);
  EXPECT_EQ(b.finishedPartId, 77);
  // 900 - (500.5 + 0) = 399.5; the row has no labor estimate, so that part counts as 0.
  EXPECT_DOUBLE_EQ(b.totalVariance(), 399.5);
  // True because the row has a VIN and no chassis_issued_at; an issue date would turn it false.
  EXPECT_TRUE(b.canReassignChassis());
  EXPECT_THROW(BuildOrder::fromMap({{"id", 4}, {"bom_id", 2}, {"quantity", 1}}),
               base::JsonTypeError);
  // A build launched without a BOM.
  EXPECT_EQ(BuildOrder::fromMap(
                {{"id", 4}, {"bom_id", nullptr}, {"order_number", "BO-4"}, {"quantity", 1}})
                .bomId,
            0);

  const struct {
    const char* status;
    const char* label;
  } labels[] = {{"planned", "Planned"},     {"in_progress", "In Progress"},
                {"complete", "Complete"},   {"cancelled", "Cancelled"},
                {"on_hold", "on_hold"}};
  // The last entry, on_hold, has no label of its own and must come back unchanged.
  for (const auto& l : labels) {
    BuildOrder o;
    o.status = l.status;
    EXPECT_EQ(o.statusLabel(), l.label);
  }
}

TEST(BuildMaterialTest, AnEmptyPickedQuantityReadsAsZero) {
  const auto m = BuildMaterial::fromMap(
      {{"id", 9}, {"build_order_id", 4}, {"part_id", nullptr}, {"required_qty", 2.5}});
  EXPECT_FALSE(m.partId);
  EXPECT_DOUBLE_EQ(m.requiredQty, 2.5);
  EXPECT_DOUBLE_EQ(m.pickedQty, 0);
  EXPECT_EQ(m.status, "pending");
  EXPECT_DOUBLE_EQ(m.toPurchaseQty, 0);
  EXPECT_EQ(m.leadTimeDays, 0);
  EXPECT_FALSE(m.unitCostAtPick);
  // The row has both ids, so the missing required_qty is what makes it throw.
  EXPECT_THROW(BuildMaterial::fromMap({{"id", 9}, {"build_order_id", 4}}), base::JsonTypeError);
}

TEST(BuildPhaseTest, DefaultsAndWhatHoldsTheNextStepBack) {
  // The start is a date without a time, which must still parse, and the null status must read as
  // pending.
  const auto p = BuildPhase::fromMap({{"id", 1}, {"build_order_id", 4}, {"name", "Weld"},
                                      {"planned_start", "2026-06-01"}, {"status", nullptr}});
  EXPECT_EQ(p.sequence, 10);
  EXPECT_EQ(p.status, "pending");
  EXPECT_FALSE(p.estimatedHours);
  EXPECT_EQ(p.plannedStart->day(), 1);
  EXPECT_THROW(BuildPhase::fromMap({{"id", 1}, {"build_order_id", 4}}), base::JsonTypeError);

  // Either flag alone is enough to block, and a sign-off date lifts the block even when both flags
  // are set. With neither flag, the missing date does not matter.
  const struct {
    bool gate, signoff, signedOff, blocks;
  } cases[] = {{false, false, false, false},
               {true, false, false, true},
               {false, true, false, true},
               {true, true, true, false}};
  for (const auto& c : cases) {
    BuildPhase phase;
    phase.isQualityGate = c.gate;
    phase.requiresQualitySignoff = c.signoff;
    // Any date will do, since the check asks whether one is present and not when it was.
    if (c.signedOff) phase.qualitySignedOffAt = base::DateTime::nowUtc();
    EXPECT_EQ(phase.blocksWithoutSignoff(), c.blocks);
  }
  // A skipped phase counts as done, so it does not hold up a build the way a pending one would.
  for (const auto& [status, done] : std::vector<std::pair<std::string, bool>>{
           {"complete", true}, {"skipped", true}, {"in_progress", false}, {"pending", false}}) {
    BuildPhase phase;
    phase.status = status;
    // The loop has no trace, so the status is added to the message to show which entry failed.
    EXPECT_EQ(phase.isDone(), done) << status;
  }
}

}  // namespace
}  // namespace app
