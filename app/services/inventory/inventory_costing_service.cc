/*
 * Costs an issue of stock first-in, first-out and values the stock an organization holds. The two
 * halves are independent: the allocation is pure arithmetic on layers the caller supplies and
 * touches no backend, while the valuation reads parts and per-part layer totals together and joins
 * them by part id. Costs in the allocation are plain doubles; layer sums in the valuation stay in
 * Money until the line is built.
 */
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
  // Written as a negation so that NaN is turned away along with zero and negative quantities; the
  // result then has no slices and zero costs.
  if (!(quantity > 0)) return out;
  double remaining = quantity;
  for (const auto& layer : layers) {
    if (!(remaining > 0)) break;
    // A drained layer yields no slice and does not set the price for uncovered units. With 5 at
    // 2.00 then 10 at 3.00, an issue of 8 takes 5 and 3, costs 19 and averages 2.375.
    if (!(layer.qtyRemaining > 0)) continue;
    const double take = std::min(layer.qtyRemaining, remaining);
    out.slices.push_back({layer.id, take, layer.unitCost});
    remaining -= take;
  }
  // With the same layers, an issue of 20 leaves 5 uncovered; they go in a slice with layer id 0 at
  // 3.00, for a total of 55. The threshold keeps floating-point residue from making a slice of its
  // own.
  if (remaining > kDroppedRemainder)
    out.slices.push_back({0, remaining, out.slices.empty() ? 0 : out.slices.back().unitCost});
  double total = 0;
  for (const auto& slice : out.slices) {
    out.totalCost += slice.qty * slice.unitCost;
    total += slice.qty;
  }
  // Divides by the quantity in the slices, not the quantity asked for, so a dropped remainder does
  // not lower the average.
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
  // The layers summed per part by the backend: one row a part rather than one a layer, in pages,
  // as parts with layers can outnumber the server's row cap.
  auto totalsQuery =
      SupaLoom::client()->rpcQuery("inventory_layer_totals", {{"p_organization_id", *org}});
  auto partsRead = partsQuery.list();
  auto totalsRead = totalsQuery.listByKeyRanges("part_id");
  const supabase::Rows parts = co_await partsRead;
  const supabase::Rows totals = co_await totalsRead;

  std::unordered_map<std::int64_t, LayerSum> sums;
  for (const auto& total : totals)
    if (const auto partId = stock::integerOf(total, "part_id"))
      sums[*partId] = {stock::moneyOf(total, "qty_remaining"),
                       stock::moneyOf(total, "layer_value")};
  lines.reserve(parts.size());
  for (const auto& part : parts) {
    const auto id = stock::integerOf(part, "id");
    if (!id) continue;
    const double onHand = stock::realOf(part, "quantity");
    const auto found = sums.find(*id);
    const LayerSum sum = found == sums.end() ? LayerSum{} : found->second;
    // A part with open layers but nothing on hand stays in the report, so value left in layers is
    // not hidden. This also means the average below needs its own guard, since stock without
    // layers would divide by zero.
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
  // Parts of equal value, such as those with no layers, keep the part number order of the read.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.layerValue > b.layerValue; });
  co_return lines;
}

}  // namespace app
