/*
 * Creates quality inspections, records their results and corrections, and tells whether they hold
 * a build back. Inspection queries are limited to the current organization; without one, lists are
 * empty, nothing is created, and updates fail as not found. Writes keep one order: the backend
 * first, then the TableChanges notice, then analytics, so a write that throws notifies nobody.
 * buildBlockReason collects the statuses and leaves the judgement to QualityInspectionGate.
 */
#include "app/services/quality/quality_inspection_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/quality/quality_inspection_gate.h"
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
  // The pairs hold references to the fields of links, not copies, so this table must not outlive
  // the call.
  const std::pair<const char*, const std::optional<std::int64_t>&> ids[] = {
      {"part_id", links.partId},
      {"bom_record_id", links.bomRecordId},
      {"bom_record_item_id", links.bomRecordItemId},
      {"build_order_id", links.buildOrderId},
      {"bom_line_id", links.bomLineId}};
  // A link that is not set is left out of the row altogether instead of being sent as null. With
  // only buildOrderId 42 given, the row gains build_order_id and none of the other four columns.
  for (const auto& [column, id] : ids)
    if (id) row[column] = *id;
  return row;
}

namespace {

std::string nowStamp() { return base::DateTime::nowUtc().toIso8601String(); }

base::Json signedInUser() {
  const auto& user = AuthService::instance().currentUser();
  return user ? base::Json(user->id) : base::Json(nullptr);
}

// Writes the changes to the organization's inspection; one that the backend does not show is
// not found.
base::Future<void> updateInspection(std::int64_t inspectionId, base::Json changes) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  // Uses the same error as an unknown id, so callers have one failure to handle, and no request is
  // sent.
  if (!organizationId) throw std::runtime_error(QualityInspectionService::kNotFound);
  auto query = SupaLoom::client()->from("quality_inspections");
  // Both filters must match, so another organization's inspection is not changed even when its id
  // is known. The select returns the changed rows, which is how the check below tells that there
  // were none.
  query.update(std::move(changes))
      .eq("id", inspectionId)
      .eq("organization_id", *organizationId)
      .select("id");
  const base::Json updated = co_await query.execute();
  if (!updated.is_array() || updated.empty())
    throw std::runtime_error(QualityInspectionService::kNotFound);
}

}  // namespace

base::Future<std::vector<base::Json>> QualityInspectionService::listInspections(
    std::optional<std::int64_t> buildOrderId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("quality_inspections");
  // The parts(...) term embeds the linked part's three columns in each row; it is null for an
  // inspection without a part.
  query.select("*, parts(description, part_number, mfg_part_number)")
      .eq("organization_id", *organizationId);
  if (buildOrderId) query.eq("build_order_id", *buildOrderId);
  // The id settles the order of inspections that share a created_at, so their place does not vary
  // between calls.
  query.order("created_at", /*ascending=*/false).order("id", /*ascending=*/false);
  const supabase::Rows rows = co_await query.listAll();
  std::vector<base::Json> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.toJson());
  co_return out;
}

base::Future<void> QualityInspectionService::recordResult(std::int64_t inspectionId,
                                                          std::string status) {
  // One stamp is taken for both columns, so inspected_at and updated_at agree exactly.
  const std::string now = nowStamp();
  // Both quantities are set to null, so counts left from an earlier result do not stay beside the
  // new status.
  co_await updateInspection(inspectionId, {{"status", status},
                                           {"quantity_passed", nullptr},
                                           {"quantity_failed", nullptr},
                                           {"inspected_by", signedInUser()},
                                           {"inspected_at", now},
                                           {"updated_at", now}});
  // Reached only when the update found its row, because updateInspection throws otherwise. Raising
  // it earlier could make listeners reload the old status.
  TableChanges::raise("quality_inspections");
  co_await AnalyticsService::instance().track("quality_inspection_completed", {{"status", status}});
}

base::Future<void> QualityInspectionService::markCorrectedPassed(std::int64_t inspectionId,
                                                                 std::string notes) {
  const std::string trimmed = trimmedText(notes);
  // Checked before anything is sent, so a blank correction leaves the row and its timestamps
  // untouched.
  if (trimmed.empty()) throw std::runtime_error(kBlankCorrection);
  const std::string now = nowStamp();
  // inspected_by and inspected_at now describe the correction and replace those of the failed
  // result. The original notes are not part of the update and stay as they were.
  co_await updateInspection(inspectionId, {{"status", "passed"},
                                           {"correction_notes", trimmed},
                                           {"corrected_at", now},
                                           {"inspected_at", now},
                                           {"updated_at", now},
                                           {"inspected_by", signedInUser()}});
  TableChanges::raise("quality_inspections");
  co_await AnalyticsService::instance().track("quality_inspection_completed",
                                              {{"status", "passed"}, {"corrected", true}});
}

