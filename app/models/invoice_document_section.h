// A titled block of policy text (warranty, returns, terms) that invoices print after payment.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace app {

struct InvoiceDocumentSection {
  std::string title;
  std::string body;

  // Trims both texts; fails with base::JsonTypeError when either is neither text nor null.
  static InvoiceDocumentSection fromJson(const base::Json& map);
  // The non-empty sections of a stored value: null, a JSON text or a decoded list. Anything that
  // is not a list gives none; elements that are not maps are skipped.
  static std::vector<InvoiceDocumentSection> listFromJson(const base::Json& value);

  base::Json toJson() const;
  bool isEmpty() const;
  bool isNotEmpty() const { return !isEmpty(); }
};

}  // namespace app
