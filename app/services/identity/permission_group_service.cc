/*
 * Keeps the current organization's permission groups and the signed-in user's own group in memory,
 * and reads and writes them through the backend table permission_groups. Loading finds the user's
 * group id in organization_members, reads the groups, lets users with write rights add missing
 * templates, reads again and then publishes both values through setGroups. createGroup and
 * updateGroup pass checkWrite, write the row first and change the in-memory state after the
 * backend has answered. Seeding runs from templateSeeds through the two ensure methods into
 * insertSeeds. State held across a co_await can go stale, so loading copies the user and
 * organization ids beforehand and compares them afterwards.
 */
#include "app/services/identity/permission_group_service.h"

#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_templates.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"

namespace app {

namespace {

// Gives back a copy, so the result outlives a later replacement of the list. An id that matches no
// group ends like a missing id: no group.
std::optional<PermissionGroup> groupWithId(const std::vector<PermissionGroup>& groups,
                                           const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const auto& g : groups)
    if (g.id == *id) return g;
  return std::nullopt;
}

}  // namespace

// Flattens both template lists into seeds. The industry flag is set here by list, and
// ensureIndustryTemplates selects by it; t.levels() supplies a map with every area filled in.
static std::vector<PermissionGroupSeed> templateSeeds() {
  std::vector<PermissionGroupSeed> out;
  auto add = [&](const std::vector<PermissionGroupTemplate>& list, bool industry) {
    for (const auto& t : list)
      out.push_back({t.key, t.name, t.description, t.levels(), t.capabilities, industry});
  };
  add(PermissionGroupTemplates::core(), false);
  add(PermissionGroupTemplates::industry(), true);
  return out;
}

PermissionGroupService& PermissionGroupService::instance() {
  // Kept until exit; never destroyed, so late readers at shutdown stay safe.
  static PermissionGroupService* service = [] {
    auto* s = new PermissionGroupService();
    // Set inside the static's initializer, which runs once even when first calls race, so no
    // caller gets the service before its seeds are in place.
    s->setSeeds(templateSeeds);
    return s;
  }();
  return *service;
}

// Both members are replaced before listeners run, so a listener never sees the new list beside the
// old current group.
void PermissionGroupService::setGroups(std::vector<PermissionGroup> groups,
                                       std::optional<PermissionGroup> currentGroup) {
  groups_ = std::move(groups);
  currentGroup_ = std::move(currentGroup);
  notifyListeners();
}

void PermissionGroupService::clear() {
  setGroups({}, std::nullopt);
}

// The id is taken by value because the coroutine's own copy must last across the wait. Callers
// that leave out the second argument get names in descending order, the default in the
// declaration.
base::Future<std::vector<PermissionGroup>> PermissionGroupService::readGroups(
    std::string organizationId, bool ascending) {
  auto query = SupaLoom::client()->from("permission_groups");
  query.select("*").eq("organization_id", organizationId).order("name", ascending);
  base::Json rows = co_await query.list();
  std::vector<PermissionGroup> groups;
  for (const auto& row : rows) groups.push_back(PermissionGroup::fromRow(row));
  co_return groups;
}

bool PermissionGroupService::canChangeGroups() {
  return AuthService::instance().canManageOrganization() ||
         RoleAccessService::instance().hasCapability(PermissionCapability::managePermissionGroups);
}

// Rights are tested first, so a user without them gets kNotAllowed even for a blank name. Trimming
// serves the test alone: a name of three spaces is refused, while " Night crew " passes and is
// handed on with its spaces.
void PermissionGroupService::checkWrite(const std::string& name) {
  if (!canChangeGroups()) throw std::runtime_error(kNotAllowed);
  if (trimmedText(name).empty()) throw std::runtime_error(kNameRequired);
}

