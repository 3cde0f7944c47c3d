// The approved suppliers of a part: one supplier link each, the preferred one first.
#pragma once

#include <cstdint>
#include <optional>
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
};

}  // namespace app
