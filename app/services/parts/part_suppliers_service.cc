#include "app/services/parts/part_suppliers_service.h"

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "platform/supabase/supabase_client.h"

namespace app {

PartSuppliersService& PartSuppliersService::instance() {
  static PartSuppliersService service;
  return service;
}

base::Future<std::vector<PartSuppliersRow>> PartSuppliersService::getForPart(std::int64_t partId) {
  auto query = SupaLoom::client()->from("part_suppliers");
  query.select("*").eq("part_id", partId).order("preferred");
  const base::Json rows = co_await query.list();
  std::vector<PartSuppliersRow> out;
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<std::optional<std::int64_t>> PartSuppliersService::leadTimeDaysForPart(
    std::int64_t partId) {
  const auto links = co_await getForPart(partId);
  if (links.empty()) co_return std::nullopt;
  auto preferred = std::find_if(links.begin(), links.end(),
                                [](const PartSuppliersRow& l) { return l.preferred() == true; });
  co_return (preferred == links.end() ? links.front() : *preferred).leadTimeDays();
}

}  // namespace app
