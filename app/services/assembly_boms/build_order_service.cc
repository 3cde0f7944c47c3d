#include "app/services/assembly_boms/build_order_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {

BuildOrderService& BuildOrderService::instance() {
  static BuildOrderService service;
  return service;
}

base::Future<std::optional<AssemblyBom>> BuildOrderService::getBom(std::int64_t bomId) {
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*").eq("id", bomId).limit(1);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return AssemblyBom::fromMap(*row);
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBoms(bool activeOnly) {
  std::vector<AssemblyBom> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*").eq("organization_id", *organizationId);
  if (activeOnly) query.eq("is_active", true);
  query.order("name", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(AssemblyBom::fromMap(row));
  co_return out;
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBomsWithHostVehicle() {
  std::vector<AssemblyBom> out;
  for (auto& bom : co_await listBoms())
    if (bom.includeHostVehicle) out.push_back(std::move(bom));
  co_return out;
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBomsForFinishedPart(
    std::int64_t partId) {
  std::vector<AssemblyBom> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*")
      .eq("organization_id", *organizationId)
      .eq("finished_part_id", partId)
      .eq("is_active", true)
      .order("name", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(AssemblyBom::fromMap(row));
  co_return out;
}

base::Future<AssemblyBom> BuildOrderService::createBom(std::optional<std::string> assemblyNumber,
                                                       std::string name, NewBomLinks links) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Not signed in.");
  const auto& user = AuthService::instance().currentUser();
  const auto orNull = [](const auto& value) {
    return value ? base::Json(*value) : base::Json(nullptr);
  };
  base::Json row{{"organization_id", *organizationId},
                 {"name", std::move(name)},
                 {"assembly_number", orNull(assemblyNumber)},
                 {"revision", "A"},
                 {"description", orNull(links.description)},
                 {"category", nullptr},
                 {"estimated_hours", nullptr},
                 {"notes", orNull(links.notes)},
                 {"created_by", user && !user->id.empty() ? base::Json(user->id) : nullptr}};
  const std::pair<const char*, const std::optional<std::int64_t>&> ids[] = {
      {"finished_part_id", links.finishedPartId},
      {"ebom_record_id", links.ebomRecordId},
      {"mbom_record_id", links.mbomRecordId},
      {"qbom_record_id", links.qbomRecordId},
      {"source_bom_record_id", links.sourceBomRecordId}};
  for (const auto& [column, id] : ids)
    if (id) row[column] = *id;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.insert(row).select("*");
  co_return AssemblyBom::fromMap(co_await query.single());
}

base::Future<std::vector<PartsRow>> BuildOrderService::searchCatalogParts(std::string query,
                                                                          int limit) {
  std::vector<PartsRow> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId || limit <= 0) co_return out;
  const std::vector<PartsRow> parts =
      co_await PartsTable().queryRows([org = *organizationId](supabase::PostgrestQuery q) {
        q.eq("organization_id", org)
            .eq("is_active", true)
            .order("part_number", /*ascending=*/false)
            .limit(200);
        return q;
      });
  const std::string needle = toLowerText(trimmedText(query));
  for (const auto& part : parts) {
    if (static_cast<int>(out.size()) >= limit) break;
    if (!needle.empty()) {
      std::string haystack;
      for (const auto& value :
           {part.partNumber(), part.mfgPartNumber(), part.description(), part.partType()}) {
        if (!value) continue;
        if (!haystack.empty()) haystack += ' ';
        haystack += *value;
      }
      if (toLowerText(haystack).find(needle) == std::string::npos) continue;
    }
    out.push_back(part);
  }
  co_return out;
}

namespace {

constexpr const char* kBuildOrderColumns = "*, assembly_boms(name, assembly_number, finished_part_id)";

}  // namespace

base::Future<std::vector<BuildOrder>> BuildOrderService::listBuildOrders() {
  std::vector<BuildOrder> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_orders");
  query.select(kBuildOrderColumns)
      .eq("organization_id", *organizationId)
      .order("created_at", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(BuildOrder::fromMap(row));
  co_return out;
}

base::Future<BuildOrder> BuildOrderService::getBuildOrder(std::int64_t buildOrderId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::runtime_error("Not signed in.");
  auto query = SupaLoom::client()->from("build_orders");
  query.select(kBuildOrderColumns).eq("id", buildOrderId).eq("organization_id", *organizationId);
  co_return BuildOrder::fromMap(co_await query.single());
}

base::Future<std::vector<BuildMaterial>> BuildOrderService::getMaterials(
    std::int64_t buildOrderId) {
  std::vector<BuildMaterial> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_order_materials");
  query.select("*")
      .eq("build_order_id", buildOrderId)
      .eq("organization_id", *organizationId)
      .order("id", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(BuildMaterial::fromMap(row));
  co_return out;
}

}  // namespace app