base::Future<std::vector<PermissionGroup>> PermissionGroupService::listGroups() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return std::vector<PermissionGroup>{};
  // Copied before the first wait, since the context may be replaced while this coroutine is
  // suspended; seeding and reading must use the same organization.
  const std::string org = context->organizationId;
  // Anyone else's seeding would be refused, and the refusal would hide the list from them.
  if (canChangeGroups() && seeds_) {
    // This order matters. With the built-in seeds, an empty organization gets all eleven templates
    // here, and the next call finds the five industry keys present and adds nothing. The other way
    // round, the industry rows would make the organization look populated and the six core groups
    // would be skipped.
    co_await ensureDefaultGroups(org);
    co_await ensureIndustryTemplates(org);
  }
  co_return co_await readGroups(org, /*ascending=*/true);
}

base::Future<std::optional<PermissionGroup>> PermissionGroupService::createGroup(
    std::optional<Levels> levels, std::optional<PermissionCapabilities> capabilities,
    std::optional<std::string> description, std::string name) {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return std::nullopt;
  // Comes after the organization test, so without an organization the caller gets an empty result,
  // not an exception.
  checkWrite(name);
  PermissionGroup group{
      .organizationId = context->organizationId,
      .name = std::move(name),
      .description = std::move(description),
      .baseRole = "member",
      .levels = levels ? std::move(*levels) : RoleAccessService::defaultLevelsForRole("member"),
      .capabilities = capabilities.value_or(PermissionCapabilities{}),
  };
  auto query = SupaLoom::client()->from("permission_groups");
  query.insert(group.toInsertRow()).select("*");
  // Built from the row the backend returns, not from the local group, which was given no id;
  // updateGroup later needs that id to find the row.
  PermissionGroup created = PermissionGroup::fromRow(co_await query.single());
  // The list is copied after the wait, so a list put in place by a load in the meantime is the one
  // extended.
  std::vector<PermissionGroup> groups = groups_;
  groups.push_back(created);
  groups_ = std::move(groups);
  notifyListeners();
  co_return created;
}

base::Future<void> PermissionGroupService::updateGroup(PermissionGroup group) {
  checkWrite(group.name);
  auto query = SupaLoom::client()->from("permission_groups");
  // Selecting the id makes the backend return the rows it changed; the test below needs to know
  // merely whether there were any.
  query.update(group.toInsertRow()).eq("id", group.id).select("id");
  // Row security turns a refused update into one that matches nothing.
  if ((co_await query.execute()).empty()) throw std::runtime_error(kNotSaved);
  // A group missing from this list, for instance one obtained from listGroups, is still saved; the
  // list then stays as it is, and listeners are notified all the same.
  for (auto& g : groups_)
    if (g.id == group.id) {
      g = group;
      break;
    }
  // currentGroup_ is a separate copy, not a reference into groups_, so it has to be replaced as
  // well.
  if (currentGroup_ && currentGroup_->id == group.id) currentGroup_ = group;
  notifyListeners();
}

