#include "app/services/purchasing/purchase_order_service.h"

#include <utility>

namespace app {
PurchaseOrderService& PurchaseOrderService::instance() {
  static PurchaseOrderService service;
  return service;
}

base::Future<std::optional<PurchaseOrdersRow>> PurchaseOrderService::getPurchaseOrder(
    std::int64_t purchaseOrderId) {
  return PurchaseOrdersTable().firstRow(
      [purchaseOrderId](supabase::PostgrestQuery q) { return q.eq("id", purchaseOrderId); });
}

base::Future<std::vector<PurchaseOrderItemsRow>> PurchaseOrderService::getItemsForPurchaseOrder(
    std::int64_t purchaseOrderId) {
  return PurchaseOrderItemsTable().queryRows([purchaseOrderId](supabase::PostgrestQuery q) {
    q.eq("purchase_order_id", purchaseOrderId).order("id", /*ascending=*/false);
    return q;
  });
}

base::Future<std::optional<SupplierRow>> PurchaseOrderService::getSupplier(
    std::int64_t supplierId) {
  return SupplierTable().firstRow(
      [supplierId](supabase::PostgrestQuery q) { return q.eq("id", supplierId); });
}

}  // namespace app
