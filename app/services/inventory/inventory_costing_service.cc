#include "app/services/inventory/inventory_costing_service.h"

#include <algorithm>

namespace app {

namespace {
constexpr double kDroppedRemainder = 0.0001;
}

InventoryCostingService& InventoryCostingService::instance() {
  static InventoryCostingService service;
  return service;
}

FifoConsumeResult InventoryCostingService::allocateFifo(const std::vector<CostLayer>& layers,
                                                        double quantity) {
  FifoConsumeResult out;
  if (!(quantity > 0)) return out;
  double remaining = quantity;
  for (const auto& layer : layers) {
    if (!(remaining > 0)) break;
    if (!(layer.qtyRemaining > 0)) continue;
    const double take = std::min(layer.qtyRemaining, remaining);
    out.slices.push_back({layer.id, take, layer.unitCost});
    remaining -= take;
  }
  if (remaining > kDroppedRemainder)
    out.slices.push_back({0, remaining, out.slices.empty() ? 0 : out.slices.back().unitCost});
  double total = 0;
  for (const auto& slice : out.slices) {
    out.totalCost += slice.qty * slice.unitCost;
    total += slice.qty;
  }
  out.averageUnitCost = total > 0 ? out.totalCost / total : 0;
  return out;
}

}  // namespace app
