// The permission groups of the current organization and the one assigned to the signed-in user,
// loaded after each context load; and the seeding of every organization with the template groups.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/permission_group.h"
#include "base/change_notifier.h"
#include "base/future.h"

namespace app {

// What seeding needs of a template: system groups are matched to it by `templateKey`, never by
// name, so a renamed group is not seeded again.
struct PermissionGroupSeed {
  std::string templateKey;
  std::string name;
  std::optional<std::string> description;
  std::map<AppArea, AreaAccessLevel> levels;
  PermissionCapabilities capabilities;
  // Industry templates are added to organizations that already have groups; the others only to an
  // organization that has none.
  bool industry = false;
};
using PermissionGroupSeeds = std::function<std::vector<PermissionGroupSeed>()>;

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

  // The templates seeding uses: the built-in ones unless replaced (tests).
  void setSeeds(PermissionGroupSeeds seeds) { seeds_ = std::move(seeds); }

  // Reads the organization's groups and the user's group. Users who may write groups seed the
  // missing templates first; a refused seeding still loads the user's group. Never fails: an
  // error is printed and the previous state kept.
  base::Future<void> loadForCurrentUser();
  // Every template, when the organization has no group at all. Errors reach the caller.
  base::Future<void> ensureDefaultGroups(std::string organizationId);
  // The industry templates the organization lacks; how many were added. Errors reach the caller.
  base::Future<int> ensureIndustryTemplates(std::string organizationId);

 private:
  base::Future<std::vector<PermissionGroup>> readGroups(std::string organizationId);
  // Inserts the seeds as system groups; one already there (another window seeding at the same
  // moment) is left as it is. How many were added.
  base::Future<int> insertSeeds(std::string organizationId, std::vector<PermissionGroupSeed> seeds);

  std::optional<PermissionGroup> currentGroup_;
  std::vector<PermissionGroup> groups_;
  PermissionGroupSeeds seeds_;
};

}  // namespace app
