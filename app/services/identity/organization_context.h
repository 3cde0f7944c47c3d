// The organization the signed-in user works in, and the user's role there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// Owners and admins manage the organization. Roles compare exactly: "Admin" is neither.
inline bool isOwnerOrAdminRole(std::string_view role) {
  return role == "owner" || role == "admin";
}

// The role that access is decided by: one of the four known roles as written, else "member"
// (also for no role, no context and other letter case).
inline std::string_view accessRole(const std::optional<std::string>& role) {
  if (role == "owner" || role == "admin" || role == "technician") return *role;
  return "member";
}

struct OrganizationContext {
  std::string organizationId;
  std::optional<std::string> organizationName;
  // "owner", "admin", "technician" or "member" as stored; none when the member row has no role.
  std::optional<std::string> role;

  bool isAdmin() const { return role && isOwnerOrAdminRole(*role); }
  bool isOwner() const { return role == "owner"; }

  bool operator==(const OrganizationContext&) const = default;
};

}  // namespace app
