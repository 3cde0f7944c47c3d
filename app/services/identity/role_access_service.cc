/*
 * Answers access questions for a group and a role, or for the signed-in user by collecting both
 * from their holders first. Area checks all end in resolveLevel, and capability checks follow the
 * same rule of group first, role otherwise. A few named checks let owners and admins pass before
 * their group is asked.
 */
#include "app/services/identity/role_access_service.h"

#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_context.h"
#include "app/services/identity/permission_group_service.h"

namespace app {
namespace {

// Owners and admins have every area at edit; any other text is a member.
AreaAccessLevel roleDefaultLevel(AppArea area, std::string_view role) {
  if (isOwnerOrAdminRole(role)) return AreaAccessLevel::edit;
  if (role == "technician") return technicianDefaultLevel(area);
  return memberDefaultLevel(area);
}

}  // namespace

AreaAccessLevel AccessSubject::levelFor(AppArea area) const {
  return RoleAccessService::resolveLevel(area, group, role);
}

bool AccessSubject::hasCapability(PermissionCapability capability) const {
  // A switch that is off in the group ends the question; the role is not asked as a second chance.
  if (group) return group->capabilities.value(capability);
  return PermissionCapabilities::defaultsForRole(role).value(capability);
}

bool AccessSubject::canEditCompanyBranding() const {
  // An owner in a group without this area has level none here and still passes through the first
  // half.
  return isOwnerOrAdmin() || canEdit(AppArea::companyBranding);
}

bool AccessSubject::canApprovePlanOutbound() const {
  return isOwnerOrAdmin() || hasCapability(PermissionCapability::approvePlanOutbound);
}

bool AccessSubject::canOrganizeJobPhotos() const {
  return isOwnerOrAdmin() || hasCapability(PermissionCapability::organizeJobPhotos);
}

bool AccessSubject::canAddQaPhotos() const {
  // The two areas need different levels: edit for job photos, but view is enough for inventoryOps.
  return canEdit(AppArea::jobPhotos) || can(AppArea::inventoryOps);
}

RoleAccessService& RoleAccessService::instance() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed
  // at exit.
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

AreaAccessLevel RoleAccessService::resolveLevel(AppArea area, const PermissionGroup* group,
                                                const std::optional<std::string>& role) {
  if (group) return group->levelFor(area);
  // Asked at every build of a gated view: look the one area up, no map of all of them.
  return roleDefaultLevel(area, accessRole(role));
}

AccessSubject RoleAccessService::current() const {
  const auto& context = AuthService::instance().organizationContext();
  const auto& group = PermissionGroupService::instance().currentGroup();
  // The group is pointed to inside its holder, not copied, whereas the role is a copy.
  return {.group = group ? &*group : nullptr, .role = context ? context->role : std::nullopt};
}

}  // namespace app
