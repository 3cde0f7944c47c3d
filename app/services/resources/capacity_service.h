// What the job resources need of the capacity model: the organization's bookable resources, the
// specialty-tool resources that mirror the company's tools, and a job's resource requirements.
// Each call works on the given context's backend and organization.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "app/services/resources/special_tool_needs.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class CapacityService {
 public:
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
  // "Workstation", "Specialty tool", "Tool", "Truck", "Technician", else the type itself.
  static std::string labelForType(const std::string& type);

  // A tool row as the mirror sees it; none when its id cannot be read.
  static std::optional<CompanyToolSnapshot> snapshotOf(const base::Json& tool);

 private:
  static base::Future<std::vector<base::Json>> queryResources(SyncContext ctx, bool activeOnly,
                                                              std::optional<std::string> type);
};

}  // namespace app
