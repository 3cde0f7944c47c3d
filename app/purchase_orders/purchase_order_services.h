// What the purchase order editor, list and detail read and write, in one place: the app's own
// services by default; a test may replace a member (a load that fails, a share that is refused).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/part_suppliers.h"
#include "app/backend/supabase/database/tables/parts.h"
#include "app/backend/supabase/database/tables/purchase_order_items.h"
#include "app/backend/supabase/database/tables/purchase_orders.h"
#include "app/backend/supabase/database/tables/supplier.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/forward.h"

namespace app {

struct PurchaseOrderDraft {
  std::vector<PurchaseOrderLineInput> lines;
  std::optional<std::string> notes;
  std::int64_t supplierId = 0;
  std::optional<base::DateTime> expectedDelivery;
};

struct DayChoice {
  base::DateTime first;
  base::DateTime initial;
  base::DateTime last;
};

using PdfBytes = std::vector<std::uint8_t>;

struct PurchaseOrderServices {
  // The editor.
  std::function<base::Future<std::vector<SupplierRow>>()> getSuppliers;
  std::function<base::Future<std::vector<PartsRow>>(std::string)> searchCatalogParts;
  std::function<base::Future<std::vector<PartSuppliersRow>>(std::int64_t partId)> partSuppliers;
  std::function<base::Future<PurchaseOrdersRow>(PurchaseOrderDraft)> createPurchaseOrder;
  // The date picker: the chosen day, none when cancelled.
  std::function<base::Future<std::optional<base::DateTime>>(ui::BuildContext&, DayChoice)> pickDay;
  // The list and the detail.
  std::function<base::Future<std::vector<PurchaseOrdersRow>>()> getPurchaseOrders;
  std::function<base::Future<std::optional<PurchaseOrdersRow>>(std::int64_t)> getPurchaseOrder;
  std::function<base::Future<std::vector<PurchaseOrderItemsRow>>(std::int64_t)> getItems;
  // The supplier the purchase order of that id names.
  std::function<base::Future<std::optional<SupplierRow>>(std::int64_t purchaseOrderId)>
      getSupplierOfOrder;
  // The lines a receipt could not post (empty for other statuses and for a full receipt).
  std::function<base::Future<std::vector<std::string>>(std::int64_t, std::string status)>
      updateStatus;
  std::function<base::Future<PdfBytes>(std::int64_t)> purchaseOrderPdf;
  std::function<base::Future<void>(PdfBytes, std::string title)> previewPdf;
  // Nothing when shared, else the failure's text.
  std::function<base::Future<std::optional<std::string>>(PdfBytes, std::string subject,
                                                         std::string text)>
      sharePdf;

  static PurchaseOrderServices app();
  static PurchaseOrderServices current();
  static void setForTesting(std::optional<PurchaseOrderServices> services);
};

}  // namespace app
