// The parts catalog as pickers and lists read it from the backend.
#pragma once

#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"

namespace app {

class PartCatalogService {
 public:
  static PartCatalogService& instance();

  // The parts the backend lets the user see, by part number ascending. Unless inactive ones are
  // asked for, a part is left out when its is_active is false or its status is "inactive" (a
  // missing flag counts as active, a missing status as "active"). A failed read fails the call.
  base::Future<std::vector<PartsRow>> listParts(bool includeInactive = false);

  // Whether a part belongs in the list of active parts.
  static bool isListedActive(const PartsRow& part);
};

}  // namespace app
