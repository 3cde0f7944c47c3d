// Purchase orders, their lines and their suppliers on the backend: creating an order with its
// lines, status changes and receiving an order into stock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/purchase_order_items.h"
#include "app/backend/supabase/database/tables/purchase_orders.h"
#include "app/backend/supabase/database/tables/supplier.h"
#include "app/services/purchasing/purchasing_organization.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

// One line of a new order; a line without a part is free-form.
struct PurchaseOrderLineInput {
  std::string description;
  double quantity = 0;
  std::optional<double> unitPrice;  // none: no price yet
  std::optional<std::int64_t> partId;
};

// What receiving an order did: the refusal's text, or none, and the descriptions of the catalog
// lines the stock would not take (parts tracked by lot or serial number).
struct PurchaseOrderReceipt {
  std::optional<std::string> error;
  std::vector<std::string> notPosted;
};

class PurchaseOrderService {
 public:
  static constexpr const char* kNoOrganization = kPurchasingNoOrganization;
  static constexpr const char* kBadFigure = "Enter a valid quantity and price.";

  static PurchaseOrderService& instance();

  // The supplier directory's list (Z to A); none without an organization.
  base::Future<std::vector<SupplierRow>> getSuppliers();
  // A draft with its lines, written together under the next free number of the organization.
  // Fails with kNoOrganization when none is known even after a refresh, and with kBadFigure when
  // a quantity or price is not a finite number, in both cases before anything is written.
  base::Future<PurchaseOrdersRow> createPurchaseOrder(
      std::vector<PurchaseOrderLineInput> lines, std::optional<std::string> notes,
      std::optional<std::int64_t> supplierId,
      std::optional<base::DateTime> expectedDelivery = std::nullopt);
  // The current organization's orders, newest first; none without an organization.
  base::Future<std::vector<PurchaseOrdersRow>> getPurchaseOrders();
  // None when there is no such order in the caller's organization; failures reach the caller.
  base::Future<std::optional<PurchaseOrdersRow>> getPurchaseOrder(std::int64_t purchaseOrderId);
  // The line entered last first; the detail screen, the document and receiving share this order.
  base::Future<std::vector<PurchaseOrderItemsRow>> getItemsForPurchaseOrder(
      std::int64_t purchaseOrderId);
  // The `supplier` row of that id, or none.
  base::Future<std::optional<SupplierRow>> getSupplier(std::int64_t supplierId);
  // The supplier the purchase order names, read by the order's id (no need to read the order
  // first); none when it names none.
  base::Future<std::optional<SupplierRow>> getSupplierOfPurchaseOrder(std::int64_t purchaseOrderId);

  // Writes the status and raises its accounting event. "sent" is written only over a draft, so a
  // received or paid order keeps its status (and raises nothing). "received" receives the order
  // (receivePurchaseOrderIntoInventory) and answers the lines it could not post; a refusal of the
  // receipt fails with its text and leaves the order as it was. Other statuses answer no lines.
  base::Future<std::vector<std::string>> updatePurchaseOrderStatus(std::int64_t purchaseOrderId,
                                                                   std::string status);
  // Marks the order received and posts its catalog lines into the warehouse in one transaction,
  // once: a second receipt posts nothing. Makes the default locations first when there are none.
  // Never throws; a backend failure becomes the error text and nothing is posted.
  base::Future<PurchaseOrderReceipt> receivePurchaseOrderIntoInventory(
      std::int64_t purchaseOrderId);
};

}  // namespace app
