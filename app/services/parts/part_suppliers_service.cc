/*
 * Reads, saves and removes the links between a part and its suppliers. Reads go to the table on
 * each call with nothing cached, and the lead time is worked out from the same ordered list that
 * getForPart returns. Saves go through one backend procedure, whose returned row becomes the
 * result.
 */
#include "app/services/parts/part_suppliers_service.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "platform/supabase/supabase_client.h"

namespace app {

PartSuppliersService& PartSuppliersService::instance() {
  static PartSuppliersService service;
  return service;
}

base::Future<std::vector<PartSuppliersRow>> PartSuppliersService::getForPart(std::int64_t partId) {
  auto query = SupaLoom::client()->from("part_suppliers");
  // leadTimeDaysForPart falls back on the first link, so changing this order changes the lead time
  // of parts without a preferred link.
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
  // The chosen link decides alone: if it has no lead time the result is nullopt, even when another
  // link has one.
  co_return (preferred == links.end() ? links.front() : *preferred).leadTimeDays();
}

base::Future<PartSuppliersRow> PartSuppliersService::upsert(
    std::int64_t partId, std::int64_t supplierId, std::optional<std::string> supplierPartNumber,
    std::optional<std::int64_t> leadTimeDays, std::optional<std::int64_t> minOrderQty,
    bool preferred) {
  const auto orNull = [](const auto& value) {
    return value ? base::Json(*value) : base::Json(nullptr);
  };
  // The look-up, the clearing of the other links' mark and the write are one transaction there;
  // the backend stamps the times (UTC) and the signed-in user.
  const base::Json saved = co_await SupaLoom::client()->rpc(
      "save_part_supplier_link", {{"p_part_id", partId},
                                  {"p_supplier_id", supplierId},
                                  {"p_supplier_part_number", orNull(supplierPartNumber)},
                                  {"p_lead_time_days", orNull(leadTimeDays)},
                                  {"p_min_order_qty", orNull(minOrderQty)},
                                  {"p_preferred", preferred}});
  // The reply may be the row itself or a list that starts with it. An empty list is kept as it is
  // and fails the object check below.
  const base::Json& row = saved.is_array() && !saved.empty() ? saved.front() : saved;
  // The id is checked before a row is built, so callers do not get a link without one.
  if (!row.is_object() || !row.contains("id") || !row["id"].is_number_integer())
    throw std::runtime_error("The saved supplier link could not be read back.");
  co_return PartSuppliersRow(row);
}

base::Future<void> PartSuppliersService::remove(std::int64_t linkId) {
  co_await PartSuppliersTable().delete_(
      [linkId](supabase::PostgrestQuery q) { return q.eq("id", linkId); });
}

}  // namespace app
