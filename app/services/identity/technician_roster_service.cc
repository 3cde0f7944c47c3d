/*
 * Keeps roster rows in step with the organization's users and gives a job to the technician when
 * there is only one active. The signed-in user's own check and the change of a member both end in
 * ensureTechnicianForUser, which updates the user's row or inserts one. Both ways of assigning a
 * job end in autoAssignPushedJob, which waits for the job's push before it writes. The automatic
 * steps log their errors, setMemberIsTech returns them as text, and ensureTechnicianForUser lets
 * them through.
 */
#include "app/services/identity/technician_roster_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "base/time.h"

namespace app {

TechnicianRosterService& TechnicianRosterService::instance() {
  static TechnicianRosterService* service = new TechnicianRosterService();
  return *service;
}

// Takes the first metadata name that is not blank, then the part of the email before the '@' (the
// whole text if it has none), then a fixed word.
std::string TechnicianRosterService::_displayNameFromUser(const supabase::User& user) {
  for (const char* key : {"full_name", "name", "display_name"}) {
    // A missing key reads as null, which the string check below passes over.
    const auto value = user.userMetadata.value(key, base::Json());
    if (value.is_string() && !trimmedText(value.get<std::string>()).empty())
      return trimmedText(value.get<std::string>());
  }
  if (!user.email.empty()) return user.email.substr(0, user.email.find('@'));
  return "Technician";
}

base::Future<void> TechnicianRosterService::ensureCurrentUserTechIfNeeded() {
  try {
    const auto& auth = AuthService::instance();
    if (!auth.currentUser() || !auth.organizationContext()) co_return;
    // User and role are copied because they are used after the wait for the members, when the auth
    // service's state may have changed.
    const supabase::User user = *auth.currentUser();
    const auto role = auth.organizationContext()->role;
    const auto members = co_await SchedulingService::instance().getOrganizationMembers();
    // In a team only technicians get a roster row by themselves.
    if (members.size() > 1 && role != "technician") co_return;
    std::optional<std::string> email;
    if (!user.email.empty()) email = user.email;
    co_await ensureTechnicianForUser(true, email, _displayNameFromUser(user), user.id);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("TechnicianRosterService.ensureCurrentUserTechIfNeeded: ") +
                       e.what());
  }
}

base::Future<TechniciansRow> TechnicianRosterService::ensureTechnicianForUser(
    bool isActive, std::optional<std::string> email, std::string displayName, std::string userId) {
  const auto& context = AuthService::instance().organizationContext();
  // Someone in several organizations has a roster row in each; this one is the current one's.
  const std::optional<std::string> org =
      context ? std::optional(context->organizationId) : std::nullopt;
  // Adds the organization filter to the query it is given, or leaves the query as it is when no
  // organization is known.
  auto inOrganization = [org](supabase::PostgrestQuery q) {
    if (org) q.eq("organization_id", *org);
    return q;
  };
  TechniciansTable table;
  auto existing = co_await table.queryRows(
      [&](supabase::PostgrestQuery q) { return inOrganization(q.eq("user_id", userId)); }, 1);
  const std::string name = trimmedText(displayName);
  const std::string now = base::DateTime::nowUtc().toIso8601String();
  if (!existing.empty()) {
    const TechniciansRow& row = existing.front();
    // A blank name keeps the stored one, and below, a missing or empty email leaves the stored
    // address untouched.
    base::Json values = {{"full_name", name.empty() ? row.fullName() : name},
                         {"is_active", isActive},
                         {"updated_at", now}};
    if (email && !email->empty()) values["email"] = *email;
    const std::int64_t id = row.id();
    co_await table.update(values, [id](supabase::PostgrestQuery q) { return q.eq("id", id); });
    // Reads the row back so that the caller gets the values as stored. If it is not found any
    // more, the row from before the update is returned.
    auto reread =
        co_await table.queryRows([id](supabase::PostgrestQuery q) { return q.eq("id", id); }, 1);
    co_return reread.empty() ? row : reread.front();
  }
  base::Json values = {{"technician_id", "tech_" + base::uuidV4()},
                       {"full_name", name.empty() ? "Technician" : name},
                       {"user_id", userId},
                       {"is_active", isActive},
                       {"created_at", now},
                       {"updated_at", now}};
  if (email && !email->empty()) values["email"] = *email;
  co_return co_await table.insert(std::move(values));
}

