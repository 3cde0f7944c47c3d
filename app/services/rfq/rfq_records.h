// A request for quotation to one supplier and its lines, as read from the backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct PurchaseRfq {
  std::int64_t id = 0;
  std::string rfqNumber;
  std::string status = "draft";
  std::optional<std::int64_t> supplierId;
  std::optional<base::DateTime> dueDate;
  std::optional<std::string> supplierName;

  // A row selected with "*, supplier(supplier_name)"; throws without an integer id.
  static PurchaseRfq fromMap(const base::Json& row);
};

struct PurchaseRfqItem {
  std::int64_t id = 0;
  std::optional<std::int64_t> partId;
  std::string description;
  double quantity = 1;
  std::optional<double> targetUnitPrice;
  std::optional<double> quotedUnitPrice;

  static PurchaseRfqItem fromMap(const base::Json& row);
};

// A line of a new request.
struct RfqLineInput {
  std::string description;
  std::optional<std::int64_t> partId;
  double qty = 1;
  std::optional<double> target;
};

// "RFQ-" and the milliseconds' digits after the first five.
std::string rfqNumberAt(std::int64_t epochMillis);

}  // namespace app
