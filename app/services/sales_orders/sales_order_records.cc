/*
 * Turns backend rows into the order, line and shipment structs and builds document numbers from a
 * clock reading. Each reader insists on the ids it needs, fills defaults for other absent columns
 * and lets a wrong type raise, so callers can use the structs without checking them again.
 */
#include "app/services/sales_orders/sales_order_records.h"

namespace app {
namespace {

using base::Json;
using base::json::optional;

// Reads an id that has no sensible default; absent or null raises here, where 0 would pass for a
// real id.
std::int64_t requiredId(const Json& row, const char* key) {
  const auto v = optional<std::int64_t>(row, key);
  if (!v) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *v;
}

}  // namespace

SalesOrder SalesOrder::fromMap(const Json& row) {
  SalesOrder o;
  o.id = requiredId(row, "id");
  o.orderNumber = optional<std::string>(row, "order_number").value_or("");
  o.status = optional<std::string>(row, "status").value_or("open");
  // Text that is not a date leaves the field empty and does not fail the row.
  if (const auto date = optional<std::string>(row, "required_date"))
    o.requiredDate = base::DateTime::tryParse(*date);
  o.notes = optional<std::string>(row, "notes");
  // The results are dropped on purpose: the read itself raises when the column has the wrong type.
  optional<std::int64_t>(row, "client_id");
  optional<std::int64_t>(row, "estimate_id");
  return o;
}

SalesOrderItem SalesOrderItem::fromMap(const Json& row) {
  SalesOrderItem i;
  i.id = requiredId(row, "id");
  i.salesOrderId = requiredId(row, "sales_order_id");
  i.partId = optional<std::int64_t>(row, "part_id");
  i.description = optional<std::string>(row, "description").value_or("");
  i.quantity = optional<double>(row, "quantity").value_or(1);
  i.unitPrice = optional<double>(row, "unit_price").value_or(0);
  i.bomId = optional<std::int64_t>(row, "bom_id");
  i.buildOrderId = optional<std::int64_t>(row, "build_order_id");
  i.shippedQty = optional<double>(row, "shipped_qty").value_or(0);
  return i;
}

Shipment Shipment::fromMap(const Json& row) {
  Shipment s;
  s.id = requiredId(row, "id");
  s.shipmentNumber = optional<std::string>(row, "shipment_number").value_or("");
  s.notes = optional<std::string>(row, "notes");
  optional<std::int64_t>(row, "sales_order_id");
  optional<std::string>(row, "status");
  optional<std::string>(row, "tracking_number");
  optional<std::string>(row, "ship_date");
  optional<double>(row, "freight_amount");
  return s;
}

// 1766203200123 gives "03200123", leading zero kept. The eight digits come round again every
// 100,000 seconds, about 28 hours, so uniqueness rests on the backend's constraint and the retry
// in insertNumbered.
std::string documentNumber(const std::string& prefix, std::int64_t epochMillis) {
  const std::string digits = std::to_string(epochMillis);
  return prefix + (digits.size() > 5 ? digits.substr(5) : std::string());
}

}  // namespace app