// Prefers the build's customer, number and start date, and falls back to the inspection itself
// when the row names no build or the build cannot be read.
base::Future<JobPhotoFolderInfo> QualityInspectionService::folderInfoFor(base::Json row) {
  const std::string type =
      base::json::optional<std::string>(row, "inspection_type").value_or("inspection");
  if (const auto buildOrderId = base::json::optional<std::int64_t>(row, "build_order_id")) {
    std::optional<base::Json> build;
    // A failed lookup is treated like a missing build, so the caller still gets a folder named
    // after the inspection instead of an exception.
    try {
      auto query = SupaLoom::client()->from("build_orders");
      query.select("order_number, customer_name, start_date").eq("id", *buildOrderId).limit(1);
      build = co_await query.maybeSingle();
    } catch (const std::exception&) {
      build.reset();
    }
    if (build) {
      const std::string customer =
          trimmedText(base::json::optional<std::string>(*build, "customer_name"));
      // A start date that is missing or cannot be parsed gives way to the current time below.
      const auto start = base::json::optional<std::string>(*build, "start_date");
      // Kept as raw JSON because the value may be text or a number. Text is taken with get, since
      // dump would put quotes around it; a number such as 42 is dumped as "42", and null or a
      // missing key gives an empty code.
      const auto number = build->find("order_number");
      co_return JobPhotoFolderInfo{
          .clientFolderName = customer.empty() ? "Quality" : customer,
          .jobCode = number == build->end() || number->is_null() ? ""
                     : number->is_string()                      ? number->get<std::string>()
                                                                 : number->dump(),
          .folderTitle = "QA " + type,
          .folderDate = (start ? base::DateTime::tryParse(*start) : std::nullopt)
                            .value_or(base::DateTime::now())};
    }
  }
  // Here the id makes up the job code, so id 17 gives "QA-17". The title is the bare type,
  // "receiving" for example, where the build route would say "QA receiving".
  const auto id = row.find("id");
  co_return JobPhotoFolderInfo{
      .clientFolderName = "Quality",
      .jobCode = "QA-" + (id == row.end() ? std::string()
                          : id->is_string() ? id->get<std::string>()
                                            : id->dump()),
      .folderTitle = type,
      .folderDate = base::DateTime::now()};
}

base::Future<std::optional<std::int64_t>> QualityInspectionService::createInspection(
    std::string inspectionType, std::optional<std::string> notes, NewInspection links) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  // No organization means that nothing is written and no id is returned; callers have to check for
  // nullopt because this is not an exception.
  if (!organizationId) co_return std::nullopt;
  base::Json row = inspectionRow(inspectionType, notes.value_or(""), links);
  // inspectionRow takes plain text, so absent notes went in as "" and are turned into null here.
  // Notes that were given but empty stay an empty string.
  if (!notes) row["notes"] = nullptr;
  row["organization_id"] = *organizationId;
  auto query = SupaLoom::client()->from("quality_inspections");
  query.insert(std::move(row)).select("id");
  const base::Json inserted = co_await query.single();
  TableChanges::raise("quality_inspections");
  co_await AnalyticsService::instance().track("quality_inspection_created",
                                              {{"type", inspectionType}});
  co_return base::json::optional<std::int64_t>(inserted, "id");
}

// Creates one receiving inspection for each item marked as needing it, waiting for each before
// starting the next. If one fails, the exception ends the loop and the inspections already created
// remain.
base::Future<void> QualityInspectionService::createFromQualityBom(std::int64_t bomRecordId) {
  for (const base::Json& item : co_await BomRecordService::instance().getItems(bomRecordId)) {
    if (!base::json::optional<bool>(item, "inspection_required").value_or(false)) continue;
    // Only a JSON number is used as the quantity: 2.5 stays 2.5, while a missing value or the text
    // "4" counts as 1.
    const auto quantity = item.find("quantity");
    co_await createInspection(
        "receiving", base::json::optional<std::string>(item, "description"),
        {.partId = base::json::optional<std::int64_t>(item, "part_id"),
         .bomRecordId = bomRecordId,
         .bomRecordItemId = base::json::optional<std::int64_t>(item, "id"),
         .quantityInspected =
             quantity != item.end() && quantity->is_number() ? quantity->get<double>() : 1.0});
  }
}

std::optional<std::string> QualityInspectionService::blockReasonFor(int failed, int pending) {
  // Returns nullopt when nothing holds the build, because reasonForCounts would answer with its
  // sentence about clear inspections, which a caller could take for a reason.
  if (failed <= 0 && pending <= 0) return std::nullopt;
  return QualityInspectionGate::reasonForCounts(failed, pending);
}

base::Future<std::optional<std::string>> QualityInspectionService::buildBlockReason(
    std::int64_t buildOrderId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  auto query = SupaLoom::client()->from("quality_inspections");
  // The id is selected although only the status is used below, because it is the key handed to
  // listByKeys.
  query.select("id, status")
      .eq("organization_id", *organizationId)
      .eq("build_order_id", buildOrderId);
  // Every inspection, past the server's row cap: one failed or pending past it holds the build.
  const base::Json rows = co_await query.listByKeys({"id"});
  std::vector<std::string> statuses;
  for (const auto& row : rows) {
    const auto status = row.find("status");
    // An inspection without a status counts as pending and so holds the build: null and "passed"
    // together give 1 unfinished inspection.
    statuses.push_back(status == row.end() || status->is_null() ? "pending"
                       : status->is_string()                    ? status->get<std::string>()
                                                                : status->dump());
  }
  // This test has to come before blockReason, which returns text even for a build that nothing
  // holds.
  if (!QualityInspectionGate::blocksBuild(statuses)) co_return std::nullopt;
  co_return QualityInspectionGate::blockReason(statuses);
}

}  // namespace app
