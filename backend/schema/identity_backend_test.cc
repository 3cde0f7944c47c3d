// Profiles, permission groups, the roster columns and the personal organization, as signed-in
// users reach them through the REST interface.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

#include "backend/server/testing/test_backend.h"

namespace backend::testing {
namespace {

using base::Json;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Checks who may read and write profiles, permission groups, memberships and roster rows by acting
// as signed-in users. Two channels run side by side: db_ seeds and inspects rows with SQL straight
// on the database, while send speaks HTTP with one user's token, so the answer shows what that
// user may do. SetUp has to fill env_ and db_ before a helper can run; without a backend it skips
// and the test body does not run. Each test creates its own organizations, and users where it
// needs them, so tests do not lean on each other's rows.
class IdentitySchemaTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp at once, so on a machine without a backend db_ stays null. That
  // is harmless only because gtest then leaves out the test body as well.
  void SetUp() override {
    auto env = BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "no local backend (run through scripts/test)";
    env_ = *env;
    db_ = std::make_unique<Db>(env_.databaseUrl);
  }

  // The Prefer header makes a write answer with the rows it touched. The tests rely on it twice:
  // to read columns the server filled in, and to tell a PATCH that changed a row from one that
  // matched none, which answers 200 with an empty array.
  Headers as(const TestUser& user) {
    return {{"apikey", env_.anonKey},
            {"Authorization", "Bearer " + user.token},
            {"Content-Type", "application/json"},
            {"Prefer", "return=representation"}};
  }
  // A null body is sent as an empty string, not as the JSON text null, so reads can leave the
  // argument out. Each call builds its own HttpClient, which lets two threads call at once without
  // sharing a connection object.
  HttpResult send(const TestUser& user, const std::string& method, const std::string& path,
                  const Json& body = nullptr) {
    HttpClient http(env_.url);
    return http.send(method, path, as(user), body.is_null() ? "" : body.dump());
  }
  HttpResult ensurePersonal(const TestUser& user) {
    return send(user, "POST", "/rest/v1/rpc/ensure_personal_organization", {{"p_name", nullptr}});
  }
  // Wraps the statement as a subquery, so it must be a plain select without a closing semicolon.
  // Column names become the keys of each object, and coalesce turns the null that json_agg gives
  // for no rows into an empty array, so size() is 0 instead of a parse of nothing.
  Json query(const std::string& sql, const std::vector<Param>& params = {}) {
    auto r = db_->exec("select coalesce(json_agg(q), '[]')::text from (" + sql + ") q", params);
    return Json::parse(r.text(0, 0));
  }
  // The fixed name Seeded matters: the permission test finds these groups again by that name in
  // its PATCH filter.
  std::string groupOf(const std::string& org, const Json& capabilities) {
    auto r = db_->exec(
        "insert into public.permission_groups (organization_id, name, capabilities) "
        "values ($1, 'Seeded', $2::jsonb) returning id",
        {org, capabilities.dump()});
    return std::string(r.text(0, 0));
  }
  // Runs as SQL and not as a user, so a refusal here comes from the database's own constraints or
  // triggers and arrives as a PgError. The membership must exist already; otherwise the update
  // matches no row and passes silently.
  void placeInGroup(const std::string& org, const TestUser& user, const std::string& group) {
    db_->exec(
        "update public.organization_members set permission_group_id = $3 "
        "where organization_id = $1 and user_id = $2",
        {org, user.id, group});
  }

  BackendEnv env_;
  std::unique_ptr<Db> db_;
};

TEST_F(IdentitySchemaTest, PermissionGroupsAreWrittenOnlyByThoseWhoManageThem) {
  auto owner = createUser(*db_, env_), member = createUser(*db_, env_),
       manager = createUser(*db_, env_), outsider = createUser(*db_, env_);
  std::string org = createOrganization(*db_, "Groups"), other = createOrganization(*db_, "Other");
  addMember(*db_, org, owner.id, "owner");
  addMember(*db_, org, member.id, "member");
  addMember(*db_, org, manager.id, "member");
  addMember(*db_, other, outsider.id, "owner");
  // The switch here is the JSON boolean true, while the member's group below holds the string
  // "true". Only the boolean may count, so these two otherwise equal members must end up on
  // different sides of the table of cases.
  placeInGroup(org, manager, groupOf(org, {{"manage_permission_groups", true}}));
  // A group that only seems to grant the switch does not.
  placeInGroup(org, member, groupOf(org, {{"manage_permission_groups", "true"}}));

  struct Case {
    const char* who;
    const TestUser& user;
    std::string organization;
    bool allowed;
  } cases[] = {
      {"member", member, org, false},
      {"owner", owner, org, true},
      {"member whose group manages groups", manager, org, true},
      {"owner of another organization", outsider, org, false},
      {"owner writing into another organization", owner, other, false},
  };
  // Each case tries an insert and an update, since the two can be governed by separate rules. The
  // new group is named after the case, so two allowed inserts into the same organization do not
  // share a name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    auto insert = send(c.user, "POST", "/rest/v1/permission_groups",
                       {{"organization_id", c.organization}, {"name", std::string(c.who)}});
    EXPECT_EQ(insert.status == 201, c.allowed) << insert.status << " " << insert.body;
    auto rename = send(c.user, "PATCH",
                       "/rest/v1/permission_groups?organization_id=eq." + c.organization +
                           "&name=eq.Seeded",
                       {{"description", c.who}});
    // The status alone proves nothing here. A caller whose rows are filtered out still gets 200,
    // only with an empty array, so a rename counts as allowed when at least one row comes back.
    EXPECT_EQ(rename.status == 200 && !rename.json().empty(), c.allowed) << rename.body;
  }
  // Every member reads the organization's groups; nobody outside does.
  EXPECT_FALSE(send(member, "GET", "/rest/v1/permission_groups?organization_id=eq." + org)
                   .json()
                   .empty());
  // Reading from outside is not an error: the rows are simply missing from the list.
  EXPECT_TRUE(send(outsider, "GET", "/rest/v1/permission_groups?organization_id=eq." + org)
                  .json()
                  .empty());
}

