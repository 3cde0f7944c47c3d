/*
 * Reads and writes an organization's skills and bookable resources, and the links that tie them to
 * technicians and jobs. The methods share no state: each builds its queries from the client in the
 * context, and those that need an organization return empty or do nothing without one. Job
 * requirements of both kinds live in one table, where a row made here names either a skill or a
 * resource, and the readers tell them apart by which id is set. Listing resources first runs a
 * sync that turns company tools into resources, so that read can also write.
 */
#include "app/services/resources/capacity_service.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

#include "app/services/fleet/tool_tracking_service.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// An absent column and a null one are treated alike, so callers need only one test.
std::optional<std::string> optionalText(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  return resourceTextOf(*it);
}

// The array is taken by value so that its rows can be moved out rather than copied.
std::vector<base::Json> rowsOf(base::Json rows) {
  std::vector<base::Json> out;
  for (auto& row : rows) out.push_back(std::move(row));
  return out;
}

}  // namespace

// Null, absent and non-object input all mean "no id", which lets callers skip the row. Any other
// type is an error: the text "12" in skill_id throws "column skill_id is not an integer" rather
// than being converted.
std::optional<std::int64_t> CapacityService::idColumn(const base::Json& row, const char* key) {
  const base::Json& value = row.is_object() ? row.value(key, base::Json()) : base::Json();
  if (value.is_null()) return std::nullopt;
  if (!value.is_number_integer())
    throw std::runtime_error(std::string("column ") + key + " is not an integer");
  return value.get<std::int64_t>();
}

base::Future<std::vector<base::Json>> CapacityService::listSkills(SyncContext ctx) {
  if (!ctx.organizationId) co_return std::vector<base::Json>{};
  auto query = ctx.client->from("org_skills");
  query.select("*").eq("organization_id", *ctx.organizationId).order("name");
  co_return rowsOf(co_await query.execute());
}

base::Future<std::optional<std::int64_t>> CapacityService::createSkill(SyncContext ctx,
                                                                       const std::string& name) {
  if (!ctx.organizationId) co_return std::nullopt;
  auto insert = ctx.client->from("org_skills");
  // The select makes the insert hand back the stored row, from which the new id is read.
  insert.insert({{"organization_id", *ctx.organizationId}, {"name", trimmedText(name)}})
      .select("*");
  const base::Json row = co_await insert.single();
  co_return idColumn(row, "id");
}

base::Future<void> CapacityService::renameSkill(SyncContext ctx, std::int64_t skillId,
                                                const std::string& name) {
  if (!ctx.organizationId) co_return;
  auto update = ctx.client->from("org_skills");
  // Both filters must match, so the id of another organization's skill changes no row.
  update.update({{"name", trimmedText(name)}})
      .eq("id", skillId)
      .eq("organization_id", *ctx.organizationId);
  co_await update.execute();
}

base::Future<void> CapacityService::deleteSkill(SyncContext ctx, std::int64_t skillId) {
  if (!ctx.organizationId) co_return;
  auto remove = ctx.client->from("org_skills");
  remove.deleteRows().eq("id", skillId).eq("organization_id", *ctx.organizationId);
  co_await remove.execute();
}

// The result counts requirement rows that name the skill, which is why fetching their ids is
// enough.
base::Future<int> CapacityService::jobsRequiringSkill(SyncContext ctx, std::int64_t skillId) {
  if (!ctx.organizationId) co_return 0;
  auto query = ctx.client->from("job_requirements");
  query.select("id").eq("organization_id", *ctx.organizationId).eq("skill_id", skillId);
  co_return static_cast<int>((co_await query.listAll()).size());
}

// A technician without skills gets no key in the map, so look ids up with find and take a miss as
// "none held". An empty id list returns at once without a request.
base::Future<std::map<std::int64_t, std::vector<std::int64_t>>> CapacityService::skillsByTechnician(
    SyncContext ctx, std::vector<std::int64_t> technicianIds) {
  std::map<std::int64_t, std::vector<std::int64_t>> out;
  if (technicianIds.empty()) co_return out;
  auto query = ctx.client->from("technician_skills");
  query.select("technician_id, skill_id")
      .in("technician_id", std::vector<base::Json>(technicianIds.begin(), technicianIds.end()));
  for (const auto& row : co_await query.execute()) {
    const auto technician = idColumn(row, "technician_id");
    const auto skill = idColumn(row, "skill_id");
    if (technician && skill) out[*technician].push_back(*skill);
  }
  co_return out;
}

