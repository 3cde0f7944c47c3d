/*
 * Checks the level and capability answers for every combination that matters: role alone, group
 * over role, neither, and the owner and admin exceptions. Fixture tests go through the
 * process-wide auth and group services, setting a role or group and then asking the access
 * service. The others call static functions or build an access subject by hand and touch no shared
 * state. The default tables are pinned by counts and by samples, so changing an area or a default
 * is expected to show up here.
 */
#include "app/services/identity/role_access_service.h"

#include <gtest/gtest.h>

#include <set>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"

namespace app {
namespace {

using L = AreaAccessLevel;

// Puts the process-wide holders in a known state and empties them again afterwards.
class RoleAccessTest : public ::testing::Test {
 protected:
  // The services outlive each test, so a role or group left behind would change the answers in the
  // next one.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
  }
  // An empty role still creates a context, just one without a role. Having no context at all is a
  // separate state, which tests set directly.
  static void signInAs(std::optional<std::string> role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }
  static void assignGroup(std::map<AppArea, AreaAccessLevel> levels) {
    PermissionGroup g{.id = "g1", .organizationId = "org-1", .levels = std::move(levels)};
    // Hands the group over twice, once in the list of groups and once as the current one. Its
    // capabilities are left at their defaults.
    PermissionGroupService::instance().setGroups({g}, g);
  }
  static const RoleAccessService& access() { return RoleAccessService::instance(); }
};

// Matching neither trims nor ignores case, and whatever does not match falls to the lowest level,
// so a damaged text can take access away but not grant it.
TEST(AreaAccessLevelTest, StoredTextsMatchExactly) {
  struct Case {
    std::optional<std::string_view> text;
    L want;
  } cases[] = {
      {"none", L::none},  {"view", L::view}, {"edit", L::edit},
      {"Edit", L::none},  {"VIEW", L::none}, {" edit", L::none},
      {"edit ", L::none}, {"", L::none},     {std::nullopt, L::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(areaAccessLevelFromString(c.text), c.want) << (c.text ? *c.text : "(none)");
  // Writing a level and reading it back must agree for all three.
  for (L level : {L::none, L::view, L::edit})
    EXPECT_EQ(areaAccessLevelFromString(areaAccessLevelValue(level)), level);
}

TEST(AppAreaTest, NamesRoundTripInDeclarationOrder) {
  const auto& areas = allAppAreas();
  EXPECT_EQ(appAreaName(areas.front()), "navToday");
  EXPECT_EQ(appAreaName(areas.back()), "jobPhotos");
  for (std::size_t i = 0; i < areas.size(); ++i) {
    // The enum value doubles as the position in the list. An area added to the enum at one place
    // and to the list at another breaks this.
    EXPECT_EQ(static_cast<std::size_t>(areas[i]), i);
    // Names are what stored rows use as keys, so each must lead back to its own area.
    EXPECT_EQ(appAreaFromName(appAreaName(areas[i])), areas[i]) << appAreaName(areas[i]);
    EXPECT_FALSE(appAreaLabel(areas[i]).empty());
  }
  EXPECT_EQ(appAreaLabel(AppArea::companyBranding), "Branding & parts markup");
  EXPECT_EQ(appAreaLabel(AppArea::jobPhotos), "Job photos (view / add)");
  // Area names are case-sensitive, like the level texts.
  EXPECT_EQ(appAreaFromName("NavToday"), std::nullopt);
  EXPECT_EQ(appAreaFromName("navSpaceship"), std::nullopt);
  EXPECT_EQ(appAreaFromName(""), std::nullopt);
}

// Owners get edit in every area, so 35 is also the number of areas. From that, a member's 25
// leaves 10 at none, and a technician's 14 plus 1 leaves 20. Adding an area changes the owner and
// admin rows in any case, and the others depending on its defaults.
TEST(RoleDefaultsTest, CountsPerRole) {
  struct Case {
    std::string role;
    std::size_t edit;
    std::size_t view;
  } cases[] = {
      {"owner", 35, 0},
      {"admin", 35, 0},
      {"member", 25, 0},
      {"technician", 14, 1},
      // Anything else is a member.
      {"Owner", 25, 0},
      {"dispatcher", 25, 0},
      {"", 25, 0},
  };
  for (const auto& c : cases) {
    auto levels = RoleAccessService::defaultLevelsForRole(c.role);
    std::size_t edit = 0, view = 0;
    for (const auto& [area, level] : levels) {
      // Absence from the map is how none is expressed; a stored none would be counted as view by
      // the next statement.
      EXPECT_NE(level, L::none) << c.role << ": none is left out of the map";
      (level == L::edit ? edit : view) += 1;
    }
    EXPECT_EQ(edit, c.edit) << c.role;
    EXPECT_EQ(view, c.view) << c.role;
  }
  auto tech = RoleAccessService::defaultLevelsForRole("technician");
  // This is the single view entry counted for technicians above.
  EXPECT_EQ(tech.at(AppArea::navJobs), L::view);
  EXPECT_EQ(tech.count(AppArea::navDashboard), 0u);
  // The caller owns its copy.
  tech[AppArea::navDashboard] = L::edit;
  EXPECT_EQ(RoleAccessService::defaultLevelsForRole("technician").count(AppArea::navDashboard), 0u);
}

TEST_F(RoleAccessTest, RoleDefaultsWithoutAGroup) {
  struct Case {
    std::optional<std::string> role;
    AppArea area;
    L want;
  } cases[] = {
      {"technician", AppArea::navJobs, L::view},     {"technician", AppArea::navDashboard, L::none},
      {"technician", AppArea::jobPhotos, L::edit},   {"member", AppArea::financeInvoices, L::edit},
      {"member", AppArea::teamAdmin, L::none},       {"member", AppArea::permissionGroups, L::none},
      {"owner", AppArea::permissionGroups, L::edit}, {"admin", AppArea::financeStripe, L::edit},
  };
  for (const auto& c : cases) {
    // No group is assigned anywhere in this test, so the role alone decides.
    signInAs(c.role);
    EXPECT_EQ(access().levelFor(c.area), c.want) << *c.role << " " << appAreaName(c.area);
  }
  signInAs("technician");
  // Jobs at view separates the two questions: can() accepts any level above none, while canEdit()
  // and the job structure check built on it require edit.
  EXPECT_TRUE(access().can(AppArea::navJobs));
  EXPECT_FALSE(access().canEdit(AppArea::navJobs));
  EXPECT_FALSE(access().canManageJobStructure());
  EXPECT_TRUE(access().canAddJobPhotos());
  signInAs("member");
  EXPECT_TRUE(access().canManageJobStructure());
}

TEST_F(RoleAccessTest, UnknownRolesAndCaseVariantsGetTheMemberDefaults) {
  std::optional<std::string> roles[] = {"Owner",      "ADMIN", "Technician",
                                        "dispatcher", "",      std::nullopt};
  for (const auto& role : roles) {
    signInAs(role);
    // Compares area by area with the member table, so a variant that matched in part, such as
    // "ADMIN" taken for an admin, would fail at the first area where the two differ.
    for (AppArea area : allAppAreas())
      EXPECT_EQ(access().levelFor(area), memberDefaultLevel(area))
          << (role ? *role : "(none)") << " " << appAreaName(area);
  }
  // The last round above had a context without a role; this removes the context itself. Both must
  // give the same defaults.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(access().canEdit(AppArea::financeInvoices)) << "no context: member defaults";
  EXPECT_FALSE(access().can(AppArea::teamAdmin));
}

TEST_F(RoleAccessTest, AGroupReplacesTheRoleDefaults) {
  signInAs("owner");
  // Even an owner is cut down to the two areas listed here, since levels have no exception for
  // owners.
  assignGroup({{AppArea::navJobs, L::edit}, {AppArea::navToday, L::view}});
  EXPECT_FALSE(access().can(AppArea::navFinance)) << "absent from the group";
  EXPECT_FALSE(access().can(AppArea::teamAdmin));
  EXPECT_EQ(access().levelFor(AppArea::navToday), L::view);
  EXPECT_TRUE(access().canManageJobStructure());

  // Only the role changes; the group assigned above stays in place. A technician has jobs at view
  // by default, so edit can come only from the group.
  signInAs("technician");
  EXPECT_EQ(access().levelFor(AppArea::navJobs), L::edit) << "the group, not the role";
  EXPECT_EQ(access().levelFor(AppArea::navClients), L::none);

  // An owner's group holding finance at none.
  signInAs("owner");
  // A none written into the group must act like an area missing from it, and not fall back to the
  // owner's edit.
  assignGroup({{AppArea::navFinance, L::none}, {AppArea::navToday, L::edit}});
  EXPECT_FALSE(access().can(AppArea::navFinance));

  // Removing the group brings the role back into play without signing in again.
  PermissionGroupService::instance().clear();
  EXPECT_TRUE(access().canEdit(AppArea::navFinance)) << "back to the owner's defaults";
}

TEST_F(RoleAccessTest, CapabilitiesFromTheGroupOrTheRole) {
  using C = PermissionCapability;
  // The array also serves as an iterator range in the cases below, where all + 6 marks its end. A
  // seventh capability needs that number changed as well.
  const C all[] = {C::managePermissionGroups, C::assignPermissionGroups,
                   C::inviteMembers,          C::organizeJobPhotos,
                   C::approvePlanOutbound,    C::sendControlledDocuments};
  struct Case {
    std::optional<std::string> role;
    std::set<C> want;
  } cases[] = {
      {"owner", {all, all + 6}},
      {"admin", {all, all + 6}},
      {"member", {C::inviteMembers, C::approvePlanOutbound}},
      {"technician", {}},
      {"Admin", {C::inviteMembers, C::approvePlanOutbound}},
      {std::nullopt, {C::inviteMembers, C::approvePlanOutbound}},
  };
  for (const auto& c : cases) {
    signInAs(c.role);
    // Checks each capability in both directions, so one granted too many fails just like one
    // missing.
    for (C cap : all)
      EXPECT_EQ(access().hasCapability(cap), c.want.count(cap) == 1)
          << (c.role ? *c.role : "(none)") << " capability " << static_cast<int>(cap);
  }

  signInAs("owner");
  // The group has one switch on. The owner's role would allow all six, so the five refusals prove
  // that the role is not consulted.
  PermissionGroup g{.id = "g1", .capabilities = {.inviteMembers = true}};
  PermissionGroupService::instance().setGroups({g}, g);
  for (C cap : all) EXPECT_EQ(access().hasCapability(cap), cap == C::inviteMembers);
}

// A stored group without capabilities and a user without a group get the same defaults for the
// same role, through the holders as well as through explicit inputs.
TEST_F(RoleAccessTest, RoleDefaultCapabilitiesAgreeForGroupsAndRoles) {
  using C = PermissionCapability;
  const C all[] = {C::managePermissionGroups, C::assignPermissionGroups,
                   C::inviteMembers,          C::organizeJobPhotos,
                   C::approvePlanOutbound,    C::sendControlledDocuments};
  std::optional<std::string> roles[] = {"owner",      "admin", "member",
                                        "technician", "Owner", std::nullopt};
  for (const auto& role : roles) {
    // Null capabilities make fromRow derive the switches from the base role. For the round without
    // a role, the base_role key is left out entirely.
    base::Json row = {{"id", "g"}, {"capabilities", nullptr}};
    if (role) row["base_role"] = *role;
    PermissionCapabilities stored = PermissionGroup::fromRow(row).capabilities;
    signInAs(role);
    for (C cap : all) {
      std::string what =
          role.value_or("(none)") + " capability " + std::to_string(static_cast<int>(cap));
      // First comparison: the stored group's defaults against the answer through the services,
      // which have no group set and so use the role.
      EXPECT_EQ(stored.value(cap), access().hasCapability(cap)) << what;
      // Second comparison: the same against a subject built by hand, which leaves the services
      // out.
      EXPECT_EQ(stored.value(cap), (AccessSubject{.role = role}.hasCapability(cap))) << what;
    }
  }
}

TEST(AccessSubjectTest, CapabilityChecks) {
  // View on inventoryOps and nothing else: enough to add QA photos, but not to view job photos.
  PermissionGroup qaInspector{.levels = {{AppArea::inventoryOps, L::view}}};
  // The counterpart: view on job photos allows looking at them, yet adding QA photos would take
  // edit there.
  PermissionGroup photoViewer{.levels = {{AppArea::jobPhotos, L::view}}};
  // No levels and all switches off, so whatever an owner or admin passes with this group comes
  // from the role.
  PermissionGroup bare{};
  // Estimates stand at view here, one level short of what the parts markup check requires, so that
  // column stays false.
  PermissionGroup marketing{
      .levels = {{AppArea::companyBranding, L::edit}, {AppArea::financeEstimates, L::view}},
      .capabilities = {.organizeJobPhotos = true, .approvePlanOutbound = true}};
  PermissionGroup brandingViewer{.levels = {{AppArea::companyBranding, L::view}}};
  struct Case {
    std::string what;
    AccessSubject who;
    // The order of the true and false values in the rows below. For an owner in the bare group,
    // branding, approve and organize pass through the role, while markup and both photo columns go
    // by the group's levels and fail.
    bool branding, markup, approve, organize, viewPhotos, qaPhotos;
  } cases[] = {
      {"owner", {.role = "owner"}, true, true, true, true, true, true},
      {"admin", {.role = "admin"}, true, true, true, true, true, true},
      {"member", {.role = "member"}, false, true, true, false, true, true},
      {"technician", {.role = "technician"}, false, false, false, false, true, true},
      {"no context", {}, false, true, true, false, true, true},
      {"member, QA group", {&qaInspector, "member"}, false, false, false, false, false, true},
      {"technician, photo viewer",
       {&photoViewer, "technician"},
       false,
       false,
       false,
       false,
       true,
       false},
      // Owners and admins keep what the organization's managers need, whatever their group.
      {"owner, bare group", {&bare, "owner"}, true, false, true, true, false, false},
      {"admin, bare group", {&bare, "admin"}, true, false, true, true, false, false},
      {"member, marketing group", {&marketing, "member"}, true, false, true, true, false, false},
      {"member, branding view",
       {&brandingViewer, "member"},
       false,
       false,
       false,
       false,
       false,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.who.canEditCompanyBranding(), c.branding) << c.what;
    EXPECT_EQ(c.who.canEditPartsMarkup(), c.markup) << c.what;
    EXPECT_EQ(c.who.canApprovePlanOutbound(), c.approve) << c.what;
    EXPECT_EQ(c.who.canOrganizeJobPhotos(), c.organize) << c.what;
    EXPECT_EQ(c.who.canViewJobPhotos(), c.viewPhotos) << c.what;
    EXPECT_EQ(c.who.canAddQaPhotos(), c.qaPhotos) << c.what;
  }
  // The owner passes the photo check through the role, not through the group's switch.
  AccessSubject owner{&bare, "owner"};
  // The general capability question has no exception for owners; only the named checks add it.
  EXPECT_FALSE(owner.hasCapability(PermissionCapability::organizeJobPhotos));
}

TEST_F(RoleAccessTest, ChecksFollowTheHolders) {
  signInAs("technician");
  // A technician's role allows neither check, so the later passes are due to the group.
  EXPECT_FALSE(access().canOrganizeJobPhotos());
  EXPECT_FALSE(access().canEditPartsMarkup());
  PermissionGroup g{.id = "g1",
                    .levels = {{AppArea::financeEstimates, L::edit}},
                    .capabilities = {.organizeJobPhotos = true}};
  // Nothing is refreshed after this call. The access service reads the holders at each question,
  // so the next answers already use the new group.
  PermissionGroupService::instance().setGroups({g}, g);
  EXPECT_TRUE(access().canOrganizeJobPhotos());
  EXPECT_TRUE(access().canEditPartsMarkup());
  // The organize switch does not bring the area level with it: this group has no jobPhotos entry,
  // so viewing is refused.
  EXPECT_FALSE(access().canViewJobPhotos());
  // The group stays assigned and has no branding level, so the pass below comes from the admin
  // role.
  signInAs("admin");
  EXPECT_TRUE(access().canEditCompanyBranding());
}

TEST_F(RoleAccessTest, HoldersNotifyAndAnswerAdminQuestions) {
  int authChanges = 0, groupChanges = 0;
  // The callbacks capture local counters by reference, which is why both listeners are removed
  // before the test ends; the teardown changes both services once more.
  auto a = AuthService::instance().addListener([&] { ++authChanges; });
  auto g = PermissionGroupService::instance().addListener([&] { ++groupChanges; });
  // Managing is open to owners and admins, being the owner to "owner" alone, and "Admin" with a
  // capital counts as neither.
  struct Case {
    std::optional<std::string> role;
    bool manage;
    bool owner;
  } cases[] = {
      {"owner", true, true},    {"admin", true, false},       {"Admin", false, false},
      {"member", false, false}, {std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    signInAs(c.role);
    EXPECT_EQ(AuthService::instance().canManageOrganization(), c.manage);
    EXPECT_EQ(AuthService::instance().isOwner(), c.owner);
  }
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(AuthService::instance().canManageOrganization());
  EXPECT_FALSE(AuthService::instance().isOwner());
  // Five cases and the reset to no context make six, one notification for each set, even where the
  // answers stay the same.
  EXPECT_EQ(authChanges, 6);

  // A group without any levels is still an assigned group, so this counts as the first change and
  // clearing it as the second.
  assignGroup({});
  PermissionGroupService::instance().clear();
  EXPECT_EQ(groupChanges, 2);
  EXPECT_FALSE(PermissionGroupService::instance().currentGroup());
  EXPECT_TRUE(PermissionGroupService::instance().groups().empty());
  AuthService::instance().removeListener(a);
  PermissionGroupService::instance().removeListener(g);
}

}  // namespace
}  // namespace app
