/*
 * Carries purchase order requests to the backend and keeps no state between calls. Reads of orders
 * and lines go through the table classes, while creating, changing a status and receiving go
 * through one rpc each. Once the backend has answered, a change raises a TableChanges notice, and
 * a status change then tells the accounting sync. A move to "received" passes from
 * updatePurchaseOrderStatus into receivePurchaseOrderIntoInventory, which reports a failure as
 * text that the first method turns back into an exception.
 */
#include "app/services/purchasing/purchase_order_service.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/purchasing/purchasing_organization.h"
#include "app/services/purchasing/supplier_service.h"
#include "base/debug_log.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

constexpr const char* kTag = "PurchaseOrderService";

// Builds the lines in input order. The price key is present even without a price, as null, while
// part_id is left out for a free-form line. No lines give an empty array, not null.
base::Json itemsJson(const std::vector<PurchaseOrderLineInput>& lines) {
  base::Json items = base::Json::array();
  for (const auto& line : lines) {
    base::Json item = {{"description", line.description},
                       {"quantity", line.quantity},
                       {"unit_price", line.unitPrice ? base::Json(*line.unitPrice) : base::Json()}};
    if (line.partId) item["part_id"] = *line.partId;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

PurchaseOrderService& PurchaseOrderService::instance() {
  static PurchaseOrderService service;
  return service;
}

base::Future<std::vector<SupplierRow>> PurchaseOrderService::getSuppliers() {
  return SupplierService::instance().getSuppliers();
}

// The product is checked besides the two figures, since 1e300 and 1e300 are both finite but
// multiply to infinity. A line without a price has only its quantity checked. The parameters are
// taken by value so that they outlive the awaits.
base::Future<PurchaseOrdersRow> PurchaseOrderService::createPurchaseOrder(
    std::vector<PurchaseOrderLineInput> lines, std::optional<std::string> notes,
    std::optional<std::int64_t> supplierId, std::optional<base::DateTime> expectedDelivery) {
  // JSON writes NaN and infinity as null, which would store a line without its figure.
  for (const auto& line : lines)
    if (!std::isfinite(line.quantity) ||
        (line.unitPrice && (!std::isfinite(*line.unitPrice) ||
                            !std::isfinite(line.quantity * *line.unitPrice))))
      throw std::invalid_argument(kBadFigure);
  const std::string org = co_await purchasingOrganization();
  base::Json day = nullptr;
  if (expectedDelivery) {
    // Keeps the calendar day alone, the text before the T: 2027-01-15 at 23:30 local time gives
    // 2027-01-15.
    const std::string iso = expectedDelivery->toIso8601String();
    day = iso.substr(0, iso.find('T'));
  }
  const base::Json row = co_await SupaLoom::client()->rpc(
      "create_purchase_order",
      {{"p_organization_id", org},
       {"p_supplier_id", supplierId ? base::Json(*supplierId) : base::Json(nullptr)},
       {"p_items", itemsJson(lines)},
       {"p_notes", notes ? base::Json(*notes) : base::Json(nullptr)},
       {"p_expected_delivery", day}});
  // Reached only when the call has returned, so a failed creation raises no notice.
  TableChanges::raise("purchase_orders");
  co_return PurchaseOrdersRow(row);
}

base::Future<std::vector<PurchaseOrdersRow>> PurchaseOrderService::getPurchaseOrders() {
  const auto org = AuthService::instance().currentOrganizationId();
  // Without an organization a query would return every order the caller may see.
  if (!org) return base::Future<std::vector<PurchaseOrdersRow>>::ready({});
  return PurchaseOrdersTable().queryRows([org = *org](supabase::PostgrestQuery q) {
    // The second key gives orders with the same created_at a fixed sequence.
    q.eq("organization_id", org).order("created_at", /*ascending=*/false).order("id");
    return q;
  });
}

base::Future<std::optional<PurchaseOrdersRow>> PurchaseOrderService::getPurchaseOrder(
    std::int64_t purchaseOrderId) {
  // The query names no organization: the backend hides another organization's order, which then
  // reads as none.
  return PurchaseOrdersTable().firstRow([purchaseOrderId](supabase::PostgrestQuery q) {
    return q.eq("id", purchaseOrderId).limit(1);
  });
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
  return SupplierService::instance().getSupplier(supplierId);
}

base::Future<std::optional<SupplierRow>> PurchaseOrderService::getSupplierOfPurchaseOrder(
    std::int64_t purchaseOrderId) {
  const base::Json row = co_await SupaLoom::client()->rpc(
      "purchase_order_supplier", {{"p_purchase_order_id", purchaseOrderId}});
  // Any answer that is not an object, null for one, means no supplier.
  if (!row.is_object()) co_return std::nullopt;
  co_return SupplierRow(row);
}

base::Future<std::vector<std::string>> PurchaseOrderService::updatePurchaseOrderStatus(
    std::int64_t purchaseOrderId, std::string status) {
  auto& sync = QboAutoSyncService::instance();
  // Receiving also posts stock, so it takes its own path; its table notices are raised inside the
  // receipt, not here.
  if (status == "received") {
    PurchaseOrderReceipt receipt = co_await receivePurchaseOrderIntoInventory(purchaseOrderId);
    // Throwing here also keeps the accounting event below from being raised for a refused receipt.
    if (receipt.error) throw std::runtime_error(*receipt.error);
    sync.onFinancialEvent(QboSyncTrigger::purchaseOrderPaid);
    co_return std::move(receipt.notPosted);
  }
  const base::Json changed = co_await SupaLoom::client()->rpc(
      "set_purchase_order_status",
      {{"p_purchase_order_id", purchaseOrderId}, {"p_status", status}});
  // Only a literal true counts as a change. A "sent" over a received order therefore raises
  // neither notice nor event, while "confirmed" raises the notice alone.
  if (changed.is_boolean() && changed.get<bool>()) {
    TableChanges::raise("purchase_orders");
    if (status == "sent") sync.onFinancialEvent(QboSyncTrigger::purchaseOrderSent);
    if (status == "paid") sync.onFinancialEvent(QboSyncTrigger::purchaseOrderPaid);
  }
  co_return std::vector<std::string>{};
}

base::Future<PurchaseOrderReceipt> PurchaseOrderService::receivePurchaseOrderIntoInventory(
    std::int64_t purchaseOrderId) {
  PurchaseOrderReceipt receipt;
  try {
    // Must come before the receipt, which needs a warehouse to post into. It stands inside the try
    // so that its failure becomes error text too.
    co_await InventoryService::instance().ensureDefaultLocations();
    const base::Json answer = co_await SupaLoom::client()->rpc(
        "receive_purchase_order", {{"p_purchase_order_id", purchaseOrderId}});
    if (answer.contains("error") && answer["error"].is_string())
      receipt.error = answer["error"].get<std::string>();
    // An entry that is not a string is kept as empty text, so the number of lines not posted still
    // holds.
    if (answer.contains("not_posted") && answer["not_posted"].is_array())
      for (const auto& line : answer["not_posted"])
        receipt.notPosted.push_back(line.is_string() ? line.get<std::string>() : "");
    for (const auto& line : receipt.notPosted)
      base::debugConsole("PO receive: not posted: " + line);
    if (!receipt.error) {
      // A receipt moves the order and the stock of its parts.
      TableChanges::raise("purchase_orders");
      TableChanges::raise("parts");
    }
  } catch (...) {
    // Takes failures of either await and of reading the answer. The table notices are skipped, and
    // the text reaches the caller in the receipt.
    const std::string error = base::describeError(std::current_exception());
    base::debugConsole(std::string(kTag) + ".receivePurchaseOrderIntoInventory: " + error);
    receipt.error = error;
  }
  co_return receipt;
}

}  // namespace app
