// Which level the current user has in each area, and which capabilities: the assigned permission
// group's when there is one, otherwise the defaults of the user's role. Nothing is kept: every
// question reads the current group and organization context afresh.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/identity/app_area.h"
#include "app/services/identity/organization_context.h"
#include "app/services/identity/permission_group.h"

namespace app {

// Whose access a question is about, given explicitly: the assigned group (none: the role decides)
// and the member role of the organization context (none without a context). The group must outlive
// the subject.
struct AccessSubject {
  const PermissionGroup* group = nullptr;
  std::optional<std::string> role;

  AreaAccessLevel levelFor(AppArea area) const;
  bool can(AppArea area) const { return levelFor(area) != AreaAccessLevel::none; }
  bool canEdit(AppArea area) const { return levelFor(area) == AreaAccessLevel::edit; }
  // A group's switch when there is a group, also for owners; otherwise the role's default.
  bool hasCapability(PermissionCapability capability) const;
  // The organization is managed by its owners and admins, whatever group they are in.
  bool isOwnerOrAdmin() const { return role && isOwnerOrAdminRole(*role); }

  bool canAddJobPhotos() const { return canEdit(AppArea::jobPhotos); }
  // Rescheduling, cancelling and restructuring a job's task list.
  bool canManageJobStructure() const { return canEdit(AppArea::navJobs); }
  bool canEditCompanyBranding() const;
  bool canEditPartsMarkup() const { return canEdit(AppArea::financeEstimates); }
  bool canApprovePlanOutbound() const;
  bool canOrganizeJobPhotos() const;
  bool canViewJobPhotos() const { return can(AppArea::jobPhotos); }
  bool canAddQaPhotos() const;
};

class RoleAccessService {
 public:
  static RoleAccessService& instance();

  // The areas the role has at view or edit; a missing area is none. Roles compare exactly, and any
  // text but "owner", "admin" and "technician" gets the member defaults.
  static std::map<AppArea, AreaAccessLevel> defaultLevelsForRole(std::string_view role);
  // A group replaces the role defaults entirely, also for owners and admins.
  static AreaAccessLevel resolveLevel(AppArea area, const PermissionGroup* group,
                                      const std::optional<std::string>& role);

  // The signed-in user, from the auth service's context and the group service's current group.
  // Valid until either of them changes.
  AccessSubject current() const;

  AreaAccessLevel levelFor(AppArea area) const { return current().levelFor(area); }
  bool can(AppArea area) const { return current().can(area); }
  bool canEdit(AppArea area) const { return current().canEdit(area); }
  bool hasCapability(PermissionCapability capability) const {
    return current().hasCapability(capability);
  }
  bool canAddJobPhotos() const { return current().canAddJobPhotos(); }
  bool canManageJobStructure() const { return current().canManageJobStructure(); }
  bool canEditCompanyBranding() const { return current().canEditCompanyBranding(); }
  bool canEditPartsMarkup() const { return current().canEditPartsMarkup(); }
  bool canApprovePlanOutbound() const { return current().canApprovePlanOutbound(); }
  bool canOrganizeJobPhotos() const { return current().canOrganizeJobPhotos(); }
  bool canViewJobPhotos() const { return current().canViewJobPhotos(); }
  bool canAddQaPhotos() const { return current().canAddQaPhotos(); }
};

}  // namespace app
