// What the job resources need of the capacity model: the organization's bookable resources, the
// specialty-tool resources that mirror the company's tools, and a job's resource requirements.
// Each call works on the given context's backend and organization.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "app/services/resources/special_tool_needs.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct CapacityDayBoard;

class CapacityService {
 public:
  // Skills of the organization: every column, by name descending; empty without an
  // organization.
  static base::Future<std::vector<base::Json>> listSkills(SyncContext ctx);
  // The new skill's id, its name trimmed; none without an organization.
  static base::Future<std::optional<std::int64_t>> createSkill(SyncContext ctx,
                                                               const std::string& name);
  static base::Future<void> renameSkill(SyncContext ctx, std::int64_t skillId,
                                        const std::string& name);
  // The backend removes the skill's technician skills and requirements with it.
  static base::Future<void> deleteSkill(SyncContext ctx, std::int64_t skillId);
  // How many of the organization's requirements name the skill; 0 without an organization.
  static base::Future<int> jobsRequiringSkill(SyncContext ctx, std::int64_t skillId);

  // Technician id to its skill ids, in one request; technicians without skills are absent.
  static base::Future<std::map<std::int64_t, std::vector<std::int64_t>>> skillsByTechnician(
      SyncContext ctx, std::vector<std::int64_t> technicianIds);
  static base::Future<std::vector<std::int64_t>> skillIdsForTechnician(SyncContext ctx,
                                                                       std::int64_t technicianId);
  // Replaces the technician's skills by these.
  static base::Future<void> setTechnicianSkills(SyncContext ctx, std::int64_t technicianId,
                                                std::vector<std::int64_t> skillIds);

  // The job's requirements with the skill's name and the resource's name and kind embedded.
  static base::Future<std::vector<base::Json>> requirementsForJob(SyncContext ctx,
                                                                  std::int64_t jobId);
  // Nothing without an organization.
  static base::Future<void> addSkillRequirement(SyncContext ctx, std::int64_t jobId,
                                                std::int64_t skillId);
  static base::Future<void> addResourceRequirement(SyncContext ctx, std::int64_t jobId,
                                                   std::int64_t resourceId);
  static base::Future<void> removeRequirement(SyncContext ctx, std::int64_t requirementId);
  // Names of the skills the job requires that the technician lacks, in the order first
  // required ("Skill #12" for a skill without a name). The technician's skills are read only when
  // the job requires any.
  static base::Future<std::vector<std::string>> missingSkillsForTech(SyncContext ctx,
                                                                     std::int64_t jobId,
                                                                     std::int64_t technicianId);

  // The organization's org_resources rows by resource_type, then name, both descending; empty
  // without an organization. The company tools are mirrored first; a failure there is only
  // logged. Failures of the read reach the caller.
  static base::Future<std::vector<base::Json>> listResources(
      SyncContext ctx, bool activeOnly = true, std::optional<std::string> type = std::nullopt);
  // Gives every company tool its specialty-tool resource, named after the tool. A failed create
  // is logged and the next tool goes on; a failed update reaches the caller.
  static base::Future<void> syncCompanyTools(SyncContext ctx);
  // The id of the new resource; none without an organization.
  static base::Future<std::optional<std::int64_t>> createResource(
      SyncContext ctx, const std::string& name, const std::string& type, double hoursPerDay = 8,
      std::optional<std::int64_t> toolAssetId = std::nullopt);
  // A type other than the three stored kinds is dropped. Nothing without an organization.
  static base::Future<void> updateResource(SyncContext ctx, std::int64_t resourceId,
                                           std::optional<bool> isActive = std::nullopt,
                                           std::optional<std::string> name = std::nullopt,
                                           std::optional<std::string> type = std::nullopt);
  // The job's requirements that name a resource. Failures reach the caller.
  static base::Future<std::vector<AssignedResource>> resourcesAssignedToJob(SyncContext ctx,
                                                                            std::int64_t jobId);
  // Replaces the job's resource rows (skill rows stay) by one per distinct id, quantity 1.
  // Nothing without an organization. Failures reach the caller.
  static base::Future<void> replaceResourceRequirements(SyncContext ctx, std::int64_t jobId,
                                                        std::vector<std::int64_t> resourceIds);
  // The day's booked hours of the active technicians (only those working at the shop that day,
  // when one is given) and of every active resource. Never fails: any failure is logged and gives
  // the empty board. Built by app_capacity_board.
  static base::Future<CapacityDayBoard> loadDayBoard(SyncContext ctx, base::DateTime day,
                                                     std::optional<std::int64_t> shopId);

  // "Workstation", "Specialty tool", "Tool", "Truck", "Technician", else the type itself.
  static std::string labelForType(const std::string& type);

  // The skills the requirement rows name, each once in the order first named: id and name
  // ("Skill #12" when the row brings no name).
  static std::vector<std::pair<std::int64_t, std::string>> requiredSkills(
      const std::vector<base::Json>& requirements);
  // An id column the service relies on: none when null or missing, an error when it is not an
  // integer.
  static std::optional<std::int64_t> idColumn(const base::Json& row, const char* key);

  // A tool row as the mirror sees it; none when its id cannot be read.
  static std::optional<CompanyToolSnapshot> snapshotOf(const base::Json& tool);

 private:
  static base::Future<std::vector<base::Json>> queryResources(SyncContext ctx, bool activeOnly,
                                                              std::optional<std::string> type);
};

}  // namespace app