base::Future<std::vector<std::int64_t>> CapacityService::skillIdsForTechnician(
    SyncContext ctx, std::int64_t technicianId) {
  auto query = ctx.client->from("technician_skills");
  query.select("skill_id").eq("technician_id", technicianId);
  std::vector<std::int64_t> out;
  for (const auto& row : co_await query.execute())
    if (auto skill = idColumn(row, "skill_id")) out.push_back(*skill);
  co_return out;
}

base::Future<void> CapacityService::setTechnicianSkills(SyncContext ctx, std::int64_t technicianId,
                                                        std::vector<std::int64_t> skillIds) {
  // The delete has to finish before the insert starts, since it matches by technician only and
  // would otherwise take the new rows too. An empty list stops after the delete and leaves the
  // technician with no skills.
  auto remove = ctx.client->from("technician_skills");
  remove.deleteRows().eq("technician_id", technicianId);
  co_await remove.execute();
  if (skillIds.empty()) co_return;
  base::Json rows = base::Json::array();
  for (auto id : skillIds) rows.push_back({{"technician_id", technicianId}, {"skill_id", id}});
  auto insert = ctx.client->from("technician_skills");
  insert.insert(std::move(rows));
  co_await insert.execute();
}

base::Future<std::vector<base::Json>> CapacityService::requirementsForJob(SyncContext ctx,
                                                                          std::int64_t jobId) {
  auto query = ctx.client->from("job_requirements");
  // The select embeds the linked skill and resource in each row under org_skills and
  // org_resources. requiredSkills and resourcesAssignedToJob read their names from there and need
  // no further request.
  query.select("*, org_skills(name), org_resources(name, resource_type)").eq("job_id", jobId);
  co_return rowsOf(co_await query.execute());
}

base::Future<void> CapacityService::addSkillRequirement(SyncContext ctx, std::int64_t jobId,
                                                        std::int64_t skillId) {
  if (!ctx.organizationId) co_return;
  auto insert = ctx.client->from("job_requirements");
  insert.insert(
      {{"organization_id", *ctx.organizationId}, {"job_id", jobId}, {"skill_id", skillId}});
  co_await insert.execute();
}

base::Future<void> CapacityService::addResourceRequirement(SyncContext ctx, std::int64_t jobId,
                                                           std::int64_t resourceId) {
  if (!ctx.organizationId) co_return;
  auto insert = ctx.client->from("job_requirements");
  // This row carries no skill_id, which is how requiredSkills knows to pass over it.
  insert.insert({{"organization_id", *ctx.organizationId},
                 {"job_id", jobId},
                 {"resource_id", resourceId},
                 {"quantity", 1}});
  co_await insert.execute();
}

base::Future<void> CapacityService::removeRequirement(SyncContext ctx, std::int64_t requirementId) {
  if (!ctx.organizationId) co_return;
  auto remove = ctx.client->from("job_requirements");
  remove.deleteRows().eq("id", requirementId).eq("organization_id", *ctx.organizationId);
  co_await remove.execute();
}

// Lists each required skill once, in the order of its first row. Rows with skill ids 4, 4, null
// and 9 give 4 and 9, and the name for 4 comes from its first row.
std::vector<std::pair<std::int64_t, std::string>> CapacityService::requiredSkills(
    const std::vector<base::Json>& requirements) {
  std::vector<std::pair<std::int64_t, std::string>> required;
  for (const auto& row : requirements) {
    const auto skill = idColumn(row, "skill_id");
    if (!skill || std::any_of(required.begin(), required.end(),
                              [&](const auto& r) { return r.first == *skill; }))
      continue;
    // The numbered name stays when the embedded skill is absent or has no text name, so the
    // requirement is still reported.
    std::string name = "Skill #" + std::to_string(*skill);
    if (const auto it = row.find("org_skills"); it != row.end() && it->is_object())
      if (const auto n = it->find("name"); n != it->end() && n->is_string())
        name = n->get<std::string>();
    required.emplace_back(*skill, std::move(name));
  }
  return required;
}

base::Future<std::vector<std::string>> CapacityService::missingSkillsForTech(
    SyncContext ctx, std::int64_t jobId, std::int64_t technicianId) {
  const auto required = requiredSkills(co_await requirementsForJob(ctx, jobId));
  std::vector<std::string> missing;
  // A job that requires no skill needs no look at what the technician holds, which saves the
  // second request.
  if (required.empty()) co_return missing;
  const auto held = co_await skillIdsForTechnician(ctx, technicianId);
  // If the job requires 4 "Brakes" and 9 "Welding" and the technician holds only 9, the result is
  // just "Brakes".
  for (const auto& [id, name] : required)
    if (std::find(held.begin(), held.end(), id) == held.end()) missing.push_back(name);
  co_return missing;
}

