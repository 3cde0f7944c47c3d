// Purchase orders, their lines and their suppliers on the backend, as the documents read them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/backend/supabase/database/tables/purchase_order_items.h"
#include "app/backend/supabase/database/tables/purchase_orders.h"
#include "app/backend/supabase/database/tables/supplier.h"
#include "base/future.h"

namespace app {

class PurchaseOrderService {
 public:
  static PurchaseOrderService& instance();

  // None when there is no such order in the caller's organization; failures reach the caller.
  base::Future<std::optional<PurchaseOrdersRow>> getPurchaseOrder(std::int64_t purchaseOrderId);
  // The line entered last first; the detail screen, the document and receiving share this order.
  base::Future<std::vector<PurchaseOrderItemsRow>> getItemsForPurchaseOrder(
      std::int64_t purchaseOrderId);
  // The `supplier` row of that id, or none.
  base::Future<std::optional<SupplierRow>> getSupplier(std::int64_t supplierId);
};

}  // namespace app
