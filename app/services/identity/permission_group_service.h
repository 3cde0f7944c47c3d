// The permission groups of the current organization and the one assigned to the signed-in user.
// Loading them from the backend comes with sign-in; for now the holder is filled by its setter.
#pragma once

#include <optional>
#include <vector>

#include "app/services/identity/permission_group.h"
#include "base/change_notifier.h"

namespace app {

class PermissionGroupService : public base::ChangeNotifier {
 public:
  static PermissionGroupService& instance();

  const std::optional<PermissionGroup>& currentGroup() const { return currentGroup_; }
  // In the order read: name, descending.
  const std::vector<PermissionGroup>& groups() const { return groups_; }

  // Replaces both and notifies.
  void setGroups(std::vector<PermissionGroup> groups, std::optional<PermissionGroup> currentGroup);
  // No current group and no groups; notifies.
  void clear();

 private:
  std::optional<PermissionGroup> currentGroup_;
  std::vector<PermissionGroup> groups_;
};

}  // namespace app
