// What the job resources need of the capacity model: the organization's bookable resources and a
// job's resource requirements. Each call works on the given context's backend and organization.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class CapacityService {
 public:
  // The organization's org_resources rows by resource_type, then name; empty without an
  // organization. Failures reach the caller.
  static base::Future<std::vector<base::Json>> listResources(
      SyncContext ctx, bool activeOnly = true, std::optional<std::string> type = std::nullopt);
  // The job's requirements that name a resource. Failures reach the caller.
  static base::Future<std::vector<AssignedResource>> resourcesAssignedToJob(SyncContext ctx,
                                                                            std::int64_t jobId);
  // Replaces the job's resource rows (skill rows stay) by one per distinct id, quantity 1.
  // Nothing without an organization. Failures reach the caller.
  static base::Future<void> replaceResourceRequirements(SyncContext ctx, std::int64_t jobId,
                                                        std::vector<std::int64_t> resourceIds);
  // "Workstation", "Specialty tool", "Tool", "Truck", "Technician", else the type itself.
  static std::string labelForType(const std::string& type);
};

class FleetVehicleService {
 public:
  // The organization's vehicles by unit number, newest change first, without archived or retired
  // ones. Fails without an organization.
  static base::Future<std::vector<base::Json>> listFleet(SyncContext ctx);
  // "Unit 7 · 2019 Ford Transit", else the nickname, description, plate, VIN or "Fleet #id".
  static std::string displayLabel(const base::Json& vehicle);
};

}  // namespace app
