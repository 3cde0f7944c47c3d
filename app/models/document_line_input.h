// The priced line that every writer of estimate and invoice items takes. A line's amount is
// quantity × unit price; list price and discount are for display only and never enter a sum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct DocumentLineInput {
  std::string description;
  double quantity = 0;
  double unitPrice = 0;  // the charge per unit, already discounted
  std::optional<std::int64_t> partId;
  std::optional<double> listPrice;
  std::optional<double> discountPercent;
  std::optional<std::int64_t> serviceItemId;
  std::optional<std::string> unit;
  bool isOptional = false;

  double amount() const { return quantity * unitPrice; }
};

}  // namespace app
