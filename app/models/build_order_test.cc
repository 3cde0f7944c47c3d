#include "app/models/build_order.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(BuildOrderTest, ReadsARowWithItsBom) {
  const auto b = BuildOrder::fromMap({{"id", 4},
                                      {"bom_id", 2},
                                      {"order_number", "BO-2026-0012"},
                                      {"quantity", 3},
                                      {"status", nullptr},
                                      {"required_date", "not a date"},
                                      {"wip_total", 900},
                                      {"estimated_material_cost", 500.5},
                                      {"chassis_vin", "1FTFW1E50PFA00000"},
                                      {"assembly_boms",
                                       {{"name", "Crane body"}, {"finished_part_id", 77}}}});
  EXPECT_EQ(b.status, "draft");
  EXPECT_EQ(b.statusLabel(), "Draft");
  EXPECT_FALSE(b.requiredDate);
  EXPECT_EQ(b.bomName, "Crane body");
  EXPECT_FALSE(b.assemblyNumber);
  EXPECT_EQ(b.finishedPartId, 77);
  EXPECT_DOUBLE_EQ(b.totalVariance(), 399.5);
  EXPECT_TRUE(b.canReassignChassis());
  EXPECT_THROW(BuildOrder::fromMap({{"id", 4}, {"bom_id", 2}, {"quantity", 1}}),
               base::JsonTypeError);

  const struct {
    const char* status;
    const char* label;
  } labels[] = {{"planned", "Planned"},     {"in_progress", "In Progress"},
                {"complete", "Complete"},   {"cancelled", "Cancelled"},
                {"on_hold", "on_hold"}};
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
}

}  // namespace
}  // namespace app
