// The scheduling reads and writes the technician roster relies on: the organization's members, the
// active technicians, and a job's technician assignments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/job_technicians.h"
#include "app/backend/supabase/database/tables/organization_members.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "base/future.h"

namespace app {

class SchedulingService {
 public:
  static SchedulingService& instance();

  // Newest first; empty without an organization context. Errors reach the caller.
  base::Future<std::vector<OrganizationMembersRow>> getOrganizationMembers();
  // The current organization's active technicians, by full name descending; empty without an
  // organization context. Errors reach the caller.
  base::Future<std::vector<TechniciansRow>> getActiveTechnicians();
  base::Future<std::vector<JobTechniciansRow>> getAssignmentsForJob(std::int64_t jobId);
  // The assignment takes its job's organization on the backend. Errors reach the caller.
  base::Future<void> assignTechnicianToJob(std::int64_t jobId, std::int64_t technicianId,
                                           std::string notes);
  // Owners and admins only ("Insufficient permissions" otherwise). Errors reach the caller.
  base::Future<void> updateMemberRole(std::string memberId, std::string role);

 private:
  SchedulingService() = default;
};

}  // namespace app
