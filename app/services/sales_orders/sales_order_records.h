// Make-to-order sales orders, their lines and shipments as read from their backend rows, and one
// order's line of the margin report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct SalesOrder {
  std::int64_t id = 0;
  std::string orderNumber;
  std::string status = "open";
  std::optional<base::DateTime> requiredDate;
  std::optional<std::string> notes;

  // A missing "id", or a column of the wrong type, raises base::JsonTypeError.
  static SalesOrder fromMap(const base::Json& row);
};

struct SalesOrderItem {
  std::int64_t id = 0;
  std::int64_t salesOrderId = 0;
  std::optional<std::int64_t> partId;
  std::string description;
  double quantity = 1;
  double unitPrice = 0;
  std::optional<std::int64_t> bomId;
  std::optional<std::int64_t> buildOrderId;
  double shippedQty = 0;

  static SalesOrderItem fromMap(const base::Json& row);
  double openQty() const { return quantity - shippedQty > 0 ? quantity - shippedQty : 0; }
};

struct Shipment {
  std::int64_t id = 0;
  std::string shipmentNumber;
  std::optional<std::string> notes;

  static Shipment fromMap(const base::Json& row);
};

struct SoMarginLine {
  std::string orderNumber;
  double revenue = 0;
  double materialCost = 0;
  double laborCost = 0;
  double freight = 0;

  double margin() const { return revenue - (materialCost + laborCost + freight); }
  double marginPct() const { return revenue > 0 ? margin() / revenue * 100 : 0; }
};

struct NewSalesOrderLine {
  std::optional<std::int64_t> bomId;
  std::string description;
  std::optional<std::int64_t> partId;
  double qty = 1;
  double unitPrice = 0;
};

struct ShipmentLine {
  std::optional<std::string> lot;
  double qty = 0;
  std::int64_t salesOrderItemId = 0;
  std::optional<std::string> serial;
};

// "SO-", "SH-": the clock's milliseconds as decimal text without their first five characters.
std::string documentNumber(const std::string& prefix, std::int64_t epochMillis);

}  // namespace app
