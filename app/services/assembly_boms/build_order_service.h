// The assembly BOM headers of the organization: read by the quote screens, found and made from a
// catalog part; and the catalog parts that build and purchase screens pick from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "app/models/assembly_bom.h"
#include "app/models/build_order.h"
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
  // The active BOMs whose finished good is that backend part, by name, Z first; none without an
  // organization.
  base::Future<std::vector<AssemblyBom>> listBomsForFinishedPart(std::int64_t partId);

  struct NewBomLinks {
    std::optional<std::string> description;
    std::optional<std::string> notes;
    std::optional<std::int64_t> finishedPartId;
    std::optional<std::int64_t> ebomRecordId;
    std::optional<std::int64_t> mbomRecordId;
    std::optional<std::int64_t> qbomRecordId;
    std::optional<std::int64_t> sourceBomRecordId;
  };
  // A new BOM at revision "A" of the current organization, created by the signed-in user. Fails
  // with "Not signed in." without an organization.
  base::Future<AssemblyBom> createBom(std::optional<std::string> assemblyNumber, std::string name,
                                      NewBomLinks links = {});
  // Up to `limit` of the first 200 active parts by part number, highest first, whose number,
  // maker's number, description and type contain the text, ignoring case; the first `limit` for
  // an empty text. None without an organization.
  base::Future<std::vector<PartsRow>> searchCatalogParts(std::string query, int limit = 25);

  // The current organization's build orders with their BOM's name, newest first; none without an
  // organization.
  base::Future<std::vector<BuildOrder>> listBuildOrders();
  // The build order of the current organization with that id; fails when there is none.
  base::Future<BuildOrder> getBuildOrder(std::int64_t buildOrderId);
  // Its material lines, highest id first; none without an organization.
  base::Future<std::vector<BuildMaterial>> getMaterials(std::int64_t buildOrderId);
};

}  // namespace app
