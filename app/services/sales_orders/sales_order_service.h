// Make-to-order sales orders: creating them, launching a line's build, shipping against them and
// the margin of each order. Always inside the current organization.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/sales_orders/sales_order_records.h"
#include "base/future.h"

namespace app {

class SalesOrderStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class SalesOrderService {
 public:
  static SalesOrderService& instance();

  static constexpr const char* kOrganizationRequired = "Organization required";
  static constexpr const char* kLineNotFound = "Line not found.";
  static constexpr const char* kBuildAlreadyLinked = "Build already linked.";
  static constexpr const char* kNoBom = "Line has no BOM — assign a BOM first.";

  // Newest first; empty without an organization.
  base::Future<std::vector<SalesOrder>> listOrders();
  base::Future<std::optional<SalesOrder>> getOrder(std::int64_t orderId);
  base::Future<std::vector<SalesOrderItem>> getItems(std::int64_t orderId);
  // Raises SalesOrderStateError without an organization; backend errors reach the caller.
  base::Future<SalesOrder> createOrder(std::vector<NewSalesOrderLine> lines);
  // None on success, else the refusal. A line linked meanwhile by another launch keeps that
  // build; the one made here is cancelled.
  base::Future<std::optional<std::string>> launchBuildForLine(std::int64_t lineId);
  // The shipment with the stock issues that failed in its notes, one "Stock issue: " line each.
  base::Future<Shipment> createShipment(std::int64_t orderId, std::vector<ShipmentLine> lines,
                                        std::optional<std::string> trackingNumber);
  base::Future<std::vector<SoMarginLine>> marginReport();

  // For tests: the clock that numbers documents, in milliseconds since the epoch.
  std::function<std::int64_t()> nowMillis;

 private:
  SalesOrderService();
  base::Future<base::Json> insertNumbered(std::string table, std::string column,
                                          std::string prefix, base::Json row);
};

}  // namespace app
