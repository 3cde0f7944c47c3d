// A named set of area levels and capability switches that replaces a member's role defaults, in the
// form of the backend's `permission_groups` rows.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/services/identity/app_area.h"
#include "base/json.h"

namespace app {

enum class PermissionCapability {
  managePermissionGroups,
  assignPermissionGroups,
  inviteMembers,
  organizeJobPhotos,
  approvePlanOutbound,
  sendControlledDocuments,
};

// Switches to change in a copy; an empty one keeps its value.
struct PermissionCapabilityChanges {
  std::optional<bool> managePermissionGroups;
  std::optional<bool> assignPermissionGroups;
  std::optional<bool> inviteMembers;
  std::optional<bool> organizeJobPhotos;
  std::optional<bool> approvePlanOutbound;
  std::optional<bool> sendControlledDocuments;
};

struct PermissionCapabilities {
  bool managePermissionGroups = false;
  bool assignPermissionGroups = false;
  bool inviteMembers = false;
  bool organizeJobPhotos = false;
  bool approvePlanOutbound = false;
  bool sendControlledDocuments = false;

  // What a role has without a group: owners and admins every switch, members inviting and
  // approving plan e-mail, technicians none; any other role text is a member. The one source of
  // role defaults, also for a stored group's missing switches.
  static PermissionCapabilities defaultsForRole(const std::optional<std::string>& role);
  // `json` null means no stored object: the switches are then the base role's defaults, and so is
  // any switch whose key is absent. A switch of another type than boolean, or a non-object, throws
  // base::JsonTypeError.
  static PermissionCapabilities fromJson(const base::Json& json,
                                         const std::optional<std::string>& baseRole);
  // An object with the six keys.
  base::Json toJson() const;

  bool value(PermissionCapability capability) const;
  PermissionCapabilities copyWith(const PermissionCapabilityChanges& changes) const;
  // The same switch by its enum value, for views that list all six.
  PermissionCapabilities copyWith(PermissionCapability capability, bool on) const;

  bool operator==(const PermissionCapabilities&) const = default;
};

// What an edit of a group changes; a description of none keeps the old one.
struct PermissionGroupChanges {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::map<AppArea, AreaAccessLevel>> levels;
  std::optional<PermissionCapabilities> capabilities;
};

struct PermissionGroup {
  std::string id;  // empty until stored
  std::string organizationId;
  std::string name = "Group";
  std::optional<std::string> description;
  std::optional<std::string> baseRole;
  // A missing area is none; a group read from a row keeps only view and edit.
  std::map<AppArea, AreaAccessLevel> levels;
  PermissionCapabilities capabilities;
  bool isSystem = false;
  // The key of the template the group was made from ("field_technician"); it survives renaming,
  // so seeding matches templates by it. None for groups made by hand.
  std::optional<std::string> templateKey;

  AreaAccessLevel levelFor(AppArea area) const;
  // Id, organization, base role, system flag and template key stay.
  PermissionGroup copyWith(PermissionGroupChanges changes) const;

  // Throws base::JsonTypeError for a row whose values have the wrong types.
  static PermissionGroup fromRow(const base::Json& row);
  // The columns for an insert or update (no id); every area is written, none included.
  // "template_key" only for a group made from a template.
  base::Json toInsertRow() const;

  bool operator==(const PermissionGroup&) const = default;
};

}  // namespace app