base::Future<std::optional<std::string>> TechnicianRosterService::setMemberIsTech(
    std::string displayName, std::optional<std::string> email, bool isTech,
    OrganizationMembersRow memberRow) {
  // Checked before anything is written. The result is an error text for the caller to show, and
  // nullopt means success.
  if (!AuthService::instance().canManageOrganization())
    co_return std::optional<std::string>(kNotAllowed);
  const std::string name = trimmedText(displayName);
  try {
    co_await ensureTechnicianForUser(isTech, std::move(email), name.empty() ? "Technician" : name,
                                     memberRow.userId().value_or(""));
    const std::string role = memberRow.role().value_or("member");
    std::optional<std::string> newRole;
    // Only the two plain roles are swapped: "member" becomes "technician" and the other way round.
    // Any other role stays as it is, and only the roster row's active flag follows isTech.
    if (isTech && role == "member") newRole = "technician";
    if (!isTech && role == "technician") newRole = "member";
    if (newRole) co_await SchedulingService::instance().updateMemberRole(memberRow.id(), *newRole);
  } catch (const std::exception& e) {
    co_return std::optional<std::string>(e.what());
  }
  co_return std::nullopt;
}

base::Future<void> TechnicianRosterService::autoAssignJobIfSingleTech(std::int64_t jobId) {
  SyncContext ctx;
  ctx.client = SupaLoom::client();
  if (const auto& context = AuthService::instance().organizationContext())
    ctx.organizationId = context->organizationId;
  // The job is treated as already stored, so a finished future stands in for the push.
  co_await autoAssignPushedJob(std::move(ctx), jobId, base::readyFuture());
}

base::Future<void> TechnicianRosterService::autoAssignPushedJob(SyncContext ctx,
                                                                std::int64_t jobId,
                                                                base::Future<void> landed) {
  // Both reads are requested before the push is awaited, so their time can overlap with it.
  auto techniciansRead = SchedulingService::activeTechniciansOf(ctx);
  auto assignmentsRead = SchedulingService::assignmentsOf(ctx, jobId);
  bool pushed = true;
  try {
    co_await landed;
  } catch (...) {
    // A failed push is only noted here, because returning at once would leave the two reads
    // unawaited.
    pushed = false;
  }
  // Both reads are awaited whatever happened, so that no failure goes unobserved.
  std::exception_ptr techniciansFailure, assignmentsFailure;
  std::vector<TechniciansRow> technicians;
  std::vector<JobTechniciansRow> assignments;
  try {
    technicians = co_await techniciansRead;
  } catch (...) {
    techniciansFailure = std::current_exception();
  }
  try {
    assignments = co_await assignmentsRead;
  } catch (...) {
    assignmentsFailure = std::current_exception();
  }
  if (!pushed) co_return;
  try {
    // Rethrown inside this try so that read errors and assignment errors end in the same log line.
    if (techniciansFailure) std::rethrow_exception(techniciansFailure);
    // With none or several active technicians there is no obvious choice, so the job stays
    // unassigned.
    if (technicians.size() != 1) co_return;
    // Read along with the roster, the assignments count only where it has one technician.
    if (assignmentsFailure) std::rethrow_exception(assignmentsFailure);
    // A job that already has someone assigned is left alone, which also keeps a repeated call from
    // assigning twice once the first assignment is visible.
    if (!assignments.empty()) co_return;
    co_await SchedulingService::assignTechnicianOf(ctx, jobId, technicians.front().id(),
                                                   "Auto-assigned (only technician)");
  } catch (const std::exception& e) {
    base::debugConsole(std::string("TechnicianRosterService.autoAssignJobIfSingleTech: ") +
                       e.what());
  }
}

std::function<base::Future<void>(std::int64_t, base::Future<void>)>
TechnicianRosterService::afterPushHook(const SyncContext& ctx) {
  // Copies just the client and the organization id, so the returned function does not depend on
  // the caller's context staying alive.
  SyncContext reads;
  reads.client = ctx.client;
  reads.organizationId = ctx.organizationId;
  return [reads](std::int64_t jobId, base::Future<void> landed) {
    // The context is passed by value, so each started coroutine has its own copy and can outlive
    // the hook.
    return autoAssignPushedJob(reads, jobId, std::move(landed));
  };
}

}  // namespace app