base::Future<void> PermissionGroupService::loadForCurrentUser() {
  const auto& auth = AuthService::instance();
  if (!auth.organizationContext() || !auth.currentUser()) {
    clear();
    co_return;
  }
  const OrganizationContext context = *auth.organizationContext();
  // The two ids this load is for, kept to be compared with the live ones after the waits.
  const std::string org = context.organizationId, userId = auth.currentUser()->id;
  try {
    auto memberQuery = SupaLoom::client()->from("organization_members");
    memberQuery.select("permission_group_id")
        .eq("organization_id", org)
        .eq("user_id", userId)
        .limit(1);
    auto member = co_await memberQuery.maybeSingle();
    std::optional<std::string> groupId;
    // No membership row, a null and a value that isn't a string all leave groupId empty: the
    // groups still load, with no current one.
    if (member && (*member)["permission_group_id"].is_string())
      groupId = (*member)["permission_group_id"].get<std::string>();

    auto groups = co_await readGroups(org);
    // The right to seed is judged by the group just read, because currentGroup_ may still hold the
    // result of an earlier load.
    auto current = groupWithId(groups, groupId);
    // Only those the backend lets write groups try: for anyone else the inserts are refused, and
    // that refusal must not keep their own group from loading.
    const bool mayWrite =
        context.isAdmin() || (current && current->capabilities.managePermissionGroups);
    if (mayWrite && seeds_) {
      try {
        co_await ensureDefaultGroups(org);
        co_await ensureIndustryTemplates(org);
      } catch (const std::exception& e) {
        base::debugConsole(std::string("PermissionGroupService.seed error: ") + e.what());
      }
      // Read again even when this load added nothing: another one may just have.
      groups = co_await readGroups(org);
      // Looked up anew because current is a copy taken from the first read.
      current = groupWithId(groups, groupId);
    }
    // The user or organization changed while this ran: its answer is for someone else.
    if (!auth.currentUser() || auth.currentUser()->id != userId || !auth.organizationContext() ||
        auth.organizationContext()->organizationId != org)
      co_return;
    // No wait lies between the check above and this call, so the answer published belongs to the
    // user and organization just compared.
    setGroups(std::move(groups), std::move(current));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("PermissionGroupService.loadForCurrentUser error: ") + e.what());
  }
}

// One row is enough to tell that the organization has groups, hence the limit. Hand-made groups
// count too, so an organization with a single group of its own gets no core templates from here.
base::Future<void> PermissionGroupService::ensureDefaultGroups(std::string organizationId) {
  auto query = SupaLoom::client()->from("permission_groups");
  query.select("id").eq("organization_id", organizationId).limit(1);
  if (!(co_await query.list()).empty()) co_return;
  co_await insertSeeds(organizationId, seeds_ ? seeds_() : std::vector<PermissionGroupSeed>{});
}

// Compares template keys, skipping rows without one, such as hand-made groups. If the keys present
// are owner and shop_mechanic, the other four built-in industry templates are inserted; absent
// core templates are left out.
base::Future<int> PermissionGroupService::ensureIndustryTemplates(std::string organizationId) {
  auto query = SupaLoom::client()->from("permission_groups");
  query.select("template_key").eq("organization_id", organizationId);
  std::set<std::string> present;
  for (const auto& row : (co_await query.list()).toJson())
    if (row["template_key"].is_string()) present.insert(row["template_key"].get<std::string>());
  std::vector<PermissionGroupSeed> missing;
  if (seeds_)
    for (auto& seed : seeds_())
      if (seed.industry && !present.count(seed.templateKey)) missing.push_back(std::move(seed));
  co_return co_await insertSeeds(organizationId, std::move(missing));
}

base::Future<int> PermissionGroupService::insertSeeds(std::string organizationId,
                                                      std::vector<PermissionGroupSeed> seeds) {
  // The usual case once an organization has its templates; it saves a write request with no rows.
  if (seeds.empty()) co_return 0;
  base::Json rows = base::Json::array();
  for (auto& seed : seeds) {
    PermissionGroup group;
    group.organizationId = organizationId;
    group.name = seed.name;
    group.description = seed.description;
    group.baseRole = "member";
    group.levels = std::move(seed.levels);
    group.capabilities = seed.capabilities;
    group.isSystem = true;
    base::Json row = group.toInsertRow();
    // The key is written into the row directly, since the group built above is not given one.
    // Later seeding recognises the row by it.
    row["template_key"] = seed.templateKey;
    rows.push_back(std::move(row));
  }
  auto query = SupaLoom::client()->from("permission_groups");
  // A row whose organization and template key already exist is skipped, not overwritten, which
  // protects edits made to a seeded group. Skipped rows are not returned either: five seeds with
  // two already stored give 3.
  query.upsert(std::move(rows), "organization_id,template_key", /*ignoreDuplicates=*/true)
      .select("id");
  co_return static_cast<int>((co_await query.execute()).size());
}

}  // namespace app
