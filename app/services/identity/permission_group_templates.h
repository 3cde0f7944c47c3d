// The ready-made permission groups every organization starts with: six general ones and five for
// particular trades.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/identity/app_area.h"
#include "app/services/identity/permission_group.h"

namespace app {

struct PermissionGroupTemplate {
  // Stable snake-case identifier; stored groups carry it as their template key, so a template is
  // recognised by it after the group has been renamed.
  std::string key;
  std::string name;
  std::string description;
  // A fresh map at every call; an area without an entry is none.
  std::map<AppArea, AreaAccessLevel> (*buildLevels)();
  PermissionCapabilities capabilities;

  // buildLevels with every area present, none included.
  std::map<AppArea, AreaAccessLevel> levels() const;
  // An unstored system group of base role "member" (also for the owner and admin templates),
  // carrying this template's key.
  PermissionGroup toGroup(std::string organizationId) const;
};

struct PermissionGroupTemplates {
  // owner, admin, office, job_planner, field_technician, hr.
  static const std::vector<PermissionGroupTemplate>& core();
  // hair_salon_stylist, mobile_mechanic, shop_mechanic, weekend_mechanic, panel_builder.
  static const std::vector<PermissionGroupTemplate>& industry();
  // core followed by industry, as a new list the caller may change.
  static std::vector<PermissionGroupTemplate> all();
  // The first template of all() with that key; null when none has it.
  static const PermissionGroupTemplate* byKey(std::string_view key);
};

}  // namespace app
