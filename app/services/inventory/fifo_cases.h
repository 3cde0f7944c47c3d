// First-in, first-out allocations with their expected slices, shared by the test of the C++
// walk and the test of the backend's, so both give the same answer for each case.
#pragma once

#include <vector>

#include "app/services/inventory/inventory_costing_service.h"

namespace app::testing {

struct FifoCase {
  const char* name;
  std::vector<CostLayer> layers;
  double quantity;
  std::vector<FifoConsumeSlice> slices;
  double totalCost;
  double averageUnitCost;
};

inline const std::vector<FifoCase>& fifoCases() {
  static const std::vector<FifoCase> cases = {
      {"two layers, oldest first",
       {{1, 5, 10.00}, {2, 5, 12.00}},
       7,
       {{1, 5, 10.00}, {2, 2, 12.00}},
       74.00,
       74.00 / 7},
      {"one layer short: the rest at the last cost",
       {{1, 5, 10.00}},
       7,
       {{1, 5, 10.00}, {0, 2, 10.00}},
       70.00,
       10.00},
      {"no layers: costed at 0", {}, 3, {{0, 3, 0}}, 0, 0},
      {"a tiny remainder is dropped", {{1, 5, 10.00}}, 5.00005, {{1, 5, 10.00}}, 50.00, 10.00},
      {"empty layers are skipped",
       {{1, 0, 9.00}, {2, 4, 8.00}},
       4,
       {{2, 4, 8.00}},
       32.00,
       8.00},
      {"the walk stops once covered",
       {{1, 2, 1.00}, {2, 2, 2.00}, {3, 2, 3.00}},
       3,
       {{1, 2, 1.00}, {2, 1, 2.00}},
       4.00,
       4.00 / 3},
      {"nothing asked", {{1, 5, 10.00}}, 0, {}, 0, 0},
      {"a negative quantity", {{1, 5, 10.00}}, -2, {}, 0, 0},
  };
  return cases;
}

}  // namespace app::testing
