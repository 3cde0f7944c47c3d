// The organization context, permission groups and technician roster against the local backend,
// signed in as real users.
#include <gtest/gtest.h>

#include <set>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/testing/app_backend_test.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class IdentityBackendTest : public testing::AppBackendTest {
 protected:
  IdentityBackendTest() : AppBackendTest({.auth = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    AppBackendTest::TearDown();
    PermissionGroupService::instance().setSeeds(nullptr);
    base::setDebugConsoleSink(nullptr);
  }

  static AuthService& auth() { return AuthService::instance(); }

  // A new account, signed in on the client (not yet taken by the auth service).
  supabase::User signUp(const std::string& tag, Json metadata = Json::object()) {
    auto r = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail(tag),
                                                    "a long enough password 1", metadata));
    EXPECT_TRUE(r.session);
    return r.session->user;
  }
  // An organization with its owner's membership; members are added by role.
  std::string organization(const std::string& name, const std::string& ownerId) {
    return sql("insert into public.organizations (name, created_by) values ($1, $2) returning id",
               {name, ownerId})[0]["id"];
  }
  void addMember(const std::string& org, const std::string& userId, const std::string& role,
                 const std::string& createdAt = "now()") {
    sql("insert into public.organization_members (organization_id, user_id, role, created_at) "
        "values ($1, $2, $3, " +
            createdAt + ")",
        {org, userId, role});
  }
  std::string otherUser() {
    return sql("insert into auth.users (email) values ($1) returning id",
               {supabase::testing::uniqueEmail("other")})[0]["id"];
  }
  long linesStartingWith(const std::string& prefix) {
    return std::count_if(console_.begin(), console_.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  std::optional<std::string> appStateOrganization() {
    return WxAppState::instance().organizationId;
  }

  std::vector<std::string> console_;
};

TEST_F(IdentityBackendTest, TheNewestMembershipDecidesTheContext) {
  auto user = signUp("member");
  std::string personal = organization("Personal", user.id);
  std::string team = organization("Team", otherUser());
  // The invitation was accepted after the personal organization was made.
  addMember(team, user.id, "technician", "now() + interval '1 minute'");

  wait(auth().waitUntilPostLoginReady());
  ASSERT_TRUE(auth().organizationContext());
  EXPECT_EQ(*auth().organizationContext(), (OrganizationContext{team, "Team", "technician"}));
  EXPECT_EQ(appStateOrganization(), team);
  EXPECT_FALSE(auth().canManageOrganization());
  EXPECT_EQ(sql("select count(*)::int as n from public.organization_members where user_id = $1",
                {user.id})[0]["n"],
            "2");
}

TEST_F(IdentityBackendTest, AProfileWithoutMembershipMakesTheUserOwner) {
  auto user = signUp("profile");
  std::string org = organization("Profile Org", user.id);
  sql("delete from public.organization_members where organization_id = $1", {org});
  sql("insert into public.user_profiles (id, organization_id) values ($1, $2)", {user.id, org});

  wait(auth().waitUntilPostLoginReady());
  ASSERT_TRUE(auth().organizationContext());
  EXPECT_EQ(*auth().organizationContext(), (OrganizationContext{org, "Profile Org", "owner"}));
  EXPECT_TRUE(auth().isOwner());
}

TEST_F(IdentityBackendTest, AUserWithoutOrganizationGetsOnePersonalOrganization) {
  auto user = signUp("nobody");
  wait(auth().waitUntilPostLoginReady());
  ASSERT_TRUE(auth().organizationContext());
  EXPECT_EQ(auth().organizationContext()->role, "owner");
  const std::string org = auth().organizationContext()->organizationId;
  EXPECT_EQ(appStateOrganization(), org);
  // A new organization has not finished its setup.
  EXPECT_EQ(auth().postLoginRoute(), "/onboarding");

  sql("update public.organizations set onboarding_completed_at = now() where id = $1", {org});
  wait(auth().waitUntilPostLoginReady());
  EXPECT_EQ(auth().organizationContext()->organizationId, org);
  EXPECT_EQ(auth().postLoginRoute(), "/");
  auto memberships =
      sql("select organization_id::text as org from public.organization_members where user_id = $1",
          {user.id});
  ASSERT_EQ(memberships.size(), 1u);
  EXPECT_EQ(memberships[0]["org"], org);
}

TEST_F(IdentityBackendTest, ALoadThatFindsNothingClearsTheOldOrganization) {
  auto user = signUp("stale");
  auth().setCurrentUser(user);
  auth().setOrganizationContext(
      OrganizationContext{"11111111-1111-4111-8111-111111111111", "Old", "owner"});
  WxAppState::instance().update(
      [](WxAppState& s) { s.organizationId = "11111111-1111-4111-8111-111111111111"; });

  EXPECT_FALSE(wait(auth()._loadOrganizationContext(user.id)));
  EXPECT_FALSE(auth().organizationContext());
  EXPECT_FALSE(appStateOrganization());
  EXPECT_EQ(auth().postLoginRoute(), "/");
}

TEST_F(IdentityBackendTest, CallersForOneUserShareALoadAndAnotherUserGetsItsOwn) {
  auto first = signUp("first");
  organization("First", first.id);
  auth().setCurrentUser(first);
  auto a = auth()._loadOrganizationContext(first.id);
  auto b = auth()._loadOrganizationContext(first.id);
  EXPECT_EQ(wait(a), wait(b));
  ASSERT_TRUE(wait(a));
  EXPECT_EQ(wait(a)->organizationName, "First");
  EXPECT_EQ(linesStartingWith("AuthService: loading organization_members"), 1);

  // The client is now the second user; a load for them must not be answered by one still
  // running for the first.
  auto second = signUp("second");
  std::string secondOrg = organization("Second", second.id);
  auto stale = auth()._loadOrganizationContext(first.id);
  auth().setCurrentUser(second);
  auto fresh = auth()._loadOrganizationContext(second.id);
  ASSERT_TRUE(wait(fresh));
  EXPECT_EQ(wait(fresh)->organizationId, secondOrg);
  wait(stale);
  EXPECT_EQ(auth().organizationContext()->organizationId, secondOrg);
  EXPECT_EQ(appStateOrganization(), secondOrg);
}

TEST_F(IdentityBackendTest, SigningOutDuringALoadLeavesNoContext) {
  auto user = signUp("leaving");
  organization("Leaving", user.id);
  auto load = auth().waitUntilPostLoginReady();
  wait(auth().signOut());
  wait(load);
  wait(auth().backgroundWork());
  EXPECT_FALSE(auth().currentUser());
  EXPECT_FALSE(auth().organizationContext());
  EXPECT_FALSE(appStateOrganization());
  EXPECT_TRUE(PermissionGroupService::instance().groups().empty());
}

TEST_F(IdentityBackendTest, PhotoStepsRunOnceTheContextIsLoadedAndAtSignOut) {
  std::vector<std::optional<std::string>> seen;
  int signedOut = 0;
  auth().setPhotoSessionHooks(
      {.afterContextLoaded = [&]() -> base::Future<void> {
         seen.push_back(auth().currentOrganizationId());
         throw std::runtime_error("store unreachable");
       },
       .signedOut = [&] { ++signedOut; }});
  auto user = signUp("photo-steps");
  const std::string org = organization("Photo steps", user.id);
  // Start-up takes the session and follows the client's events from then on.
  wait(auth().initialize());
  // A failing step is logged and sign-in goes on.
  EXPECT_EQ(seen, std::vector<std::optional<std::string>>{org});
  EXPECT_EQ(auth().currentOrganizationId(), org);
  EXPECT_EQ(linesStartingWith("AuthService photo/permission init error: store unreachable"), 1);
  EXPECT_EQ(signedOut, 0);

  wait(auth().signOut());
  wait(auth().eventsHandled());
  EXPECT_EQ(signedOut, 1);
  auth().setPhotoSessionHooks({});
}

TEST_F(IdentityBackendTest, NotificationStepsStartForOwnersAndAdminsAndStopAtSignOut) {
  std::set<std::string> startedFor;
  int stopped = 0;
  auth().setNotificationSessionHooks({.afterContextLoaded = [&]() -> base::Future<void> {
                                        startedFor.insert(auth().currentUser()->id);
                                        throw std::runtime_error("bus unreachable");
                                      },
                                      .signedOut = [&]() -> base::Future<void> {
                                        co_await base::delay(std::chrono::milliseconds(1));
                                        ++stopped;
                                      }});
  struct Case {
    const char* role;
    bool starts;
  } cases[] = {{"owner", true}, {"admin", true}, {"member", false}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    auto user = signUp(std::string("notify-") + c.role);
    const std::string org = organization(std::string("Notify ") + c.role, user.id);
    sql("update public.organization_members set role = $3 where organization_id = $1 and "
        "user_id = $2",
        {org, user.id, c.role});
    if (first) wait(auth().initialize());
    first = false;
    wait(auth().eventsHandled());
    wait(auth().refreshOrganizationContext());
    EXPECT_EQ(startedFor.count(user.id), c.starts ? 1u : 0u);
  }
  EXPECT_GE(linesStartingWith("AuthService notification init error: bus unreachable"), 2);
  EXPECT_EQ(stopped, 0);
  wait(auth().signOut());
  wait(auth().eventsHandled());
  EXPECT_EQ(stopped, 1);
  auth().setNotificationSessionHooks({});
}

std::vector<PermissionGroupSeed> fakeSeeds(bool withWelder = false) {
  std::vector<PermissionGroupSeed> seeds = {
      {"owner", "Owner", "Everything.", {{AppArea::navToday, AreaAccessLevel::edit}}, {}, false},
      {"field_technician",
       "Field Technician",
       std::nullopt,
       {{AppArea::navJobs, AreaAccessLevel::view}},
       {},
       false},
      {"mobile_mechanic",
       "Mobile Mechanic",
       std::nullopt,
       {{AppArea::dispatch, AreaAccessLevel::view}},
       {},
       true},
  };
  if (withWelder) seeds.push_back({"welder", "Welder", std::nullopt, {}, {}, true});
  return seeds;
}

TEST_F(IdentityBackendTest, TemplatesAreSeededOnceAndMatchedByKey) {
  auto user = signUp("seeding");
  std::string org = organization("Seeded", user.id);
  bool withWelder = false;
  PermissionGroupService::instance().setSeeds([&] { return fakeSeeds(withWelder); });
  wait(auth().waitUntilPostLoginReady());
  wait(auth().backgroundWork());
  auto keys = [&] {
    std::multiset<std::string> out;
    for (const auto& r :
         sql("select template_key from public.permission_groups where organization_id = $1", {org}))
      out.insert(r["template_key"].get<std::string>());
    return out;
  };
  EXPECT_EQ(keys(), (std::multiset<std::string>{"owner", "field_technician", "mobile_mechanic"}));
  const auto& groups = PermissionGroupService::instance().groups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "Owner");  // name, descending
  EXPECT_TRUE(groups[0].isSystem);

  // A renamed group is still the template's; a new industry template is added once, also when two
  // loads race.
  sql("update public.permission_groups set name = 'Road crew' where organization_id = $1 and "
      "template_key = 'mobile_mechanic'",
      {org});
  withWelder = true;
  auto one = PermissionGroupService::instance().loadForCurrentUser();
  auto two = PermissionGroupService::instance().loadForCurrentUser();
  wait(one);
  wait(two);
  EXPECT_EQ(keys(),
            (std::multiset<std::string>{"owner", "field_technician", "mobile_mechanic", "welder"}));
  EXPECT_EQ(PermissionGroupService::instance().groups().size(), 4u);
}

