// Requests for quotation: one supplier asked to price a list of lines, the prices it quotes, and
// the award that turns the quoted lines into a draft purchase order, once. Always inside the
// current organization.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/rfq/rfq_records.h"
#include "base/future.h"

namespace app {

class RfqStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class RfqService {
 public:
  static RfqService& instance();

  static constexpr const char* kOrganizationRequired = "Organization required";
  static constexpr const char* kNoSupplier = "RFQ has no supplier — assign one before awarding.";
  static constexpr const char* kNothingQuoted = "Enter quoted prices before awarding to a PO.";

  // Newest first; none without an organization.
  base::Future<std::vector<PurchaseRfq>> listRfqs();
  // A draft under a number of its own; the lines follow one by one after the header, and those
  // written before a failure stay. Raises RfqStateError without an organization.
  base::Future<PurchaseRfq> createRfq(std::vector<RfqLineInput> lines,
                                      std::optional<std::int64_t> supplierId);
  // The line entered last first.
  base::Future<std::vector<PurchaseRfqItem>> getItems(std::int64_t rfqId);
  base::Future<void> setStatus(std::int64_t rfqId, std::string status);
  base::Future<void> setQuotedPrice(std::int64_t itemId, double price);
  // The new purchase order's id, or none when the organization has no such request. A request
  // already awarded, without a supplier or without a quoted line raises RfqStateError and
  // writes nothing.
  base::Future<std::optional<std::int64_t>> awardToPurchaseOrder(std::int64_t rfqId);

  // For tests: the clock that numbers requests, in milliseconds since the epoch.
  std::function<std::int64_t()> nowMillis;

 private:
  RfqService();
};

}  // namespace app
