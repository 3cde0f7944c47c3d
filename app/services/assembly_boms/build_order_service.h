// The assembly BOM headers of the organization as the quote screens read them, and the catalog
// parts that build and purchase screens pick from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/assembly_bom.h"
#include "base/future.h"

namespace app {

class BuildOrderService {
 public:
  static BuildOrderService& instance();

  // None when there is no such BOM (or it is another organization's); failures reach the caller.
  base::Future<std::optional<AssemblyBom>> getBom(std::int64_t bomId);
  // The current organization's BOMs by name, Z first; none without an organization.
  base::Future<std::vector<AssemblyBom>> listBoms(bool activeOnly = true);
  // The active BOMs whose quotes carry a host vehicle, in the same order.
  base::Future<std::vector<AssemblyBom>> listBomsWithHostVehicle();
  // Up to `limit` of the first 200 active parts by part number, highest first, whose number,
  // maker's number, description and type contain the text, ignoring case; the first `limit` for
  // an empty text. None without an organization.
  base::Future<std::vector<PartsRow>> searchCatalogParts(std::string query, int limit = 25);
};

}  // namespace app
