#include "app/services/scheduling/scheduling_service.h"

#include "app/services/identity/auth_service.h"
#include "base/time.h"

#include <stdexcept>

namespace app {

SchedulingService& SchedulingService::instance() {
  // Empty hooks: the job operations use the app's own context and job sync.
  static SchedulingService* service = new SchedulingService(Hooks{});
  return *service;
}

SchedulingService::SchedulingService(Hooks hooks) : hooks_(std::move(hooks)) {}

base::Future<std::vector<OrganizationMembersRow>> SchedulingService::getOrganizationMembers() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return std::vector<OrganizationMembersRow>{};
  const std::string org = context->organizationId;
  co_return co_await OrganizationMembersTable().queryRows([org](supabase::PostgrestQuery q) {
    return q.eq("organization_id", org).order("created_at");
  });
}

base::Future<std::vector<TechniciansRow>> SchedulingService::getActiveTechnicians() {
  const auto& context = AuthService::instance().organizationContext();
  // A user who belongs to several organizations can read all their rosters; only the current one
  // counts.
  if (!context) co_return std::vector<TechniciansRow>{};
  const std::string org = context->organizationId;
  co_return co_await TechniciansTable().queryRows([org](supabase::PostgrestQuery q) {
    return q.eq("organization_id", org).eq("is_active", true).order("full_name");
  });
}

base::Future<std::vector<JobTechniciansRow>> SchedulingService::getAssignmentsForJob(
    std::int64_t jobId) {
  co_return co_await JobTechniciansTable().queryRows(
      [jobId](supabase::PostgrestQuery q) { return q.eq("job_id", jobId); });
}

base::Json SchedulingService::assignmentRow(std::int64_t jobId, std::int64_t technicianId,
                                            std::optional<std::string> notes,
                                            std::optional<std::string> userId) {
  const auto now = base::DateTime::nowUtc();
  base::Json row = {{"job_technician_id", "jt_" + std::to_string(now.millisecondsSinceEpoch())},
                    {"job_id", jobId},
                    {"technician_id", technicianId},
                    {"assigned_at", now.toIso8601String()}};
  if (notes) row["notes"] = std::move(*notes);
  if (userId) row["user_id"] = std::move(*userId);
  return row;
}

base::Future<void> SchedulingService::assignTechnicianToJob(std::int64_t jobId,
                                                            std::int64_t technicianId,
                                                            std::string notes) {
  std::optional<std::string> user;
  if (const auto& signedIn = AuthService::instance().currentUser()) user = signedIn->id;
  co_await JobTechniciansTable().insert(
      assignmentRow(jobId, technicianId, std::move(notes), std::move(user)));
}

base::Future<void> SchedulingService::updateMemberRole(std::string memberId, std::string role) {
  if (!AuthService::instance().canManageOrganization())
    throw std::runtime_error("Insufficient permissions");
  co_await OrganizationMembersTable().update(
      {{"role", std::move(role)}},
      [memberId](supabase::PostgrestQuery q) { return q.eq("id", memberId); });
}

}  // namespace app
