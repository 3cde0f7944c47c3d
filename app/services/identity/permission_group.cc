/*
 * Turns permission group rows of the backend into values the app can query and copy, and back into
 * rows. Reading is lenient about absent fields, which get defaults, and strict about types, which
 * throw. The switches of a group depend on its base role, and the level for job photos may depend
 * on the jobs area, so the order of steps in `fromRow` matters. Writing spells out every area and
 * switch, so a row written here needs none of those fallbacks when it is read again.
 */
#include "app/services/identity/permission_group.h"

#include "app/services/identity/organization_context.h"
#include "base/time.h"

namespace app {
namespace {

namespace json = base::json;

// These keys are the stored format, shared by `fromJson` and `toJson`. If one were renamed, groups
// already stored would count as lacking that switch and silently take the role's default.
constexpr const char* kManage = "manage_permission_groups";
constexpr const char* kAssign = "assign_permission_groups";
constexpr const char* kInvite = "invite_members";
constexpr const char* kOrganizePhotos = "organize_job_photos";
constexpr const char* kApproveOutbound = "approve_plan_outbound";
constexpr const char* kSendControlled = "send_controlled_documents";

// Absent and null read as false; another type than boolean throws.
bool flag(const base::Json& obj, const char* key) {
  return json::optional<bool>(obj, key).value_or(false);
}

// Ids arrive as text (uuid) or as numbers; either way they are kept as text.
std::string idText(const base::Json& row, const char* key) {
  // A missing or null id gives "". A string is taken as it is, because `dump` would put quotes
  // around it; the number 42 becomes "42".
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The result refers either to a static null or into `row`, so it must not be used after `row` is
// gone. Null and absent are treated alike, and any other non-object throws.
const base::Json& objectOrNull(const base::Json& row, const char* key) {
  static const base::Json kNull;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return kNull;
  if (!it->is_object())
    throw base::JsonTypeError("field \"" + std::string(key) + "\" is not an object");
  return *it;
}

// No text becomes an explicit null, so the key is still present in the row.
base::Json optionalText(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json(nullptr);
}

}  // namespace

PermissionCapabilities PermissionCapabilities::defaultsForRole(
    const std::optional<std::string>& role) {
  std::string_view r = accessRole(role);
  bool elevated = isOwnerOrAdminRole(r);
  // Members get just the two switches that name them below. A technician is neither elevated nor a
  // member here, so all six come out false.
  bool member = r == "member";
  return {
      .managePermissionGroups = elevated,
      .assignPermissionGroups = elevated,
      .inviteMembers = elevated || member,
      .organizeJobPhotos = elevated,
      .approvePlanOutbound = elevated || member,
      .sendControlledDocuments = elevated,
  };
}

PermissionCapabilities PermissionCapabilities::fromJson(
    const base::Json& obj, const std::optional<std::string>& baseRole) {
  // Worked out first because they serve both as the whole answer for a null object and as the
  // fallback for each absent key.
  PermissionCapabilities defaults = defaultsForRole(baseRole);
  if (obj.is_null()) return defaults;
  if (!obj.is_object()) throw base::JsonTypeError("capabilities are not an object");
  // A key that is present decides (null as false); an absent one falls back to the base role.
  auto orElse = [&](const char* key, bool fallback) {
    // Presence is tested apart from the value: for a member, {} leaves inviting on, while
    // {"invite_members": null} turns it off.
    return obj.contains(key) ? flag(obj, key) : fallback;
  };
  PermissionCapabilities c;
  // This switch has to be settled first, since two of the later ones read it from `c`. With base
  // role "member" and only "manage_permission_groups": true stored, photos and controlled
  // documents turn on too, while assigning groups stays off.
  c.managePermissionGroups = orElse(kManage, defaults.managePermissionGroups);
  c.assignPermissionGroups = orElse(kAssign, defaults.assignPermissionGroups);
  c.inviteMembers = orElse(kInvite, defaults.inviteMembers);
  // Whoever may define groups may also tidy photos and send controlled drawings.
  c.organizeJobPhotos =
      orElse(kOrganizePhotos, defaults.organizeJobPhotos || c.managePermissionGroups);
  // Managing groups does not imply this one; without a stored key the base role alone decides.
  c.approvePlanOutbound = orElse(kApproveOutbound, defaults.approvePlanOutbound);
  // The implied right is only a fallback: a stored false wins even for someone who manages groups.
  c.sendControlledDocuments =
      orElse(kSendControlled, defaults.sendControlledDocuments || c.managePermissionGroups);
  return c;
}

// With all six keys present, reading the object back uses no role default. Saving a group thus
// fixes its switches, and a later change to the defaults does not reach it.
base::Json PermissionCapabilities::toJson() const {
  return {
      {kManage, managePermissionGroups},
      {kAssign, assignPermissionGroups},
      {kInvite, inviteMembers},
      {kOrganizePhotos, organizeJobPhotos},
      {kApproveOutbound, approvePlanOutbound},
      {kSendControlled, sendControlledDocuments},
  };
}

bool PermissionCapabilities::value(PermissionCapability capability) const {
  // There is no default branch, so that compilers can warn when a new enumerator is not handled
  // here.
  switch (capability) {
    case PermissionCapability::managePermissionGroups:
      return managePermissionGroups;
    case PermissionCapability::assignPermissionGroups:
      return assignPermissionGroups;
    case PermissionCapability::inviteMembers:
      return inviteMembers;
    case PermissionCapability::organizeJobPhotos:
      return organizeJobPhotos;
    case PermissionCapability::approvePlanOutbound:
      return approvePlanOutbound;
    case PermissionCapability::sendControlledDocuments:
      return sendControlledDocuments;
  }
  // Reached only by a value outside the enumerators, which counts as switched off.
  return false;
}

PermissionCapabilities PermissionCapabilities::copyWith(
    const PermissionCapabilityChanges& changes) const {
  PermissionCapabilities c = *this;
  // `if (change)` asks whether a value was given, not whether it is true, so a given false does
  // switch the flag off.
  auto take = [](bool& flag, const std::optional<bool>& change) {
    if (change) flag = *change;
  };
  take(c.managePermissionGroups, changes.managePermissionGroups);
  take(c.assignPermissionGroups, changes.assignPermissionGroups);
  take(c.inviteMembers, changes.inviteMembers);
  take(c.organizeJobPhotos, changes.organizeJobPhotos);
  take(c.approvePlanOutbound, changes.approvePlanOutbound);
  take(c.sendControlledDocuments, changes.sendControlledDocuments);
  return c;
}

PermissionCapabilities PermissionCapabilities::copyWith(PermissionCapability capability,
                                                        bool on) const {
  // Fills in a single change and leaves the other five empty, so the general overload keeps them
  // as they are.
  PermissionCapabilityChanges changes;
  switch (capability) {
    case PermissionCapability::managePermissionGroups:
      changes.managePermissionGroups = on;
      break;
    case PermissionCapability::assignPermissionGroups:
      changes.assignPermissionGroups = on;
      break;
    case PermissionCapability::inviteMembers:
      changes.inviteMembers = on;
      break;
    case PermissionCapability::organizeJobPhotos:
      changes.organizeJobPhotos = on;
      break;
    case PermissionCapability::approvePlanOutbound:
      changes.approvePlanOutbound = on;
      break;
    case PermissionCapability::sendControlledDocuments:
      changes.sendControlledDocuments = on;
      break;
  }
  return copyWith(changes);
}

PermissionGroup PermissionGroup::copyWith(PermissionGroupChanges changes) const {
  PermissionGroup g = *this;
  if (changes.name) g.name = std::move(*changes.name);
  // Assigned only when given, so a copy cannot drop a description this way; an empty string does
  // replace it with empty text.
  if (changes.description) g.description = std::move(changes.description);
  // The map is replaced, not merged. Giving only teamAdmin as edit therefore sets every other area
  // to none.
  if (changes.levels) g.levels = std::move(*changes.levels);
  if (changes.capabilities) g.capabilities = *changes.capabilities;
  return g;
}

AreaAccessLevel PermissionGroup::levelFor(AppArea area) const {
  auto it = levels.find(area);
  return it == levels.end() ? AreaAccessLevel::none : it->second;
}

PermissionGroup PermissionGroup::fromRow(const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("permission group row is not an object");
  PermissionGroup g;
  // Stays null when the column is absent or null; the group then starts with no levels at all.
  const base::Json& stored = objectOrNull(row, "area_permissions");
  if (stored.is_object()) {
    // Goes by the app's own areas, so keys in the row that name no known area are ignored.
    for (AppArea area : allAppAreas()) {
      auto text = json::optional<std::string>(stored, appAreaName(area));
      AreaAccessLevel level = areaAccessLevelFromString(text);
      // None is left out of the map, so a stored "none" and an absent key give equal groups under
      // ==.
      if (level != AreaAccessLevel::none) g.levels[area] = level;
    }
  }
  // Groups stored before job photos had an area of their own follow the jobs area.
  if (!stored.is_object() || !stored.contains(appAreaName(AppArea::jobPhotos))) {
    // Needs the loop above to have read the jobs level. The test is for the key, not the level:
    // {"navJobs": "view"} gives job photos view, while {"navJobs": "edit", "jobPhotos": "none"}
    // keeps them at none.
    if (AreaAccessLevel jobs = g.levelFor(AppArea::navJobs); jobs != AreaAccessLevel::none)
      g.levels[AppArea::jobPhotos] = jobs;
  }
  g.id = idText(row, "id");
  g.organizationId = idText(row, "organization_id");
  g.name = json::optional<std::string>(row, "name").value_or("Group");
  g.description = json::optional<std::string>(row, "description");
  // Must be read before the capabilities, which take their fallbacks from it.
  g.baseRole = json::optional<std::string>(row, "base_role");
  g.capabilities = PermissionCapabilities::fromJson(objectOrNull(row, "capabilities"), g.baseRole);
  g.isSystem = json::optional<bool>(row, "is_system").value_or(false);
  g.templateKey = json::optional<std::string>(row, "template_key");
  return g;
}

base::Json PermissionGroup::toInsertRow() const {
  // Areas missing from the map are written as none. This matters for job photos: were the key left
  // out, reading the row again would give them the level of the jobs area.
  base::Json areas = base::Json::object();
  for (AppArea area : allAppAreas())
    areas[std::string(appAreaName(area))] = std::string(areaAccessLevelValue(levelFor(area)));
  // The id is not among the columns, so an update has to select its row by `id` separately.
  base::Json out = {
      {"organization_id", organizationId},
      {"name", name},
      {"description", optionalText(description)},
      {"base_role", optionalText(baseRole)},
      {"area_permissions", std::move(areas)},
      {"capabilities", capabilities.toJson()},
      {"is_system", isSystem},
      // UTC with its zone, so the server does not read it in its own time zone.
      {"updated_at", base::DateTime::nowUtc().toIso8601String()},
  };
  // Left out rather than sent as null, so a row without a template key says nothing about that
  // column.
  if (templateKey) out["template_key"] = *templateKey;
  return out;
}

}  // namespace app
