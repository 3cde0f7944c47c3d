// The organization the signed-in user works in, and the user's role there.
#pragma once

#include <optional>
#include <string>

namespace app {

struct OrganizationContext {
  std::string organizationId;
  std::optional<std::string> organizationName;
  // "owner", "admin", "technician" or "member" as stored; none when the member row has no role.
  std::optional<std::string> role;

  // Roles compare exactly: "Admin" is not an administrator.
  bool isAdmin() const { return role == "admin" || role == "owner"; }
  bool isOwner() const { return role == "owner"; }

  bool operator==(const OrganizationContext&) const = default;
};

}  // namespace app
