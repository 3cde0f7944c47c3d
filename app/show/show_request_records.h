// What customers send from the store, as the inbox reads it: feature requests, configurations and
// orders with their lines. fromRow throws base::JsonTypeError on a column of the wrong type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

// "Name · Company", else either, else the e-mail as stored, else "Anonymous visitor".
std::string showCustomerLabel(const std::optional<std::string>& name,
                              const std::optional<std::string>& company,
                              const std::optional<std::string>& email);

// The initial values here are what a record keeps when its row leaves those columns out: a row
// with no columns reads as "Feature request" with status "new".
struct ShowFeatureRequestRecord {
  std::string id, referenceCode, title = "Feature request", status = "new";
  base::DateTime created = base::DateTime::now();
  std::optional<std::string> details, productName, requesterName, requesterEmail, requesterCompany,
      decisionNotes;
  std::optional<double> estimatedHours;
  std::optional<std::int64_t> estimatedCostCents;
  std::optional<std::string> assignedPermissionGroupId, configurationId;
  // Left empty when the stored text is not a time. isDecided() goes by status alone and never
  // looks here.
  std::optional<base::DateTime> decidedAt;

  static ShowFeatureRequestRecord fromRow(const base::Json& row);
  std::string statusLabel() const;
  // Just these two statuses settle a request; "quoted", "needs_info", "engineering_review" and
  // unknown values still count as undecided.
  bool isDecided() const { return status == "approved" || status == "rejected"; }
};

struct ShowConfigurationRecord {
  std::string id, referenceCode, productName = "Product", status = "new";
  std::int64_t quantity = 1, totalPriceCents = 0;
  std::string currency = "USD";
  base::DateTime created = base::DateTime::now();
  std::optional<std::string> contactName, contactEmail, contactPhone, companyName, notes;
  // An empty JSON object in the row reads as no address, so a set value has at least one member.
  std::optional<base::Json> shippingAddress, billingAddress;
  std::optional<std::string> source;
  // Only the JSON objects of the stored list end up here; numbers and strings among them are
  // dropped.
  std::vector<base::Json> options;
  std::optional<std::int64_t> quoteRequestId;

  static ShowConfigurationRecord fromRow(const base::Json& row);
  std::string customerLabel() const {
    return showCustomerLabel(contactName, companyName, contactEmail);
  }
};

struct ShowOrderRecord {
  std::string id, referenceCode, orderType = "quote", status = "new", paymentStatus = "unpaid";
  // Whole cents, in the currency named below; a total given as text makes fromRow throw.
  std::int64_t totalCents = 0;
  std::string currency = "USD";
  base::DateTime created = base::DateTime::now();
  std::optional<std::string> contactName, contactEmail, contactPhone, companyName, notes;
  std::optional<base::Json> shippingAddress, billingAddress;
  std::optional<std::string> source;
  std::vector<base::Json> items;

  static ShowOrderRecord fromRow(const base::Json& row);
  std::string statusLabel() const;
  // Still waiting for staff or for payment. "paid" is not in the set, nor is a status this code
  // does not know.
  bool isOpen() const {
    return status == "new" || status == "pending_payment" || status == "reviewing";
  }
  bool isPurchase() const { return orderType == "purchase"; }
  std::string customerLabel() const {
    return showCustomerLabel(contactName, companyName, contactEmail);
  }
};

// The defaulted comparison covers all three counts, so two snapshots are equal only if none of
// them changed.
struct ShowRequestCounts {
  int newConfigurations = 0, openFeatureRequests = 0, openOrders = 0;
  bool operator==(const ShowRequestCounts&) const = default;
};

}  // namespace app
