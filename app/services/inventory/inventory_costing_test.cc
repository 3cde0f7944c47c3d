// The first-in, first-out walk and the lot and serial rules, as tables.
#include <gtest/gtest.h>

#include "app/services/inventory/fifo_cases.h"
#include "app/services/inventory/inventory_costing_service.h"
#include "app/services/inventory/inventory_service.h"

namespace app {
namespace {

TEST(InventoryCostingTest, AllocateFifoDrawsTheOldestLayersFirst) {
  for (const auto& c : testing::fifoCases()) {
    const auto r = InventoryCostingService::allocateFifo(c.layers, c.quantity);
    EXPECT_EQ(r.slices.size(), c.slices.size()) << c.name;
    // The size check above does not stop the test, so the loop ends at the shorter list. A walk
    // that returns too few slices is then reported as a mismatch instead of being read past its
    // end.
    for (std::size_t i = 0; i < std::min(r.slices.size(), c.slices.size()); ++i) {
      EXPECT_EQ(r.slices[i].layerId, c.slices[i].layerId) << c.name << " slice " << i;
      EXPECT_NEAR(r.slices[i].qty, c.slices[i].qty, 1e-9) << c.name << " slice " << i;
      EXPECT_DOUBLE_EQ(r.slices[i].unitCost, c.slices[i].unitCost) << c.name << " slice " << i;
    }
    EXPECT_NEAR(r.totalCost, c.totalCost, 1e-9) << c.name;
    EXPECT_NEAR(r.averageUnitCost, c.averageUnitCost, 1e-9) << c.name;
  }
  // Seven units take 5 from the first layer at 10 and 2 from the second at 12: 50 + 24 = 74, and
  // 74 / 7 = 10.5714285714.
  EXPECT_NEAR(InventoryCostingService::allocateFifo({{1, 5, 10}, {2, 5, 12}}, 7).averageUnitCost,
              10.5714285714, 1e-9);
}

TEST(InventoryCostingTest, TrackingRulesAskForTheLotOrSerialTheModeNeeds) {
  using O = std::optional<std::string>;
  // A lot or serial of spaces counts as missing, while " L1 " passes. The one-at-a-time rule for
  // serials binds receipts, where both 2 and 0.5 are refused; the issue of 2 gets through here.
  // The mode "batch" asks for nothing, just as "none" does.
  const struct {
    bool receiving;
    O lot, serial;
    const char* mode;
    double quantity;
    O want;
  } cases[] = {
      {true, std::nullopt, std::nullopt, "none", 3, std::nullopt},
      {true, "L1", "S1", "none", 3, std::nullopt},
      {true, "  ", std::nullopt, "lot", 1, "Lot number is required for this part."},
      {false, std::nullopt, "S1", "lot", 1, "Lot number is required for this part."},
      {true, " L1 ", std::nullopt, "lot", 7, std::nullopt},
      {true, "L1", " ", "serial", 1, "Serial number is required for this part."},
      {false, std::nullopt, std::nullopt, "serial", 1, "Serial number is required for this part."},
      {true, std::nullopt, "S1", "serial", 2,
       "Serial-tracked parts must be received one at a time."},
      {true, std::nullopt, "S1", "serial", 0.5,
       "Serial-tracked parts must be received one at a time."},
      {true, std::nullopt, "S1", "serial", 1, std::nullopt},
      {false, std::nullopt, "S1", "serial", 2, std::nullopt},
      {true, std::nullopt, std::nullopt, "batch", 2, std::nullopt},
  };
  // The tracking answer is an optional text: nullopt lets the change go on, and a text is the
  // refusal. The comparison therefore covers both the decision and its exact wording.
  for (const auto& c : cases)
    EXPECT_EQ(InventoryService::validateTracking(c.receiving, c.lot, c.serial, c.mode, c.quantity),
              c.want)
        << c.mode << " " << c.quantity << " " << c.lot.value_or("-") << "/"
        << c.serial.value_or("-");
}

}  // namespace
}  // namespace app