TEST_F(IdentitySchemaTest, TemplateKeysAreUniquePerOrganization) {
  std::string a = createOrganization(*db_, "A"), b = createOrganization(*db_, "B");
  const char* insert =
      "insert into public.permission_groups (organization_id, name, template_key) "
      "values ($1, 'Owner', 'owner')";
  // The same statement runs three times and only the organization changes: A takes the key, B may
  // take it too, and the second try in A breaks uniqueness and throws.
  db_->exec(insert, {a});
  db_->exec(insert, {b});
  EXPECT_THROW(db_->exec(insert, {a}), PgError);
}

TEST_F(IdentitySchemaTest, AMembersGroupBelongsToTheMembersOrganization) {
  auto user = createUser(*db_, env_);
  std::string org = createOrganization(*db_, "Mine"), other = createOrganization(*db_, "Theirs");
  addMember(*db_, org, user.id, "member");
  std::string foreign = groupOf(other, Json::object());
  // The group exists, so a check on its id alone would let this through. The refusal shows that
  // the group and the membership are compared by organization as well.
  EXPECT_THROW(placeInGroup(org, user, foreign), PgError);

  std::string own = groupOf(org, Json::object());
  placeInGroup(org, user, own);
  // Deleting a group that is in use must neither fail nor take the member along. The checks below
  // want the one membership still there, with its group set back to null.
  db_->exec("delete from public.permission_groups where id = $1", {own});
  auto members = query(
      "select permission_group_id from public.organization_members where organization_id = $1",
      {org});
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(members[0]["permission_group_id"].is_null());
}

