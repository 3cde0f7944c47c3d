#include "app/services/identity/permission_group_service.h"

namespace app {

PermissionGroupService& PermissionGroupService::instance() {
  // Kept until exit; never destroyed, so late readers at shutdown stay safe.
  static PermissionGroupService* service = new PermissionGroupService();
  return *service;
}

void PermissionGroupService::setGroups(std::vector<PermissionGroup> groups,
                                       std::optional<PermissionGroup> currentGroup) {
  groups_ = std::move(groups);
  currentGroup_ = std::move(currentGroup);
  notifyListeners();
}

void PermissionGroupService::clear() {
  setGroups({}, std::nullopt);
}

}  // namespace app
