#include "app/services/inventory/inventory_costing_service.h"

#include <algorithm>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/stock_columns.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {
constexpr double kDroppedRemainder = 0.0001;
constexpr int kValuedParts = 1000;

struct LayerSum {
  Money quantity, value;
};
}  // namespace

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

base::Future<std::vector<InventoryValuationLine>> InventoryCostingService::computeValuation() {
  std::vector<InventoryValuationLine> lines;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return lines;
  // A member of several organizations is given all of their rows; only the current one counts.
  auto partsQuery = SupaLoom::client()->from("parts");
  partsQuery.select("id,part_number,mfg_part_number,description,quantity,cost")
      .eq("organization_id", *org)
      .order("part_number")
      .limit(kValuedParts);
  auto layersQuery = SupaLoom::client()->from("inventory_cost_layers");
  layersQuery.select("id,part_id,qty_remaining,unit_cost")
      .eq("organization_id", *org)
      .gt("qty_remaining", 0);
  // Both reads at once; the layers can outnumber the server's row cap, so they come in pages.
  auto partsRead = partsQuery.list();
  auto layersRead = layersQuery.listByKeyRanges("id");
  const supabase::Rows parts = co_await partsRead;
  const supabase::Rows layers = co_await layersRead;

  std::unordered_map<std::int64_t, LayerSum> sums;
  for (const auto& layer : layers) {
    const auto partId = stock::integerOf(layer, "part_id");
    if (!partId) continue;
    const Money quantity = stock::moneyOf(layer, "qty_remaining");
    auto& sum = sums[*partId];
    sum.quantity += quantity;
    sum.value += quantity * stock::moneyOf(layer, "unit_cost");
  }
  lines.reserve(parts.size());
  for (const auto& part : parts) {
    const auto id = stock::integerOf(part, "id");
    if (!id) continue;
    const double onHand = stock::realOf(part, "quantity");
    const auto found = sums.find(*id);
    const LayerSum sum = found == sums.end() ? LayerSum{} : found->second;
    if (!(onHand > 0) && !(sum.quantity > Money())) continue;
    InventoryValuationLine line{
        .partId = *id,
        .partNumber = stock::partLabel(part, *id),
        .description = stock::textOf(part, "description"),
        .onHand = onHand,
        .layerQuantity = sum.quantity.toDouble(),
        .layerValue = sum.value,
        .averageLayerCost = sum.quantity > Money()
                                ? Money::divide(sum.value, sum.quantity, Money::kPlaces).value()
                                : Money(),
        .catalogCost = stock::moneyOf(part, "cost"),
    };
    lines.push_back(std::move(line));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.layerValue > b.layerValue; });
  co_return lines;
}

}  // namespace app
