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

struct PermissionCapabilities {
  bool managePermissionGroups = false;
  bool assignPermissionGroups = false;
  bool inviteMembers = false;
  bool organizeJobPhotos = false;
  bool approvePlanOutbound = false;
  bool sendControlledDocuments = false;

  // `json` null means no stored object: the switches then follow `baseRole` alone. A switch of
  // another type than boolean, or a non-object, throws base::JsonTypeError.
  static PermissionCapabilities fromJson(const base::Json& json,
                                         const std::optional<std::string>& baseRole);
  // An object with the six keys.
  base::Json toJson() const;

  bool value(PermissionCapability capability) const;

  bool operator==(const PermissionCapabilities&) const = default;
};

struct PermissionGroup {
  std::string id;  // empty until stored
  std::string organizationId;
  std::string name = "Group";
  std::optional<std::string> description;
  std::optional<std::string> baseRole;
  // Only view and edit are kept; a missing area is none.
  std::map<AppArea, AreaAccessLevel> levels;
  PermissionCapabilities capabilities;
  bool isSystem = false;

  AreaAccessLevel levelFor(AppArea area) const;

  // Throws base::JsonTypeError for a row whose values have the wrong types.
  static PermissionGroup fromRow(const base::Json& row);
  // The columns for an insert or update (no id); every area is written, none included.
  base::Json toInsertRow() const;

  bool operator==(const PermissionGroup&) const = default;
};

}  // namespace app
