// The purchase order editor's rules that need no screen: a line's description from its two
// fields, which lines a save keeps, what choosing a catalog part fills in, and whose supplier a
// part brings along.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/part_suppliers.h"
#include "app/backend/supabase/database/tables/parts.h"
#include "app/backend/supabase/database/tables/supplier.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "base/time.h"

namespace app {

// Both given: the description when it already names the part number (any case), else
// "part number — description"; one given: that one.
std::string purchaseOrderLineDescription(const std::string& partNumber,
                                         const std::string& description);

// A line's fields as typed.
struct PurchaseOrderLineFields {
  std::string partNumber;
  std::string description;
  std::string quantity;
  std::string unitPrice;
  std::optional<std::int64_t> partId;
};
// The lines worth ordering, in their order: a description and a quantity above 0. Numbers are
// read as their fields read them; a quantity that is no number counts as 0, a price that is none
// or no number is no price.
std::vector<PurchaseOrderLineInput> keptPurchaseOrderLines(
    const std::vector<PurchaseOrderLineFields>& lines);

// What choosing a catalog part writes into a line; no unit price when the part has no cost above 0.
struct PartLineFill {
  std::string partNumber;
  std::string description;
  std::optional<std::string> unitPrice;
};
PartLineFill partLineFill(const PartsRow& part);

// The search result's line of a part: its number, else its maker's number, else "Part".
std::string partResultTitle(const PartsRow& part);
// "$" and the cost, else "Make" or "Buy" by the part's sourcing.
std::string partResultTrailing(const PartsRow& part);

// The preferred (else the first) supplier of a part, when it is one of `suppliers`.
std::optional<std::int64_t> partSupplierToSelect(const std::vector<PartSuppliersRow>& rows,
                                                 const std::vector<SupplierRow>& suppliers);

// "Supplier " and the id when the row has no name.
std::string supplierLabel(const SupplierRow& supplier);

// Month/day/year without leading zeros.
std::string expectedDeliveryText(const base::DateTime& day);

}  // namespace app
