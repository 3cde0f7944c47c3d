// Which level the current user has in each area: the assigned permission group's level when there
// is one, otherwise the default of the user's role. Nothing is kept: every question reads the
// current group and organization context afresh.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/identity/app_area.h"
#include "app/services/identity/permission_group.h"

namespace app {

class RoleAccessService {
 public:
  static RoleAccessService& instance();

  // The areas the role has at view or edit; a missing area is none. Roles compare exactly, and any
  // text but "owner", "admin" and "technician" gets the member defaults.
  static std::map<AppArea, AreaAccessLevel> defaultLevelsForRole(std::string_view role);
  // A group replaces the role defaults entirely, also for owners and admins.
  static AreaAccessLevel resolveLevel(AppArea area, const std::optional<PermissionGroup>& group,
                                      const std::optional<std::string>& role);
  static bool resolveCapability(PermissionCapability capability,
                                const std::optional<PermissionGroup>& group,
                                const std::optional<std::string>& role);

  AreaAccessLevel levelFor(AppArea area) const;
  bool can(AppArea area) const { return levelFor(area) != AreaAccessLevel::none; }
  bool canEdit(AppArea area) const { return levelFor(area) == AreaAccessLevel::edit; }
  bool canAddJobPhotos() const { return canEdit(AppArea::jobPhotos); }
  // Rescheduling, cancelling and restructuring a job's task list.
  bool canManageJobStructure() const { return canEdit(AppArea::navJobs); }

  bool hasCapability(PermissionCapability capability) const;
};

}  // namespace app
