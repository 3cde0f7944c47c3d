// A supplier's recorded price for a part, as the purchase choice shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct VendorPrice {
  std::int64_t supplierId = 0;
  std::string supplierName;
  bool approved = false;  // on the organization's approved-supplier list
  std::optional<double> unitPrice;
  std::optional<std::int64_t> leadTimeDays;
  bool preferred = false;        // the vendor saved for this part
  bool approvedForPart = false;  // a confirmed price, or preferred
  bool confirmedPrice = false;
  std::optional<std::string> shippingHint;

  // Name, price, lead time, "Approved" and the shipping hint, joined by " · ".
  std::string choiceLabel() const;
  bool operator==(const VendorPrice&) const = default;
};

struct VendorQuotes {
  std::optional<std::int64_t> partId;
  std::vector<VendorPrice> prices;  // ranked, no memberships
};

}  // namespace app
