// The organization's permission groups: the list, new groups from templates, the industry
// templates, and the editor of one group's switches and area levels.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/permission_group.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses PermissionGroupService.
struct PermissionGroupsActions {
  using Levels = std::map<AppArea, AreaAccessLevel>;
  std::function<base::Future<std::vector<PermissionGroup>>()> list;
  std::function<base::Future<std::optional<PermissionGroup>>(
      std::optional<Levels>, std::optional<PermissionCapabilities>, std::optional<std::string>,
      std::string)>
      create;
  std::function<base::Future<void>(PermissionGroup)> update;
  // The industry templates the organization lacks, added; how many.
  std::function<base::Future<int>(std::string organizationId)> addIndustryTemplates;
  // Fresh rights for the signed-in user after a save.
  std::function<base::Future<void>()> reloadCurrentUser;
};

// On "/permission-groups". Who may not change groups (PermissionGroupService::canChangeGroups)
// sees the list and the editor without their write actions.
class PermissionGroupsScreen : public ui::StatefulWidget {
 public:
  explicit PermissionGroupsScreen(PermissionGroupsActions actions = {}, ui::Key key = {});
  PermissionGroupsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
