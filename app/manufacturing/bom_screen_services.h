// What the BOM list, where-used and revision diff screens read: the build-order core, part
// sourcing and revisions by default; a test replaces members.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/assembly_bom.h"
#include "app/services/assembly_boms/bom_revision_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/sourcing/part_sourcing_records.h"
#include "base/future.h"

namespace app {

// The members are independent, so a test can start from app() and replace just the ones it needs.
// A member left empty throws std::bad_function_call when called.
struct BomScreenServices {
  std::function<base::Future<std::vector<AssemblyBom>>()> listBoms;
  std::function<base::Future<std::vector<WhereUsedHit>>(std::optional<std::int64_t>,
                                                        std::optional<std::string>)>
      directUses;
  std::function<base::Future<std::vector<WhereUsedNode>>(std::optional<std::int64_t>,
                                                         std::optional<std::string>)>
      parents;
  std::function<base::Future<std::vector<PartsRow>>(std::string)> searchCatalogParts;
  // The order matters: the diff screen takes the first snapshot as its earlier side when no known
  // id is given.
  std::function<base::Future<std::vector<BomRevisionSnapshot>>(std::int64_t)> listSnapshots;
  std::function<base::Future<std::vector<BomLine>>(std::int64_t)> getLinesForBom;

  static BomScreenServices app();
  // Returns a copy, so a screen that has kept its set doesn't notice a later setForTesting.
  static BomScreenServices current();
  // Passing nullopt brings the default services back.
  static void setForTesting(std::optional<BomScreenServices> services);
};

}  // namespace app
