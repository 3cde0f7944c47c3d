/*
 * Reads members, technicians and assignments from the backend and writes assignments and member
 * roles there. The instance methods go through the app's signed-in session and the table classes,
 * while the static ones take a SyncContext and use its client, so they also work outside the app's
 * own session. getActiveTechnicians joins the two by building a context from the session and
 * handing it on. New assignments from either route get their row from assignmentRow, which makes
 * the key and the time.
 */
#include "app/services/scheduling/scheduling_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"
#include "base/time.h"

#include <stdexcept>

namespace app {

// Created on first use and never deleted, so no destructor runs for it at exit.
SchedulingService& SchedulingService::instance() {
  // Empty hooks: the job operations use the app's own context and job sync.
  static SchedulingService* service = new SchedulingService(Hooks{});
  return *service;
}

SchedulingService::SchedulingService(Hooks hooks) : hooks_(std::move(hooks)) {}

base::Future<std::vector<OrganizationMembersRow>> SchedulingService::getOrganizationMembers() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return std::vector<OrganizationMembersRow>{};
  // Copied out of the session's context, so the query does not depend on that reference while the
  // coroutine is suspended.
  const std::string org = context->organizationId;
  co_return co_await OrganizationMembersTable().queryRows([org](supabase::PostgrestQuery q) {
    // No direction is given, and the order is then descending, which puts the newest member first.
    return q.eq("organization_id", org).order("created_at");
  });
}

base::Future<std::vector<TechniciansRow>> SchedulingService::getActiveTechnicians() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return std::vector<TechniciansRow>{};
  // Only the client and the organization are filled in; activeTechniciansOf uses nothing else of
  // the context.
  SyncContext ctx;
  ctx.client = SupaLoom::client();
  ctx.organizationId = context->organizationId;
  co_return co_await activeTechniciansOf(std::move(ctx));
}

base::Future<std::vector<TechniciansRow>> SchedulingService::activeTechniciansOf(SyncContext ctx) {
  // A user who belongs to several organizations can read all their rosters; only the current one
  // counts.
  std::vector<TechniciansRow> out;
  // Returns before any request: without an organization there is no filter that would keep other
  // rosters out.
  if (!ctx.organizationId) co_return out;
  auto query = ctx.client->from("technicians");
  query.select("*")
      .eq("organization_id", *ctx.organizationId)
      .eq("is_active", true)
      .order("full_name");
  auto rows = co_await query.list();
  out.reserve(rows.size());
  for (auto& row : rows.rows()) out.emplace_back(std::move(row));
  co_return out;
}

base::Future<std::vector<JobTechniciansRow>> SchedulingService::getAssignmentsForJob(
    std::int64_t jobId) {
  co_return co_await JobTechniciansTable().queryRows(
      [jobId](supabase::PostgrestQuery q) { return q.eq("job_id", jobId); });
}

base::Future<std::vector<JobTechniciansRow>> SchedulingService::assignmentsOf(
    SyncContext ctx, std::int64_t jobId) {
  auto query = ctx.client->from("job_technicians");
  query.select("*").eq("job_id", jobId);
  auto rows = co_await query.list();
  std::vector<JobTechniciansRow> out;
  out.reserve(rows.size());
  for (auto& row : rows.rows()) out.emplace_back(std::move(row));
  co_return out;
}

base::Future<void> SchedulingService::assignTechnicianOf(SyncContext ctx, std::int64_t jobId,
                                                         std::int64_t technicianId,
                                                         std::string notes) {
  std::optional<std::string> user;
  // The user comes from the context's own client, not from AuthService as in
  // assignTechnicianToJob. When nobody is signed in, the row goes out without a user_id.
  if (auto signedIn = ctx.client->auth().currentUser()) user = signedIn->id;
  co_await ctx.client->from("job_technicians")
      .insert(assignmentRow(jobId, technicianId, std::move(notes), std::move(user)))
      .execute();
}

base::Json SchedulingService::assignmentRow(std::int64_t jobId, std::int64_t technicianId,
                                            std::optional<std::string> notes,
                                            std::optional<std::string> userId) {
  // Counts over the whole process and not per job: two rows made in millisecond 1000 by a fresh
  // process get the keys "jt_1000_1" and "jt_1000_2".
  static std::uint64_t made = 0;
  // Read once, so the key and assigned_at name the same moment.
  const auto now = base::DateTime::nowUtc();
  const std::string key =
      "jt_" + std::to_string(now.millisecondsSinceEpoch()) + "_" + std::to_string(++made);
  base::Json row = {{"job_technician_id", key},
                    {"job_id", jobId},
                    {"technician_id", technicianId},
                    {"assigned_at", now.toIso8601String()}};
  // A missing note leaves the column out, but an empty one is written as an empty string. The
  // assign methods always pass a string, so their rows carry notes even when blank.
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
  // Checked before the request is built, so a refused change never reaches the backend; the
  // exception surfaces when the caller awaits the future.
  if (!AuthService::instance().canManageOrganization())
    throw std::runtime_error("Insufficient permissions");
  co_await OrganizationMembersTable().update(
      {{"role", std::move(role)}},
      [memberId](supabase::PostgrestQuery q) { return q.eq("id", memberId); });
}

}  // namespace app
