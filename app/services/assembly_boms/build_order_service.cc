#include "app/services/assembly_boms/build_order_service.h"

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

}  // namespace app
