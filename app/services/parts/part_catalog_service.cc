#include "app/services/parts/part_catalog_service.h"

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

PartCatalogService& PartCatalogService::instance() {
  static PartCatalogService service;
  return service;
}

bool PartCatalogService::isListedActive(const PartsRow& part) {
  const base::Json& data = part.data();
  const auto flag = data.find("is_active");
  if (flag != data.end() && flag->is_boolean() && !flag->get<bool>()) return false;
  const auto status = data.find("status");
  return status == data.end() || !status->is_string() || status->get<std::string>() != "inactive";
}

base::Future<std::vector<PartsRow>> PartCatalogService::listParts(bool includeInactive) {
  // A catalog can outgrow the server's row cap, so it is read in pages; the id keeps the pages
  // apart where part numbers repeat or are missing.
  auto query = SupaLoom::client()->from("parts");
  query.select("*");
  // A member of several organizations would otherwise be offered the other ones' parts.
  if (const auto& context = AuthService::instance().organizationContext())
    query.eq("organization_id", context->organizationId);
  query.order("part_number", /*ascending=*/true).order("id", /*ascending=*/true);
  const base::Json data = co_await query.listAll();
  std::vector<PartsRow> rows;
  rows.reserve(data.size());
  for (const auto& row : data) rows.emplace_back(row);
  if (!includeInactive) std::erase_if(rows, [](const PartsRow& r) { return !isListedActive(r); });
  co_return rows;
}

}  // namespace app
