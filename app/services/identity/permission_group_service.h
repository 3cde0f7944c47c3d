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
  using Levels = std::map<AppArea, AreaAccessLevel>;

  static PermissionGroupService& instance();

  static constexpr const char* kNotAllowed = "Only admins can change permission groups.";
  static constexpr const char* kNameRequired = "Group name is required.";
  // The backend changed no row: the group is gone, or the user's rights went meanwhile.
  static constexpr const char* kNotSaved = "The group was not saved. Reload and try again.";

  // Owners and admins, and users whose own group carries the manage switch.
  static bool canChangeGroups();

  const std::optional<PermissionGroup>& currentGroup() const { return currentGroup_; }
  // As loaded for the user (name, descending), then as created and saved.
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

  // The organization's groups by name, A to Z; empty without an organization. Users who may write
  // groups seed the missing templates first. Errors reach the caller; the service's own list and
  // current group stay as they are.
  base::Future<std::vector<PermissionGroup>> listGroups();
  // A hand-made group of base role "member": the member defaults without levels, every switch off
  // without capabilities. None without an organization. Refuses users who may not change groups
  // (kNotAllowed) and a blank name (kNameRequired) before writing; backend errors reach the
  // caller. The new group is appended to the list; notifies.
  base::Future<std::optional<PermissionGroup>> createGroup(
      std::optional<Levels> levels, std::optional<PermissionCapabilities> capabilities,
      std::optional<std::string> description, std::string name);
  // Writes the group's row under its id, with the same refusals as createGroup, and kNotSaved when
  // the backend changed no row. The saved group replaces its entry in the list, and the current
  // group when it is that one; notifies.
  base::Future<void> updateGroup(PermissionGroup group);

 private:
  base::Future<std::vector<PermissionGroup>> readGroups(std::string organizationId,
                                                        bool ascending = false);
  // Throws unless the user may change groups and the name is not blank.
  static void checkWrite(const std::string& name);
  // Inserts the seeds as system groups; one already there (another window seeding at the same
  // moment) is left as it is. How many were added.
  base::Future<int> insertSeeds(std::string organizationId, std::vector<PermissionGroupSeed> seeds);

  std::optional<PermissionGroup> currentGroup_;
  std::vector<PermissionGroup> groups_;
  PermissionGroupSeeds seeds_;
};

}  // namespace app