TEST_F(IdentitySchemaTest, UsersKeepTheirOwnProfileButNotItsOrganization) {
  auto user = createUser(*db_, env_), stranger = createUser(*db_, env_);
  // A profile comes into being with the personal organization, so both users need this call before
  // there is a row to PATCH or to protect.
  ASSERT_EQ(ensurePersonal(user).status, 200);
  ASSERT_EQ(ensurePersonal(stranger).status, 200);

  auto renamed = send(user, "PATCH", "/rest/v1/user_profiles?id=eq." + user.id,
                      {{"full_name", "Ann Lee"}, {"display_name", "Ann"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.json()[0]["full_name"], "Ann Lee");

  std::string elsewhere = createOrganization(*db_, "Elsewhere");
  auto moved = send(user, "PATCH", "/rest/v1/user_profiles?id=eq." + user.id,
                    {{"organization_id", elsewhere}});
  // Changing the organization has to fail outright. Unlike the stranger's row below, this row is
  // the user's own and visible, so an empty 200 would not be a fitting answer.
  EXPECT_NE(moved.status, 200) << moved.body;
  auto strangers = send(user, "PATCH", "/rest/v1/user_profiles?id=eq." + stranger.id,
                        {{"full_name", "Mallory"}});
  // Two outcomes are fine: an error, or a 200 that touched no row. What must not happen is a 200
  // that carries the stranger's changed profile.
  EXPECT_TRUE(strangers.status != 200 || strangers.json().empty()) << strangers.body;
  EXPECT_TRUE(send(user, "GET", "/rest/v1/user_profiles?id=eq." + stranger.id).json().empty());
  auto forged = send(user, "POST", "/rest/v1/user_profiles",
                     {{"id", stranger.id}, {"organization_id", elsewhere}});
  EXPECT_NE(forged.status, 201) << forged.body;
}

TEST_F(IdentitySchemaTest, EnsurePersonalOrganizationMakesOneOnce) {
  auto user = createUser(*db_, env_);
  // Two sign-ins at once.
  HttpResult first, second;
  // Each thread writes only its own result and both are joined before the results are read, so no
  // lock is needed. Both calls must succeed with the same id: the one that loses the race has to
  // return the winner's organization, not a conflict.
  std::thread t1([&] { first = ensurePersonal(user); });
  std::thread t2([&] { second = ensurePersonal(user); });
  t1.join();
  t2.join();
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(first.json(), second.json());
  EXPECT_EQ(ensurePersonal(user).json(), first.json());

  auto members = query(
      "select organization_id::text, role from public.organization_members where user_id = $1",
      {user.id});
  // Equal answers would not rule out a leftover second membership, so the rows are counted too.
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["organization_id"], first.json());
  EXPECT_EQ(members[0]["role"], "owner");
  auto profile = query("select organization_id::text, email from public.user_profiles where id = $1",
                       {user.id});
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(profile[0]["organization_id"], first.json());
  EXPECT_EQ(profile[0]["email"], user.email);

  // Someone who already belongs to a team gets no organization of their own.
  auto invited = createUser(*db_, env_);
  std::string team = createOrganization(*db_, "Team");
  addMember(*db_, team, invited.id, "technician");
  // The call answers with the team's id, which makes it usable at every sign-in: it returns the
  // organization the user has and creates one only when there is none.
  EXPECT_EQ(ensurePersonal(invited).json(), team);
  EXPECT_EQ(query("select 1 from public.organization_members where user_id = $1", {invited.id})
                .size(),
            1u);

  // Built by hand because as() would add a token. With the key alone there is no user to own an
  // organization, so the call must be refused.
  HttpClient http(env_.url);
  auto anonymous = http.send("POST", "/rest/v1/rpc/ensure_personal_organization",
                             {{"apikey", env_.anonKey}, {"Content-Type", "application/json"}},
                             R"({"p_name": null})");
  EXPECT_GE(anonymous.status, 400) << anonymous.body;
}

TEST_F(IdentitySchemaTest, RosterRowsLandInTheCallersOrganizationAndAssignmentsInTheJobs) {
  auto user = createUser(*db_, env_);
  ASSERT_EQ(ensurePersonal(user).status, 200);
  // An accepted invitation is the newest membership: new rows belong to that team.
  std::string team = createOrganization(*db_, "Team");
  // The explicit created_at lies one second ahead, which puts this membership clearly after the
  // personal one made just before. The next insert names no organization, so which membership is
  // newest decides where it lands.
  db_->exec(
      "insert into public.organization_members (organization_id, user_id, role, created_at) "
      "values ($1, $2, 'technician', now() + interval '1 second')",
      {team, user.id});
  auto tech = send(user, "POST", "/rest/v1/technicians",
                   {{"technician_id", uniqueId("tech_")}, {"full_name", "Ann"},
                    {"user_id", user.id}, {"is_active", true}});
  ASSERT_EQ(tech.status, 201) << tech.body;
  EXPECT_EQ(tech.json()[0]["organization_id"], team);
  // The technician_id is new, so the 409 cannot come from that key: the same person is already on
  // this team's roster.
  auto again = send(user, "POST", "/rest/v1/technicians",
                    {{"technician_id", uniqueId("tech_")}, {"full_name", "Ann"},
                     {"user_id", user.id}});
  EXPECT_EQ(again.status, 409) << again.body;

  auto job = db_->exec(
      "insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'Fix') "
      "returning id",
      {team, uniqueId("job")});
  // The job is referred to by its numeric id, not by its text job_id, hence the conversion from
  // the SQL text. Neither organization_id nor user_id is sent; the answer must have both filled
  // in.
  Json assignment = {{"job_technician_id", uniqueId("jt_")},
                     {"job_id", std::stoll(std::string(job.text(0, 0)))},
                     {"technician_id", tech.json()[0]["id"]},
                     {"notes", "Auto-assigned (only technician)"}};
  auto assigned = send(user, "POST", "/rest/v1/job_technicians", assignment);
  ASSERT_EQ(assigned.status, 201) << assigned.body;
  EXPECT_EQ(assigned.json()[0]["organization_id"], team);
  EXPECT_EQ(assigned.json()[0]["user_id"], user.id);

  // A technician of another organization cannot be put on this job.
  std::string other = createOrganization(*db_, "Other");
  auto foreignTech = db_->exec(
      "insert into public.technicians (organization_id, full_name) values ($1, 'Bo') returning id",
      {other});
  assignment["technician_id"] = std::stoll(std::string(foreignTech.text(0, 0)));
  // A fresh key is needed again, or the insert could fail as a repeat of the first assignment and
  // say nothing about the foreign technician.
  assignment["job_technician_id"] = uniqueId("jt_");
  EXPECT_NE(send(user, "POST", "/rest/v1/job_technicians", assignment).status, 201);
}

}  // namespace
}  // namespace backend::testing
