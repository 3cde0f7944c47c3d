/*
 * Stores BOM records as one header row plus numbered item rows, and reads them back. saveBom
 * settles the roles, inserts the header to obtain its id, writes the items under that id and
 * finally reports the save to analytics. The two readers page through their results, so their sort
 * orders must be unambiguous. The organization and user come from AuthService at the time of the
 * call.
 */
#include "app/services/assembly_boms/bom_record_service.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"

namespace app {

namespace {
// Only an absent value becomes null; an empty string is stored as it is.
base::Json orNull(const std::optional<std::string>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}
}  // namespace

BomRecordService& BomRecordService::instance() {
  static BomRecordService service;
  return service;
}

// Repeats are dropped and the first place is kept: manufacturing with engineering, quality,
// engineering gives engineering, quality, manufacturing. The result holds at least the type
// itself.
std::vector<BomType> BomRecordService::roleSet(BomType type, const std::vector<BomType>& roles) {
  std::vector<BomType> out;
  for (BomType role : roles)
    if (std::find(out.begin(), out.end(), role) == out.end()) out.push_back(role);
  if (std::find(out.begin(), out.end(), type) == out.end()) out.push_back(type);
  return out;
}

base::Future<std::vector<base::Json>> BomRecordService::listBoms() {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("bom_records");
  // The id breaks ties between records changed at the same moment. Without it their order could
  // differ from page to page, and a record could be repeated or skipped.
  query.select("*")
      .eq("organization_id", *organizationId)
      .order("updated_at", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const auto rows = co_await query.listAll();
  std::vector<base::Json> out;
  for (const auto& row : rows) out.push_back(row.toJson());
  co_return out;
}

base::Future<std::int64_t> BomRecordService::saveBom(BomType type, std::vector<BomLineItem> lines,
                                                     std::string name, BomRecordExtras extras) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Not signed in.");
  const std::vector<BomType> roles = roleSet(type, extras.roles);
  base::Json roleKeys = base::Json::array();
  for (BomType role : roles) roleKeys.push_back(std::string(bomTypeKey(role)));
  // Taken from the roles and not from the type, so a manufacturing record that also serves quality
  // has its items inspected too.
  const bool inspected = std::find(roles.begin(), roles.end(), BomType::quality) != roles.end();
  // Used before the first suspension, so signing out while the request runs does not change who is
  // recorded as the creator.
  const auto& user = AuthService::instance().currentUser();

  auto records = SupaLoom::client()->from("bom_records");
  // Asking for the id makes the insert return the new row. The items refer to it, so the header
  // has to be written first.
  records
      .insert({{"organization_id", *organizationId},
               {"bom_type", std::string(bomTypeKey(type))},
               {"roles", roleKeys},
               {"name", name},
               {"version", orNull(extras.version)},
               {"job_id", nullptr},
               {"estimate_id", nullptr},
               {"source_file_name", orNull(extras.sourceFileName)},
               {"notes", orNull(extras.notes)},
               {"created_by", user && !user->id.empty() ? base::Json(user->id) : nullptr}})
      .select("id");
  const std::int64_t recordId = (co_await records.single()).at("id").get<std::int64_t>();

  // One request per item, in order: a failure leaves the header and the items before it.
  for (const BomLineItem& line : lines) {
    auto items = SupaLoom::client()->from("bom_record_items");
    // The single part number of the line fills both number columns, and a missing quantity is
    // stored as 1.
    items.insert({{"organization_id", *organizationId},
                  {"bom_record_id", recordId},
                  {"line_number", line.lineNumber},
                  {"part_number", line.partNumber},
                  {"mfg_part_number", line.partNumber},
                  {"manufacturer", orNull(line.manufacturer)},
                  {"description", line.description},
                  {"quantity", line.quantity.value_or(1.0)},
                  {"unit", orNull(line.unit)},
                  {"inspection_required", inspected}});
    co_await items.execute();
  }

  // Comes after the last item, so a save that breaks off reports no event.
  co_await AnalyticsService::instance().track(
      "bom_saved", {{"bom_type", std::string(bomTypeKey(type))},
                    {"roles", roleKeys},
                    {"line_count", static_cast<std::int64_t>(lines.size())}});
  co_return recordId;
}

base::Future<std::vector<base::Json>> BomRecordService::getItems(std::int64_t recordId) {
  auto query = SupaLoom::client()->from("bom_record_items");
  // The id keeps items with the same line number in a steady order, which paging depends on.
  query.select("*")
      .eq("bom_record_id", recordId)
      .order("line_number", /*ascending=*/true)
      .order("id", /*ascending=*/true);
  std::vector<base::Json> out;
  // Paged: a record imported from a drawing can hold thousands of lines.
  for (auto& row : (co_await query.listAll()).toJson()) out.push_back(std::move(row));
  co_return out;
}

}  // namespace app