base::Future<std::vector<base::Json>> CapacityService::listResources(
    SyncContext ctx, bool activeOnly, std::optional<std::string> type) {
  if (!ctx.organizationId) co_return std::vector<base::Json>{};
  // The sync runs before the query so that resources it has just made appear in the list. Its
  // failure is only logged, and the stored resources are listed as they stand; a failure of the
  // query itself reaches the caller.
  try {
    co_await syncCompanyTools(ctx);
  } catch (...) {
    base::debugConsole("CapacityService.syncCompanyTools: " +
                       base::describeError(std::current_exception()));
  }
  co_return co_await queryResources(ctx, activeOnly, std::move(type));
}

// Reads the resources without syncing. syncCompanyTools must use this one, because listResources
// would call the sync again without end.
base::Future<std::vector<base::Json>> CapacityService::queryResources(
    SyncContext ctx, bool activeOnly, std::optional<std::string> type) {
  std::vector<base::Json> out;
  if (!ctx.organizationId) co_return out;
  auto query = ctx.client->from("org_resources");
  query.select("*").eq("organization_id", *ctx.organizationId);
  if (activeOnly) query.eq("is_active", true);
  if (type) query.eq("resource_type", *type);
  // Sorting by type first keeps the resources of one type together, by name within it.
  query.order("resource_type").order("name");
  base::Json rows = co_await query.list();
  for (auto& row : rows) out.push_back(std::move(row));
  co_return out;
}

// A tool without an id cannot be linked to a resource, so it yields no snapshot and the sync
// passes over it. A missing name becomes empty text, while brand and model stay unset.
std::optional<CompanyToolSnapshot> CapacityService::snapshotOf(const base::Json& tool) {
  if (!tool.is_object()) return std::nullopt;
  auto id = resourceIntOf(tool.value("id", base::Json(nullptr)));
  if (!id) return std::nullopt;
  return CompanyToolSnapshot{.id = *id,
                             .name = optionalText(tool, "name").value_or(""),
                             .brand = optionalText(tool, "brand"),
                             .model = optionalText(tool, "model")};
}

base::Future<void> CapacityService::syncCompanyTools(SyncContext ctx) {
  if (!ctx.organizationId) co_return;
  const auto tools = co_await ToolTrackingService::listTools(ctx);
  // Inactive resources are read too, so that the plan also sees tools whose resource has been
  // switched off.
  const auto resources = co_await queryResources(ctx, /*activeOnly=*/false, std::nullopt);
  std::vector<CompanyToolSnapshot> snapshots;
  for (const auto& tool : tools)
    if (auto snapshot = snapshotOf(tool)) snapshots.push_back(std::move(*snapshot));
  for (const auto& change : SpecialtyToolLinks::plan(resources, snapshots)) {
    // A change with a resource id corrects that existing resource; one without an id asks for a
    // new resource for the tool.
    if (change.resourceId) {
      // Only what changed is passed on, and the active flag is left alone, so the sync does not
      // switch a resource back on. An exception here leaves the loop and the remaining changes
      // wait for a later sync, whereas a failed create is logged and the loop goes on.
      co_await updateResource(
          ctx, *change.resourceId, std::nullopt,
          change.nameChanged ? std::optional(change.name) : std::nullopt,
          change.typeChanged ? std::optional<std::string>("specialty_tool") : std::nullopt);
      continue;
    }
    std::exception_ptr failure;
    try {
      co_await createResource(ctx, change.name, "specialty_tool", 8, change.toolAssetId);
    } catch (...) {
      failure = std::current_exception();
    }
    // Another listing that ran at the same moment made this tool's resource first.
    if (failure && !supabase::isUniqueViolation(failure))
      base::debugConsole("CapacityService.syncCompanyTools create: " +
                         base::describeError(failure));
  }
}

// Without a toolAssetId the link column is stored as null. The type is stored as given, with no
// check against known types as in updateResource.
base::Future<std::optional<std::int64_t>> CapacityService::createResource(
    SyncContext ctx, const std::string& name, const std::string& type, double hoursPerDay,
    std::optional<std::int64_t> toolAssetId) {
  if (!ctx.organizationId) co_return std::nullopt;
  auto insert = ctx.client->from("org_resources");
  insert
      .insert({{"organization_id", *ctx.organizationId},
               {"resource_type", type},
               {"name", trimmedText(name)},
               {"tool_asset_id", toolAssetId ? base::Json(*toolAssetId) : base::Json(nullptr)},
               {"organization_location_id", nullptr},
               {"work_center_key", nullptr},
               {"hours_per_day", hoursPerDay},
               {"notes", nullptr}})
      .select("*");
  base::Json row = co_await insert.single();
  co_return resourceIntOf(row.value("id", base::Json(nullptr)));
}