TEST_F(IdentityBackendTest, OnlyThoseWhoMayWriteGroupsSeedAndEveryoneGetsTheirGroup) {
  struct Case {
    const char* role;
    Json capabilities;
    bool seeds;
  } cases[] = {
      {"technician", Json::object(), false},
      {"member", {{"manage_permission_groups", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    auto user = signUp(c.role);
    std::string org = organization("Narrow", otherUser());
    addMember(org, user.id, c.role);
    std::string group = sql(
        "insert into public.permission_groups (organization_id, name, area_permissions, "
        "capabilities) values ($1, 'Sweepers', '{\"navToday\": \"view\"}', $2::jsonb) returning id",
        {org, c.capabilities.dump()})[0]["id"];
    sql("update public.organization_members set permission_group_id = $1 where user_id = $2",
        {group, user.id});
    PermissionGroupService::instance().setSeeds([] { return fakeSeeds(); });

    wait(auth().waitUntilPostLoginReady());
    wait(auth().backgroundWork());
    const auto& current = PermissionGroupService::instance().currentGroup();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, "Sweepers");
    EXPECT_EQ(current->levelFor(AppArea::navJobs), AreaAccessLevel::none);
    auto seeded = sql(
        "select count(*)::int as n from public.permission_groups where organization_id = $1 and "
        "template_key is not null",
        {org});
    EXPECT_EQ(seeded[0]["n"] != "0", c.seeds);
    // Nobody tried a write the backend refuses.
    EXPECT_EQ(linesStartingWith("PermissionGroupService."), 0);
    auth().clearSignedInState();
  }
}

TEST_F(IdentityBackendTest, ALoneOwnerJoinsTheRosterAndGetsNewJobs) {
  auto owner = signUp("lone", {{"name", "  Ann Lee  "}});
  wait(auth().waitUntilPostLoginReady());
  wait(auth().backgroundWork());
  const std::string org = auth().organizationContext()->organizationId;
  auto techs =
      sql("select id, technician_id, full_name, email, is_active::text as active, "
          "organization_id::text as org from public.technicians where user_id = $1",
          {owner.id});
  ASSERT_EQ(techs.size(), 1u);
  EXPECT_EQ(techs[0]["full_name"], "Ann Lee");
  EXPECT_EQ(techs[0]["email"], owner.email);
  EXPECT_EQ(techs[0]["active"], "true");
  EXPECT_EQ(techs[0]["org"], org);
  EXPECT_EQ(techs[0]["technician_id"].get<std::string>().rfind("tech_", 0), 0u);

  // A later sign-in keeps the row's id; a blank name keeps the stored one; it becomes active again.
  sql("update public.technicians set is_active = false where user_id = $1", {owner.id});
  auto row = wait(TechnicianRosterService::instance().ensureTechnicianForUser(true, std::nullopt,
                                                                              "   ", owner.id));
  EXPECT_EQ(row.fullName(), "Ann Lee");
  EXPECT_EQ(row.isActive(), true);
  EXPECT_EQ(row.data()["technician_id"], techs[0]["technician_id"]);

  auto job = [&](const char* title) {
    return std::stoll(sql("insert into public.jobs (organization_id, job_id, title) values ($1, "
                          "$2, $3) returning id::text",
                          {org, supabase::testing::uniqueEmail("job"), title})[0]["id"]
                          .get<std::string>());
  };
  auto assignments = [&](std::int64_t jobId) {
    return sql(
        "select technician_id::text as tech, notes from public.job_technicians where "
        "job_id = $1",
        {std::to_string(jobId)});
  };
  const auto first = job("First");
  wait(TechnicianRosterService::instance().autoAssignJobIfSingleTech(first));
  wait(TechnicianRosterService::instance().autoAssignJobIfSingleTech(first));
  auto assigned = assignments(first);
  ASSERT_EQ(assigned.size(), 1u);
  EXPECT_EQ(assigned[0]["notes"], "Auto-assigned (only technician)");
  EXPECT_EQ(assigned[0]["tech"], techs[0]["id"]);

  sql("insert into public.technicians (organization_id, full_name, is_active) values ($1, 'Bo', "
      "true)",
      {org});
  const auto second = job("Second");
  wait(TechnicianRosterService::instance().autoAssignJobIfSingleTech(second));
  EXPECT_TRUE(assignments(second).empty());
}

TEST_F(IdentityBackendTest, InATeamOnlyTechniciansJoinTheRosterByThemselves) {
  for (const char* role : {"admin", "technician"}) {
    SCOPED_TRACE(role);
    auto user = signUp(role);
    std::string org = organization("Crew", otherUser());
    addMember(org, user.id, role);
    addMember(org, otherUser(), "member");
    wait(auth().waitUntilPostLoginReady());
    wait(auth().backgroundWork());
    auto rows = sql("select full_name from public.technicians where user_id = $1", {user.id});
    EXPECT_EQ(rows.size(), std::string(role) == "technician" ? 1u : 0u);
    if (!rows.empty()) EXPECT_EQ(rows[0]["full_name"], user.email.substr(0, user.email.find('@')));
    auth().clearSignedInState();
  }
}

}  // namespace
}  // namespace app
