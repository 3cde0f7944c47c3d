// Keeps the technician roster in step with the people of the organization: the signed-in user of a
// one-person business, or a technician, gets a roster row; a new job goes to the only technician.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backend/supabase/database/tables/organization_members.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "base/future.h"
#include "platform/supabase/auth.h"

namespace app {

struct SyncContext;

class TechnicianRosterService {
 public:
  static TechnicianRosterService& instance();

  // Never fails.
  base::Future<void> ensureCurrentUserTechIfNeeded();
  // Creates or updates the user's row in the current organization's roster and gives it as stored.
  // Errors reach the caller.
  base::Future<TechniciansRow> ensureTechnicianForUser(bool isActive,
                                                       std::optional<std::string> email,
                                                       std::string displayName, std::string userId);
  // Puts the member on the roster or takes them off (the row is kept, inactive); a plain member
  // becomes a technician and back, owners and admins keep their role. None on success, else the
  // sentence for the user.
  base::Future<std::optional<std::string>> setMemberIsTech(std::string displayName,
                                                           std::optional<std::string> email,
                                                           bool isTech,
                                                           OrganizationMembersRow memberRow);
  static constexpr const char* kNotAllowed = "Only admins can change technician access.";
  // Never fails.
  base::Future<void> autoAssignJobIfSingleTech(std::int64_t jobId);
  // The same through the context's backend client and organization, once `landed` completes
  // (nothing when it fails). Its two reads go out at once, beside the push when it is started
  // before `landed`: a job's push writes neither technicians nor assignments. Never fails.
  static base::Future<void> autoAssignPushedJob(SyncContext ctx, std::int64_t jobId,
                                                base::Future<void> landed);
  // A push's afterJobPushed that auto-assigns through the context's client and organization.
  static std::function<base::Future<void>(std::int64_t, base::Future<void>)> afterPushHook(
      const SyncContext& ctx);

  static std::string _displayNameFromUser(const supabase::User& user);

 private:
  TechnicianRosterService() = default;
};

}  // namespace app
