// First-in, first-out cost of stock: which receipt layers an issue draws on and what it costs,
// and what the stock left in the open layers is worth. Receipts and issues write their layers in
// the backend procedures; this allocation is the same walk those procedures make, kept here for
// callers that cost an issue before making it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/utils/money.h"
#include "base/future.h"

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

// One part's stock and what its open layers are worth.
struct InventoryValuationLine {
  std::int64_t partId = 0;
  std::string partNumber;  // else the maker's number, else "#" and the id
  std::string description;
  double onHand = 0;
  double layerQuantity = 0;
  Money layerValue;
  Money averageLayerCost;  // 0 without layered units
  Money catalogCost;
};

class InventoryCostingService {
 public:
  static InventoryCostingService& instance();

  // Draws the quantity from the layers in the order given. Units no layer covers are costed at
  // the last unit cost drawn (0 when none); a remainder of 0.0001 or less is dropped.
  static FifoConsumeResult allocateFifo(const std::vector<CostLayer>& layers, double quantity);

  // The current organization's 1,000 parts with the highest part numbers, those with stock or open
  // layers, most valuable first; empty without an organization. Failures reach the caller.
  base::Future<std::vector<InventoryValuationLine>> computeValuation();
};

}  // namespace app
