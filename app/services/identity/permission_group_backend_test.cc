// Listing, creating and saving permission groups against the local backend: the seeded templates,
// the defaults of a new group, a save that changes the user's own rights at once, and the refusals
// of the service and of the backend for those who may not change groups.
#include "app/services/identity/permission_group_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_templates.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using L = AreaAccessLevel;

template <typename T>
std::string failure(const base::Future<T>& future) {
  try {
    wait(future);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class PermissionGroupBackendTest : public testing::OwnerBackendTest {
 protected:
  PermissionGroupBackendTest()
      : OwnerBackendTest({.tag = "groups-owner", .organization = "Groups", .currentUser = false}) {}
  void TearDown() override {
    OwnerBackendTest::TearDown();
    service().clear();
  }

  // Signs a new member in on the client, in the group given (none: no group).
  void signInMember(const std::optional<std::string>& groupId = std::nullopt) {
    const std::string email = supabase::testing::uniqueEmail("groups-member");
    ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, kPassword)).session);
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "select $1::uuid, id, 'member' from auth.users where email = $2",
        {org_, email});
    if (groupId)
      sql("update public.organization_members set permission_group_id = $1::uuid "
          "where user_id = (select id from auth.users where email = $2)",
          {*groupId, email});
    actAs("member");
  }
  Json storedRow(const std::string& id) {
    return sql("select name, description, capabilities ->> 'manage_permission_groups' as manage, "
               "area_permissions ->> 'teamAdmin' as team_admin, "
               "area_permissions ->> 'navJobs' as jobs "
               "from public.permission_groups where id = $1",
               {id})
        .at(0);
  }

  static PermissionGroupService& service() { return PermissionGroupService::instance(); }
};

TEST_F(PermissionGroupBackendTest, ListingSeedsTheTemplatesAndGivesThemByName) {
  const auto groups = wait(service().listGroups());
  std::vector<std::string> names, want;
  for (const auto& g : groups) {
    names.push_back(g.name);
    EXPECT_TRUE(g.isSystem) << g.name;
    EXPECT_EQ(g.baseRole, "member") << g.name;
  }
  for (const auto& t : PermissionGroupTemplates::all()) want.push_back(t.name);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
  // Listing leaves the user's own group and list alone.
  EXPECT_TRUE(service().groups().empty());

  // Again: nothing more is added.
  EXPECT_EQ(wait(service().listGroups()).size(), want.size());
}

TEST_F(PermissionGroupBackendTest, ANewGroupGetsTheMemberDefaultsAndSavesKeepTheDescription) {
  bool notified = false;
  auto listener = service().addListener([&] { notified = true; });
  const auto created =
      wait(service().createGroup(std::nullopt, std::nullopt, "Loads trucks", "Yard crew"));
  service().removeListener(listener);
  ASSERT_TRUE(created);
  EXPECT_TRUE(notified);
  EXPECT_FALSE(created->id.empty());
  EXPECT_EQ(created->organizationId, org_);
  EXPECT_EQ(created->baseRole, "member");
  EXPECT_FALSE(created->isSystem);
  EXPECT_EQ(created->capabilities, PermissionCapabilities{});
  const auto member = RoleAccessService::defaultLevelsForRole("member");
  for (AppArea area : allAppAreas()) {
    auto it = member.find(area);
    EXPECT_EQ(created->levelFor(area), it == member.end() ? L::none : it->second)
        << appAreaName(area);
  }
  ASSERT_FALSE(service().groups().empty());
  EXPECT_EQ(service().groups().back().id, created->id);
  EXPECT_EQ(storedRow(created->id).at("manage"), "false");

  // Saved with a description of none: the stored one stays. The user's own group changes their
  // rights at once.
  service().setGroups({*created}, *created);
  ASSERT_FALSE(RoleAccessService::instance().can(AppArea::teamAdmin));
  const auto renamed = created->copyWith(
      {.name = "Yard",
       .levels = std::map<AppArea, AreaAccessLevel>{{AppArea::teamAdmin, L::edit}}});
  wait(service().updateGroup(renamed));
  const Json row = storedRow(created->id);
  EXPECT_EQ(row.at("name"), "Yard");
  EXPECT_EQ(row.at("description"), "Loads trucks");
  EXPECT_EQ(row.at("team_admin"), "edit");
  EXPECT_EQ(row.at("jobs"), "none");
  EXPECT_EQ(service().groups().at(0).name, "Yard");
  EXPECT_TRUE(RoleAccessService::instance().canEdit(AppArea::teamAdmin));
  EXPECT_FALSE(RoleAccessService::instance().can(AppArea::navJobs));
}

