// The line every creator of a purchase order hands to the purchase-order service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct PurchaseOrderLineInput {
  std::string description;
  double quantity = 0;
  double unitPrice = 0;
  std::optional<std::int64_t> partId;  // none: a free-form line

  bool operator==(const PurchaseOrderLineInput&) const = default;
};

}  // namespace app
