// First-in, first-out cost of stock: which receipt layers an issue draws on and what it costs.
// Receipts and issues write their layers in the backend procedures; this allocation is the same
// walk those procedures make, kept here for callers that cost an issue before making it.
#pragma once

#include <cstdint>
#include <vector>

namespace app {

// An open receipt layer in consumption order (oldest first).
struct CostLayer {
  std::int64_t id = 0;
  double qtyRemaining = 0;
  double unitCost = 0;
};

// One portion of an issue; layer id 0 is the part no layer covered.
struct FifoConsumeSlice {
  std::int64_t layerId = 0;
  double qty = 0;
  double unitCost = 0;
  bool operator==(const FifoConsumeSlice&) const = default;
};

struct FifoConsumeResult {
  std::vector<FifoConsumeSlice> slices;
  double averageUnitCost = 0;
  double totalCost = 0;
};

class InventoryCostingService {
 public:
  static InventoryCostingService& instance();

  // Draws the quantity from the layers in the order given. Units no layer covers are costed at
  // the last unit cost drawn (0 when none); a remainder of 0.0001 or less is dropped.
  static FifoConsumeResult allocateFifo(const std::vector<CostLayer>& layers, double quantity);
};

}  // namespace app
