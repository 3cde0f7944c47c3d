#include "app/services/identity/role_access_service.h"

#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_context.h"
#include "app/services/identity/permission_group_service.h"

namespace app {
namespace {

// One of the four known roles; anything else, or no role, is a member.
std::string_view knownRole(const std::optional<std::string>& role) {
  if (role == "owner" || role == "admin" || role == "technician") return *role;
  return "member";
}

// Owners and admins have every area at edit; any other text is a member.
AreaAccessLevel roleDefaultLevel(AppArea area, std::string_view role) {
  if (isOwnerOrAdminRole(role)) return AreaAccessLevel::edit;
  if (role == "technician") return technicianDefaultLevel(area);
  return memberDefaultLevel(area);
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
  for (AppArea area : allAppAreas())
    if (AreaAccessLevel level = roleDefaultLevel(area, role); level != AreaAccessLevel::none)
      levels[area] = level;
  return levels;
}

AreaAccessLevel RoleAccessService::resolveLevel(AppArea area,
                                                const std::optional<PermissionGroup>& group,
                                                const std::optional<std::string>& role) {
  if (group) return group->levelFor(area);
  // Asked at every build of a gated view: look the one area up, no map of all of them.
  return roleDefaultLevel(area, knownRole(role));
}

bool RoleAccessService::resolveCapability(PermissionCapability capability,
                                          const std::optional<PermissionGroup>& group,
                                          const std::optional<std::string>& role) {
  if (group) return group->capabilities.value(capability);
  std::string_view r = knownRole(role);
  bool elevated = isOwnerOrAdminRole(r);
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
