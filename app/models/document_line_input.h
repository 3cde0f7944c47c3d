// The priced line that every writer of estimate and invoice items takes. A line's amount is
// quantity × unit price; list price and discount are for display only and never enter a sum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/utils/money.h"

namespace app {

struct DocumentLineInput {
  std::string description;
  Money quantity;
  Money unitPrice;  // the charge per unit, already discounted
  std::optional<std::int64_t> partId;
  std::optional<Money> listPrice;
  std::optional<Money> discountPercent;
  std::optional<std::int64_t> serviceItemId;
  std::optional<std::string> unit;
  bool isOptional = false;
  // Add-ons of one group exclude each other; the tier is "good", "better" or "best".
  std::optional<std::string> optionGroup;
  std::optional<std::string> tierKey;

  // Exact; a document rounds each line to cents before it sums them.
  Money amount() const { return quantity * unitPrice; }
  // What the line adds to a document's subtotal.
  Money centsAmount() const { return amount().roundedTo(2); }
};

}  // namespace app
