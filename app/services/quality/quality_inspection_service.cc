#include "app/services/quality/quality_inspection_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {

QualityInspectionService& QualityInspectionService::instance() {
  static QualityInspectionService service;
  return service;
}

base::Json QualityInspectionService::inspectionRow(const std::string& inspectionType,
                                                   const std::string& notes,
                                                   const NewInspection& links) {
  base::Json row{{"inspection_type", inspectionType},
                 {"quantity_inspected", links.quantityInspected},
                 {"notes", notes},
                 {"status", "pending"}};
  const std::pair<const char*, const std::optional<std::int64_t>&> ids[] = {
      {"part_id", links.partId},
      {"bom_record_id", links.bomRecordId},
      {"bom_record_item_id", links.bomRecordItemId},
      {"build_order_id", links.buildOrderId},
      {"bom_line_id", links.bomLineId}};
  for (const auto& [column, id] : ids)
    if (id) row[column] = *id;
  return row;
}

base::Future<std::optional<std::int64_t>> QualityInspectionService::createInspection(
    std::string inspectionType, std::string notes, NewInspection links) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  base::Json row = inspectionRow(inspectionType, notes, links);
  row["organization_id"] = *organizationId;
  auto query = SupaLoom::client()->from("quality_inspections");
  query.insert(std::move(row)).select("id");
  const base::Json inserted = co_await query.single();
  co_return base::json::optional<std::int64_t>(inserted, "id");
}

base::Future<void> QualityInspectionService::createFromQualityBom(std::int64_t bomRecordId) {
  for (const base::Json& item : co_await BomRecordService::instance().getItems(bomRecordId)) {
    if (!base::json::optional<bool>(item, "inspection_required").value_or(false)) continue;
    const auto quantity = item.find("quantity");
    co_await createInspection(
        "receiving", base::json::optional<std::string>(item, "description").value_or(""),
        {.partId = base::json::optional<std::int64_t>(item, "part_id"),
         .bomRecordId = bomRecordId,
         .bomRecordItemId = base::json::optional<std::int64_t>(item, "id"),
         .quantityInspected =
             quantity != item.end() && quantity->is_number() ? quantity->get<double>() : 1.0});
  }
}

std::optional<std::string> QualityInspectionService::blockReasonFor(int failed, int pending) {
  if (failed > 0 && pending > 0)
    return "Quality still has " + std::to_string(failed) + " failed and " +
           std::to_string(pending) +
           " unfinished inspection(s). Mark corrected items as passed before the build moves "
           "forward.";
  if (failed > 0)
    return "Quality still has " + std::to_string(failed) +
           " failed inspection(s). Mark each as passed after the correction before the build "
           "moves forward.";
  if (pending > 0) return "Quality still has " + std::to_string(pending) + " unfinished inspection(s).";
  return std::nullopt;
}

base::Future<std::optional<std::string>> QualityInspectionService::buildBlockReason(
    std::int64_t buildOrderId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  auto query = SupaLoom::client()->from("quality_inspections");
  query.select("status").eq("organization_id", *organizationId).eq("build_order_id", buildOrderId);
  int failed = 0, pending = 0;
  for (const auto& row : co_await query.execute()) {
    const std::string status =
        toLowerText(trimmedText(base::json::optional<std::string>(row, "status").value_or("pending")));
    if (status == "failed") ++failed;
    if (status == "pending") ++pending;
  }
  co_return blockReasonFor(failed, pending);
}

}  // namespace app
