/*
 * Reads backend rows into request and line records, and cuts a request number out of a time. A
 * missing or null value takes the default or stays empty, but a row without an id raises an
 * exception.
 */
#include "app/services/rfq/rfq_records.h"

#include <stdexcept>

namespace app {

using base::json::optional;

PurchaseRfq PurchaseRfq::fromMap(const base::Json& row) {
  const auto id = optional<std::int64_t>(row, "id");
  if (!id) throw std::invalid_argument("PurchaseRfq: a row without an integer id");
  PurchaseRfq r;
  r.id = *id;
  r.rfqNumber = optional<std::string>(row, "rfq_number").value_or("");
  r.status = optional<std::string>(row, "status").value_or("draft");
  r.supplierId = optional<std::int64_t>(row, "supplier_id");
  // Text that does not parse as a date, such as "soon", leaves dueDate empty instead of failing
  // the row.
  if (const auto due = optional<std::string>(row, "due_date")) r.dueDate = base::DateTime::tryParse(*due);
  if (const auto supplier = optional<base::Json>(row, "supplier"); supplier && supplier->is_object())
    r.supplierName = optional<std::string>(*supplier, "supplier_name");
  // The result is dropped on purpose of the type check alone: a row whose notes hold a number,
  // such as 5, still raises.
  optional<std::string>(row, "notes");
  return r;
}

PurchaseRfqItem PurchaseRfqItem::fromMap(const base::Json& row) {
  const auto id = optional<std::int64_t>(row, "id");
  if (!id) throw std::invalid_argument("PurchaseRfqItem: a row without an integer id");
  PurchaseRfqItem i;
  i.id = *id;
  i.partId = optional<std::int64_t>(row, "part_id");
  i.description = optional<std::string>(row, "description").value_or("");
  i.quantity = optional<double>(row, "quantity").value_or(1);
  i.targetUnitPrice = optional<double>(row, "target_unit_price");
  i.quotedUnitPrice = optional<double>(row, "quoted_unit_price");
  optional<std::int64_t>(row, "rfq_id");
  optional<std::string>(row, "purchase_uom");
  optional<std::string>(row, "notes");
  return i;
}

std::string rfqNumberAt(std::int64_t epochMillis) {
  const std::string digits = std::to_string(epochMillis);
  // The cut is made on text, so leading zeros survive: 1766203200123 loses "17662" and gives
  // "RFQ-03200123". Five digits or fewer give a bare "RFQ-".
  return "RFQ-" + (digits.size() > 5 ? digits.substr(5) : std::string());
}

}  // namespace app
