#include "app/services/identity/role_access_service.h"

#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"

namespace app {
namespace {

// One of the four known roles; anything else, or no role, is a member.
std::string_view knownRole(const std::optional<std::string>& role) {
  if (role == "owner" || role == "admin" || role == "technician") return *role;
  return "member";
}

std::optional<std::string> currentRole() {
  const auto& context = AuthService::instance().organizationContext();
  return context ? context->role : std::nullopt;
}

}  // namespace

RoleAccessService& RoleAccessService::instance() {
  static RoleAccessService* service = new RoleAccessService();
  return *service;
}

std::map<AppArea, AreaAccessLevel> RoleAccessService::defaultLevelsForRole(std::string_view role) {
  std::map<AppArea, AreaAccessLevel> levels;
  for (AppArea area : allAppAreas()) {
    AreaAccessLevel level = AreaAccessLevel::edit;
    if (role == "technician")
      level = technicianDefaultLevel(area);
    else if (role != "owner" && role != "admin")
      level = memberDefaultLevel(area);
    if (level != AreaAccessLevel::none) levels[area] = level;
  }
  return levels;
}

AreaAccessLevel RoleAccessService::resolveLevel(AppArea area,
                                                const std::optional<PermissionGroup>& group,
                                                const std::optional<std::string>& role) {
  if (group) return group->levelFor(area);
  auto defaults = defaultLevelsForRole(knownRole(role));
  auto it = defaults.find(area);
  return it == defaults.end() ? AreaAccessLevel::none : it->second;
}

bool RoleAccessService::resolveCapability(PermissionCapability capability,
                                          const std::optional<PermissionGroup>& group,
                                          const std::optional<std::string>& role) {
  if (group) return group->capabilities.value(capability);
  std::string_view r = knownRole(role);
  bool elevated = r == "owner" || r == "admin";
  switch (capability) {
    case PermissionCapability::inviteMembers:
    case PermissionCapability::approvePlanOutbound:
      return elevated || r == "member";
    case PermissionCapability::managePermissionGroups:
    case PermissionCapability::assignPermissionGroups:
    case PermissionCapability::organizeJobPhotos:
    case PermissionCapability::sendControlledDocuments:
      return elevated;
  }
  return false;
}

AreaAccessLevel RoleAccessService::levelFor(AppArea area) const {
  return resolveLevel(area, PermissionGroupService::instance().currentGroup(), currentRole());
}

bool RoleAccessService::hasCapability(PermissionCapability capability) const {
  return resolveCapability(capability, PermissionGroupService::instance().currentGroup(),
                           currentRole());
}

}  // namespace app