base::Future<void> CapacityService::updateResource(SyncContext ctx, std::int64_t resourceId,
                                                   std::optional<bool> isActive,
                                                   std::optional<std::string> name,
                                                   std::optional<std::string> type) {
  if (!ctx.organizationId) co_return;
  // Fields passed as nullopt stay out of the patch and keep their stored values. The time stamp is
  // in it regardless, so a call that changes nothing else still writes.
  base::Json patch = {{"updated_at", nowUtcIso()}};
  if (name) patch["name"] = trimmedText(*name);
  // Any other type is left out without an error while the rest of the patch is still written: name
  // "Bay 2" with type "truck" changes the name only.
  if (type && (*type == "workstation" || *type == "tool" || *type == "specialty_tool"))
    patch["resource_type"] = *type;
  if (isActive) patch["is_active"] = *isActive;
  auto update = ctx.client->from("org_resources");
  update.update(std::move(patch)).eq("id", resourceId).eq("organization_id", *ctx.organizationId);
  co_await update.execute();
}

base::Future<std::vector<AssignedResource>> CapacityService::resourcesAssignedToJob(
    SyncContext ctx, std::int64_t jobId) {
  std::vector<AssignedResource> out;
  for (const auto& row : co_await requirementsForJob(ctx, jobId)) {
    if (!row.is_object()) continue;
    auto joined = row.find("org_resources");
    // A requirement that names a skill has no embedded resource and is passed over here.
    if (joined == row.end() || !joined->is_object()) continue;
    // The embedded resource holds only name and type, so the id has to come from the requirement's
    // own resource_id.
    base::Json map = {{"id", row.value("resource_id", base::Json(nullptr))},
                      {"name", joined->value("name", base::Json(nullptr))},
                      {"type", joined->value("resource_type", base::Json(nullptr))}};
    if (auto r = AssignedResource::fromResourceRow(map)) out.push_back(std::move(*r));
  }
  co_return out;
}

base::Future<void> CapacityService::replaceResourceRequirements(
    SyncContext ctx, std::int64_t jobId, std::vector<std::int64_t> resourceIds) {
  if (!ctx.organizationId) co_return;
  const std::string org = *ctx.organizationId;
  // One call where the backend has it; a backend without it is answered step by step.
  std::exception_ptr failure;
  // On success the method ends inside the try. A failure is carried out of the handler because C++
  // does not allow co_await in a catch block, and the steps below must await.
  try {
    co_await ctx.client->rpc("replace_job_resource_requirements",
                             {{"p_organization_id", org},
                              {"p_job_id", jobId},
                              {"p_resource_ids", resourceIds}});
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the message for an unknown function leads on to the separate steps. Any other failure is
  // rethrown before a row has been deleted by them.
  if (base::describeError(failure).find("Could not find the function") == std::string::npos)
    std::rethrow_exception(failure);
  auto existing = ctx.client->from("job_requirements");
  existing.select("id, resource_id").eq("job_id", jobId).eq("organization_id", org);
  base::Json rows = co_await existing.list();
  std::vector<base::Json> stale;
  // Only rows with a resource id are collected, so the job's skill requirements in the same table
  // survive the replacement.
  for (const auto& row : rows)
    if (row.is_object() && !row.value("resource_id", base::Json(nullptr)).is_null())
      stale.push_back(row["id"]);
  if (!stale.empty()) {
    auto remove = ctx.client->from("job_requirements");
    remove.deleteRows().in("id", stale).eq("organization_id", org);
    co_await remove.execute();
  }
  // Repeated ids are inserted once: 4, 4 and 9 make two rows. With an empty list the method ends
  // after the delete, and the job requires no resources.
  std::set<std::int64_t> seen;
  base::Json inserts = base::Json::array();
  for (auto id : resourceIds) {
    if (!seen.insert(id).second) continue;
    inserts.push_back(
        {{"organization_id", org}, {"job_id", jobId}, {"resource_id", id}, {"quantity", 1}});
  }
  if (inserts.empty()) co_return;
  auto insert = ctx.client->from("job_requirements");
  insert.insert(std::move(inserts));
  co_await insert.execute();
}

// An unknown type is returned unchanged, so a label is shown for it all the same.
std::string CapacityService::labelForType(const std::string& type) {
  if (type == "workstation") return "Workstation";
  if (type == "specialty_tool") return "Specialty tool";
  if (type == "tool") return "Tool";
  if (type == "truck") return "Truck";
  if (type == "technician") return "Technician";
  return type;
}

}  // namespace app