TEST_F(PermissionGroupBackendTest, RefusalsOfTheServiceAndTheBackend) {
  const auto own = *wait(service().createGroup(std::nullopt, std::nullopt, std::nullopt, "Crew"));
  struct Case {
    const char* what;
    std::string got, want;
  } ownerCases[] = {
      {"blank new name",
       failure(service().createGroup(std::nullopt, std::nullopt, std::nullopt, "  ")),
       PermissionGroupService::kNameRequired},
      {"emptied name", failure(service().updateGroup(own.copyWith({.name = ""}))),
       PermissionGroupService::kNameRequired},
      {"group that is not there",
       failure(service().updateGroup(
           PermissionGroup{.id = "00000000-0000-4000-8000-000000000000", .name = "Gone"})),
       PermissionGroupService::kNotSaved},
  };
  for (const auto& c : ownerCases) EXPECT_EQ(c.got, c.want) << c.what;
  // Past the app's check, the backend refuses a blank name too.
  EXPECT_NE(failure(SupaLoom::client()
                        ->from("permission_groups")
                        .insert({{"organization_id", org_}, {"name", " "}})
                        .execute()),
            "");

  // A member without a group: the service's sentence, and the backend writes nothing.
  signInMember();
  EXPECT_EQ(failure(service().createGroup(std::nullopt, std::nullopt, std::nullopt, "Mine")),
            PermissionGroupService::kNotAllowed);
  EXPECT_EQ(failure(service().updateGroup(own.copyWith({.name = "Mine"}))),
            PermissionGroupService::kNotAllowed);
  EXPECT_NE(failure(SupaLoom::client()
                        ->from("permission_groups")
                        .insert({{"organization_id", org_}, {"name", "Mine"}})
                        .execute()),
            "");
  auto patch = SupaLoom::client()->from("permission_groups");
  patch.update({{"name", "Mine"}}).eq("id", own.id).select("id");
  EXPECT_TRUE(wait(patch.execute()).empty());
  EXPECT_EQ(storedRow(own.id).at("name"), "Crew");

  // Members still read the groups, and their listing seeds nothing even when templates are
  // missing (such writes would be refused).
  sql("delete from public.permission_groups where organization_id = $1::uuid and "
      "template_key = 'panel_builder'",
      {org_});
  const auto listed = wait(service().listGroups());
  EXPECT_TRUE(std::none_of(listed.begin(), listed.end(),
                           [](const auto& g) { return g.templateKey == "panel_builder"; }));
  EXPECT_TRUE(
      std::any_of(listed.begin(), listed.end(), [&](const auto& g) { return g.id == own.id; }));

  // Without an organization: nothing, and no error.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().listGroups()).empty());
  EXPECT_EQ(wait(service().createGroup(std::nullopt, std::nullopt, std::nullopt, "Mine")),
            std::nullopt);
}

TEST_F(PermissionGroupBackendTest, AMemberWhoseGroupManagesGroupsMayWriteThem) {
  const auto managers = *wait(
      service().createGroup(std::nullopt, PermissionCapabilities{.managePermissionGroups = true},
                            std::nullopt, "Group managers"));
  signInMember(managers.id);
  service().setGroups({managers}, managers);
  const auto made =
      wait(service().createGroup(std::nullopt, std::nullopt, std::nullopt, "Made by a member"));
  ASSERT_TRUE(made);
  wait(service().updateGroup(made->copyWith({.description = "Checked"})));
  EXPECT_EQ(storedRow(made->id).at("description"), "Checked");
}

// The backend's answer to "which level has this user in this area", which its procedures and
// functions check, is the app's, which decides what it shows, for every area.
TEST_F(PermissionGroupBackendTest, TheBackendGivesEveryAreaTheLevelTheAppGives) {
  signUp("groups-levels");
  const std::string memberId = SupaLoom::client()->auth().currentUser()->id;
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1::uuid, $2::uuid, 'member')",
      {org_, memberId});
  Json areaNames = Json::array();
  for (AppArea area : allAppAreas()) areaNames.push_back(std::string(appAreaName(area)));
  const struct {
    const char* role;
    const char* areas;  // the group's, as stored; nullptr: no group
  } cases[] = {
      {"owner", nullptr},
      {"admin", R"({"navJobs": "edit"})"},
      {"member", nullptr},
      {"dispatcher", nullptr},
      {"technician", nullptr},
      // Stored before job photos had a key: they follow the jobs area.
      {"member", R"({"navJobs": "view", "financeInvoices": "edit", "smsSettings": "view"})"},
      {"technician", R"({"navJobs": "edit", "jobPhotos": "none", "financeInvoices": "view"})"},
      {"member", R"({"dispatch": "edit", "teamAdmin": "Edit"})"},
      {"owner", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " / " + (c.areas ? c.areas : "no group"));
    const std::string group =
        supabase::testing::regroupMember(*env_, org_, memberId, c.role, c.areas);
    const Json backend = Json::parse(value(
        "select json_object_agg(a, public.area_access_level($2::uuid, a))::text from (select "
        "set_config('request.jwt.claim.sub', $1, true)) as caller, "
        "jsonb_array_elements_text($3::jsonb) as a",
        {memberId, org_, areaNames.dump()}));
    std::optional<PermissionGroup> app;
    if (c.areas)
      app = PermissionGroup::fromRow({{"id", group}, {"area_permissions", Json::parse(c.areas)}});
    const AccessSubject subject{.group = app ? &*app : nullptr, .role = c.role};
    for (AppArea area : allAppAreas())
      EXPECT_EQ(backend.value(std::string(appAreaName(area)), ""),
                areaAccessLevelValue(subject.levelFor(area)))
          << appAreaName(area);
  }
  // Someone of another organization has nothing here.
  EXPECT_EQ(value("select public.area_access_level($2::uuid, 'navToday') from (select "
                  "set_config('request.jwt.claim.sub', $1, true)) as caller",
                  {memberId, value("insert into public.organizations (name) values "
                                   "('Elsewhere') returning id::text")}),
            "none");
}

}  // namespace
}  // namespace app
