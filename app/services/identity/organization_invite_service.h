// Invitations into the current organization: sending and withdrawing them (owners and admins),
// the open ones, and accepting one by its link's token. The backend's two invite functions create
// the links and check every acceptance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct InviteSendResult {
  std::optional<std::string> error;  // none on success
  std::optional<std::string> inviteUrl;
};

class OrganizationInviteService {
 public:
  static OrganizationInviteService& instance();

  static constexpr const char* kNotAllowedToInvite = "Only admins can invite team members.";
  static constexpr const char* kNotAllowedToRevoke = "Only admins can revoke invites.";
  static constexpr const char* kNoOrganization = "No organization found.";
  static constexpr const char* kSendFailed =
      "Could not send invite. Deploy organization-invite edge function.";
  static constexpr const char* kAcceptFailed = "Could not accept invitation.";

  // Never fails: every failure is the result's error.
  base::Future<InviteSendResult> sendInvite(std::string email, std::string role);
  // None on success. Backend errors reach the caller.
  base::Future<std::optional<std::string>> revokeInvite(std::string inviteId);
  // The current organization's pending invitations, newest first; empty without an organization.
  // Errors reach the caller.
  base::Future<std::vector<base::Json>> listPendingInvites();
  // None on success (the context is then the inviting organization's), else a sentence.
  base::Future<std::optional<std::string>> acceptInvite(std::string token);

 private:
  OrganizationInviteService() = default;
};

}  // namespace app
