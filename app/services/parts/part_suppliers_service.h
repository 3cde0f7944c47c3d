// The approved suppliers of a part: one supplier link each, the preferred one first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"

namespace app {

class PartSuppliersService {
 public:
  static PartSuppliersService& instance();

  // The part's links, preferred ones first. Failures reach the caller.
  base::Future<std::vector<PartSuppliersRow>> getForPart(std::int64_t partId);
  // The lead time of the part's first preferred link, else of its first link; none without
  // links or when that link has none.
  base::Future<std::optional<std::int64_t>> leadTimeDaysForPart(std::int64_t partId);
  // Saves the link of the part and the supplier, a new one or the one already there, and answers
  // it as saved. A preferred link takes the mark from the part's other links in the same
  // transaction, so two saves at once still leave one preferred link. A part or supplier outside
  // the caller's organization is refused; failures reach the caller.
  base::Future<PartSuppliersRow> upsert(std::int64_t partId, std::int64_t supplierId,
                                        std::optional<std::string> supplierPartNumber,
                                        std::optional<std::int64_t> leadTimeDays,
                                        std::optional<std::int64_t> minOrderQty, bool preferred);
  // Removes the link of that id; failures reach the caller.
  base::Future<void> remove(std::int64_t linkId);
};

}  // namespace app
