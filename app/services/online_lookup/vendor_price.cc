/*
 * Builds a supplier's one-line label by collecting the known parts in a fixed order before joining
 * them, so a missing part leaves no stray separator.
 */
#include "app/services/online_lookup/vendor_price.h"

#include <cstdio>

#include "app/utils/unicode_text.h"

namespace app {

std::string VendorPrice::choiceLabel() const {
  std::vector<std::string> parts = {supplierName};
  // A price of 0 or less is left out like a missing one.
  if (unitPrice && *unitPrice > 0) {
    char text[48];
    std::snprintf(text, sizeof text, "$%.2f", *unitPrice);
    parts.push_back(text);
  }
  if (leadTimeDays) parts.push_back(std::to_string(*leadTimeDays) + " days");
  if (approved) parts.push_back("Approved");
  if (shippingHint) {
    const std::string hint = trimText(*shippingHint);
    if (!hint.empty()) parts.push_back(hint);
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

}  // namespace app
