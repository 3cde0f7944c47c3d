/*
 * Defines the built-in permission groups as two fixed lists whose entries pair texts and
 * capability switches with a function that builds the area levels. Those functions start either
 * from a role's defaults or from a map with every area shut, and then apply grants on top. The
 * levels are built when levels() is called, directly or through toGroup, not when the lists are
 * created. The lists are made at first use and stay alive until exit, so pointers from byKey
 * remain valid, while all() hands out copies.
 */
#include "app/services/identity/permission_group_templates.h"

#include <initializer_list>

#include "app/services/identity/role_access_service.h"

namespace app {
namespace {

using A = AppArea;
using L = AreaAccessLevel;
using Levels = std::map<AppArea, AreaAccessLevel>;

// Every area gets an explicit none, so a builder starting here opens just what it grants, and an
// area added to allAppAreas() stays shut in it until someone grants it.
Levels baseNone() {
  Levels levels;
  for (AppArea area : allAppAreas()) levels[area] = L::none;
  return levels;
}

// Overwrites whatever level the area had, so it can lower as well as raise, and the last grant for
// an area wins. Areas not listed keep their level. Without a third argument the level is edit.
void grant(Levels& levels, std::initializer_list<AppArea> areas, L level = L::edit) {
  for (AppArea area : areas) levels[area] = level;
}

// The role builders are wrappers because buildLevels is a plain function pointer without
// arguments, so the role name has to be fixed inside a function. A change to a role's defaults
// therefore reaches the templates that use it.
Levels ownerLevels() {
  return RoleAccessService::defaultLevelsForRole("owner");
}

Levels adminLevels() {
  return RoleAccessService::defaultLevelsForRole("admin");
}

// Serves the office template unchanged and is the starting point for hrLevels.
Levels memberLevels() {
  return RoleAccessService::defaultLevelsForRole("member");
}

// Used as it stands by field_technician, and as the base of mobileMechanicLevels.
Levels technicianLevels() {
  return RoleAccessService::defaultLevelsForRole("technician");
}

// Built up from nothing instead of from the member role, so later additions to the member defaults
// don't reach planners. Parts, make, inventory and invoices can be looked at but not edited.
Levels jobPlannerLevels() {
  Levels m = baseNone();
  grant(m, {A::navToday, A::navDashboard, A::navJobs, A::navMessages, A::navClients, A::navSettings,
            A::dispatch, A::clientContact, A::notificationsPersonal, A::jobPhotos,
            A::financeEstimates, A::financePurchasing, A::timeAdjustments});
  grant(m, {A::navParts, A::navMake, A::inventoryOps, A::financeInvoices}, L::view);
  return m;
}

// The member defaults with the money areas shut; the finance tab itself stays open.
Levels hrLevels() {
  // Starts from the member defaults, so the grants below mostly take away. They must follow this
  // line, or the defaults would overwrite them.
  Levels m = memberLevels();
  // Some of these areas, such as financeQbo, are already shut for members; naming them keeps them
  // shut for HR if the member defaults are widened.
  grant(m,
        {A::financeInvoices, A::financeEstimates, A::financeQbo, A::financeExpenses,
         A::financeMileage, A::financePhoneTime, A::financeExport, A::financeStripe,
         A::financePurchasing, A::workflowSettings},
        L::none);
  grant(m, {A::navToday, A::navClients, A::navJobs, A::navSettings}, L::view);
  // The one area raised above the member defaults: members have none in teamAdmin, HR gets edit.
  grant(m, {A::teamAdmin});
  grant(m, {A::permissionGroups, A::clientContact, A::fieldDirections}, L::none);
  grant(m, {A::jobPhotos}, L::view);
  return m;
}

Levels hairSalonStylistLevels() {
  Levels m = baseNone();
  grant(m, {A::navToday, A::navClients, A::navSettings, A::clientContact, A::notificationsPersonal,
            A::timeAdjustments, A::jobPhotos});
  grant(m, {A::navJobs, A::navMessages}, L::view);
  // Already none from baseNone; the line states the exclusion outright and changes no level.
  grant(m, {A::fieldDirections}, L::none);
  return m;
}

Levels mobileMechanicLevels() {
  Levels m = technicianLevels();
  // Lowers a level: technicians have edit in dispatch, and this template ends with view.
  grant(m, {A::dispatch}, L::view);
  // Technicians already have edit here, so this fixes the level for the mobile mechanic should the
  // technician defaults change.
  grant(m, {A::cycleCount});
  return m;
}

Levels shopMechanicLevels() {
  Levels m = baseNone();
  grant(m, {A::navToday, A::navClients, A::navSettings, A::navParts, A::clientContact,
            A::inventoryOps, A::cycleCount, A::fieldMaintenance, A::timeAdjustments,
            A::notificationsPersonal, A::financeExpenses, A::jobPhotos});
  // Shop staff see jobs, messages and the dispatch plan without being able to change them, while
  // parts and inventory above are open for editing.
  grant(m, {A::navJobs, A::navMessages, A::dispatch}, L::view);
  grant(m, {A::fieldDirections}, L::none);
  return m;
}

Levels weekendMechanicLevels() {
  Levels m = baseNone();
  grant(m,
        {A::navToday, A::navJobs, A::navClients, A::navSettings, A::clientContact,
         A::fieldDirections, A::notificationsPersonal, A::jobPhotos},
        L::view);
  // The one area a weekend mechanic can edit; the eight granted above are view and the rest stay
  // none.
  grant(m, {A::timeAdjustments});
  return m;
}

Levels panelBuilderLevels() {
  Levels m = baseNone();
  grant(m, {A::navToday, A::navSettings, A::fieldMaintenance, A::timeAdjustments,
            A::notificationsPersonal, A::inventoryOps, A::cycleCount, A::jobPhotos});
  // Clients and clientContact appear in neither grant, so both stay at none from baseNone.
  grant(m, {A::navJobs, A::navMessages, A::fieldDirections}, L::view);
  return m;
}

constexpr PermissionCapabilities kAllCapabilities{
    .managePermissionGroups = true,
    .assignPermissionGroups = true,
    .inviteMembers = true,
    .organizeJobPhotos = true,
    .approvePlanOutbound = true,
    .sendControlledDocuments = true,
};
// Switches not named here keep their default, which is off. Designated initializers have to follow
// the order in which the struct declares its fields.
constexpr PermissionCapabilities kInviteAndApprove{.inviteMembers = true,
                                                   .approvePlanOutbound = true};
constexpr PermissionCapabilities kNoCapabilities{};

}  // namespace

// Fills gaps without touching what the builder set, because try_emplace does nothing for a key
// already there: an area at edit stays at edit, and an absent one becomes none. Callers can thus
// use at() for any area in allAppAreas().
std::map<AppArea, AreaAccessLevel> PermissionGroupTemplate::levels() const {
  Levels m = buildLevels();
  for (AppArea area : allAppAreas()) m.try_emplace(area, L::none);
  return m;
}

// The empty id marks a group not yet stored. The base role is "member" even for owner and admin,
// so their wide rights come from the levels and capabilities alone.
PermissionGroup PermissionGroupTemplate::toGroup(std::string organizationId) const {
  return {
      .id = "",
      .organizationId = std::move(organizationId),
      .name = name,
      .description = description,
      .baseRole = "member",
      .levels = levels(),
      .capabilities = capabilities,
      .isSystem = true,
      .templateKey = key,
  };
}

// Order matters: all() keeps it, and the tests address entries by position. The key is what stored
// groups are matched by, so changing one would make existing rows look unrelated to their
// template, whereas name and description can be reworded.
const std::vector<PermissionGroupTemplate>& PermissionGroupTemplates::core() {
  static const auto* list = new std::vector<PermissionGroupTemplate>{
      {"owner", "Owner", "Full access to all areas and settings.", ownerLevels, kAllCapabilities},
      {"admin", "Admin", "Full access; can manage permission groups and invites.", adminLevels,
       kAllCapabilities},
      {"office", "Office", "Office staff: jobs, clients, scheduling and most of finance.",
       memberLevels, kInviteAndApprove},
      {"job_planner", "Job Planner / Dispatcher",
       "Schedule and structure jobs, clients, and dispatch — including ECO / change-order "
       "workflows. Not a full org admin.",
       jobPlannerLevels, kInviteAndApprove},
      {"field_technician", "Field Technician",
       "Work assigned jobs (checklist, timer, photos). Jobs View only — cannot reschedule, "
       "cancel, or restructure task lists.",
       technicianLevels, kNoCapabilities},
      {"hr",
       "HR",
       "Assign team members to groups without access to financial data.",
       hrLevels,
       {.assignPermissionGroups = true, .inviteMembers = true}},
  };
  return *list;
}

// Each entry added here also reaches organizations that already have groups, since seeding looks
// for industry keys they lack. An entry added to core() reaches just those without any group.
const std::vector<PermissionGroupTemplate>& PermissionGroupTemplates::industry() {
  static const auto* list = new std::vector<PermissionGroupTemplate>{
      {"hair_salon_stylist", "Hair Salon Stylist",
       "Appointments on Today — call clients, no driving directions or finance.",
       hairSalonStylistLevels, kNoCapabilities},
      {"mobile_mechanic", "Mobile Mechanic",
       "On-the-road service — Today, clients, call, directions, expenses, time.",
       mobileMechanicLevels, kNoCapabilities},
      {"shop_mechanic", "Shop Mechanic",
       "In-shop work — jobs, parts, inventory; call clients; no field directions.",
       shopMechanicLevels, kNoCapabilities},
      {"weekend_mechanic", "Weekend / Part-time Mechanic",
       "Limited access — view Today and jobs, call and navigate to jobs only.",
       weekendMechanicLevels, kNoCapabilities},
      {"panel_builder", "Panel Builder",
       "Shop production — build info on Today; no client PII or finance.", panelBuilderLevels,
       kNoCapabilities},
  };
  return *list;
}

std::vector<PermissionGroupTemplate> PermissionGroupTemplates::all() {
  // Copies the core list; the shared static lists are not exposed to the caller's changes.
  std::vector<PermissionGroupTemplate> out = core();
  out.insert(out.end(), industry().begin(), industry().end());
  return out;
}

// Compares keys exactly, case included, and searches core first. The pointer leads into the static
// lists, not into a copy from all(), so it may be kept.
const PermissionGroupTemplate* PermissionGroupTemplates::byKey(std::string_view key) {
  for (const auto* list : {&core(), &industry()})
    for (const auto& t : *list)
      if (t.key == key) return &t;
  return nullptr;
}

}  // namespace app
