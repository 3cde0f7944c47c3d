// The mirrored tables as devices reach them: per-organization business keys, rows that take their
// job's organization, the server's updated_at and the client lookup procedure.
#include <gtest/gtest.h>

#include <memory>

#include "backend/server/testing/test_backend.h"

namespace backend::testing {
namespace {

using base::Json;

// Checks the synced tables from two sides of a company border: Alice belongs only to orgA_, Bob
// only to orgB_. Requests go through send with one user's token, while jobOf and scalar use db_ to
// seed parent rows and to read the stored result without a user's view of it. SetUp makes new
// users and organizations for each test, which is why fixed business keys such as C-100 can be
// used again on a database that keeps earlier rows. Keys that may have to be unique beyond one
// organization come from uniqueId instead.
class SyncSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "no local backend (run through scripts/test)";
    env_ = *env;
    db_ = std::make_unique<Db>(env_.databaseUrl);
    alice_ = createUser(*db_, env_);
    bob_ = createUser(*db_, env_);
    orgA_ = createOrganization(*db_, "Sync A");
    orgB_ = createOrganization(*db_, "Sync B");
    addMember(*db_, orgA_, alice_.id, "member");
    addMember(*db_, orgB_, bob_.id, "member");
  }

  // The prefer argument exists for the upsert, which has to ask for merging duplicates. A caller
  // that replaces the default must repeat return=representation if it wants the rows back.
  HttpResult send(const TestUser& user, const std::string& method, const std::string& path,
                  const Json& body = nullptr, const std::string& prefer = "return=representation") {
    HttpClient http(env_.url);
    return http.send(method, path,
                     {{"apikey", env_.anonKey},
                      {"Authorization", "Bearer " + user.token},
                      {"Content-Type", "application/json"},
                      {"Prefer", prefer}},
                     body.is_null() ? "" : body.dump());
  }
  // Returns the generated id as text, not the jobId passed in. Child rows refer to that id, so
  // callers convert it with stoll before putting it into JSON.
  std::string jobOf(const std::string& org, const std::string& jobId) {
    auto r = db_->exec(
        "insert into public.jobs (organization_id, job_id, title) values ($1, $2, 't') "
        "returning id",
        {org, jobId});
    return std::string(r.text(0, 0));
  }
  // Reads the first column of the first row and does not look whether there is one, so pass
  // statements that yield a row, such as a count, a lookup by a known id or an insert with
  // returning.
  std::string scalar(const std::string& sql, const std::vector<Param>& params = {}) {
    return std::string(db_->exec(sql, params).text(0, 0));
  }

  BackendEnv env_;
  std::unique_ptr<Db> db_;
  TestUser alice_, bob_;
  std::string orgA_, orgB_;
};

TEST_F(SyncSchemaTest, BusinessKeysAreUniqueWithinOneOrganizationOnly) {
  struct Case {
    const char* table;
    Json row;
    // These are the columns of the unique key, in the form the on_conflict parameter takes. Naming
    // the business key alone would not match a key that also holds the organization.
    const char* conflict;
  } cases[] = {
      {"clients", {{"client_id", "C-100"}, {"first_name", "Ann"}}, "organization_id,client_id"},
      {"parts",
       {{"part_number", "P-100"}, {"description", "valve"}},
       "organization_id,part_number"},
  };
  // Each table goes through the same four steps: Alice inserts, Bob inserts the same number, Alice
  // repeats hers and gets 409, then Alice upserts and still has one row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    Json a = c.row, b = c.row;
    a["organization_id"] = orgA_;
    b["organization_id"] = orgB_;
    // The same number in two companies: neither blocks nor reveals the other.
    EXPECT_EQ(send(alice_, "POST", std::string("/rest/v1/") + c.table, a).status, 201);
    auto other = send(bob_, "POST", std::string("/rest/v1/") + c.table, b);
    EXPECT_EQ(other.status, 201) << other.body;
    // Inside one company the key holds, and it is the upsert's conflict target.
    EXPECT_EQ(send(alice_, "POST", std::string("/rest/v1/") + c.table, a).status, 409);
    a["description"] = "changed";
    // The comma joins both changes under the one if, so clients swap description for last_name and
    // parts keep the changed description.
    if (std::string(c.table) == "clients") a.erase("description"), a["last_name"] = "changed";
    auto up =
        send(alice_, "POST", std::string("/rest/v1/") + c.table + "?on_conflict=" + c.conflict, a,
             "return=representation,resolution=merge-duplicates");
    // The upsert answers 201 although it adds nothing; the count of 1 below is what shows that it
    // merged into the stored row.
    EXPECT_EQ(up.status, 201) << up.body;
    EXPECT_EQ(scalar(std::string("select count(*) from public.") + c.table +
                         " where organization_id = $1",
                     {orgA_}),
              "1");
  }
}

TEST_F(SyncSchemaTest, RowsOfAJobTakeTheJobsOrganization) {
  // Both companies use the number J-1, so the job's id is the only thing that tells the two jobs
  // apart in the cases below.
  std::string jobA = jobOf(orgA_, "J-1"), jobB = jobOf(orgB_, "J-1");
  std::string partA = scalar(
      "insert into public.parts (organization_id, part_number) values ($1, 'P-1') returning id",
      {orgA_});
  const std::string s = uniqueId("s");
  struct Case {
    const char* what;
    const TestUser& user;
    const char* table;
    Json row;
    // The first two cases leave the organization out and must get it from the job. The third
    // points Alice at Bob's job. In the last one Bob names his own organization, which he may
    // normally write to, but the job is Alice's, so it must still be 403.
    int status;
  } cases[] = {
      {"a session without organization",
       alice_,
       "job_sessions",
       {{"session_id", s + "a"}, {"job_id", std::stoll(jobA)}},
       201},
      {"a job part without organization",
       alice_,
       "job_parts",
       {{"job_part_id", s + "jp"}, {"job_id", std::stoll(jobA)}, {"part_id", std::stoll(partA)}},
       201},
      {"a session on another company's job",
       alice_,
       "job_sessions",
       {{"session_id", s + "b"}, {"job_id", std::stoll(jobB)}},
       403},
      {"a session naming another organization than its job's",
       bob_,
       "job_sessions",
       {{"session_id", s + "c"}, {"job_id", std::stoll(jobA)}, {"organization_id", orgB_}},
       403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = send(c.user, "POST", std::string("/rest/v1/") + c.table, c.row);
    EXPECT_EQ(r.status, c.status) << r.body;
    // Only an accepted row has an organization to look at. Both accepted cases hang on jobA, so
    // orgA_ is the expected value for each.
    if (c.status == 201) EXPECT_EQ(r.json()[0]["organization_id"], orgA_);
  }
  // Bob never sees Alice's session, even knowing its id.
  EXPECT_TRUE(send(bob_, "GET", "/rest/v1/job_sessions?session_id=eq." + s + "a").json().empty());
}

TEST_F(SyncSchemaTest, TheServerStampsUpdatedAt) {
  for (const char* table : {"jobs", "clients", "parts", "job_tasks"}) {
    SCOPED_TRACE(table);
    // The time sent is decades old on purpose. If the server kept it, the comparison with now()
    // minus one hour would give f instead of t.
    Json row = {{"organization_id", orgA_}, {"updated_at", "2001-01-01T00:00:00Z"}};
    std::string t = table;
    // Each table needs its own key columns, and the comma again keeps several assignments under
    // one if.
    if (t == "jobs") row["job_id"] = "J-stamp", row["title"] = "t";
    if (t == "clients") row["client_id"] = "C-stamp";
    if (t == "parts") row["part_number"] = "P-stamp";
    if (t == "job_tasks")
      row["task_id"] = uniqueId("task"), row["local_job_id"] = "J", row["title"] = "x";
    auto r = send(alice_, "POST", "/rest/v1/" + t, row);
    ASSERT_EQ(r.status, 201) << r.body;
    // The id is a JSON number, so dump gives its bare digits, ready to be used both as an SQL
    // parameter and in the URL filter.
    std::string id = r.json()[0]["id"].dump();
    // A device with a stale clock cannot write a time that later pulls would skip.
    EXPECT_EQ(
        scalar("select updated_at > now() - interval '1 hour' from public." + t + " where id = $1",
               {id}),
        "t");
    // The insert and the update are checked separately, because a default value would cover only
    // the insert.
    send(alice_, "PATCH", "/rest/v1/" + t + "?id=eq." + id,
         {{"updated_at", "2001-01-01T00:00:00Z"}});
    EXPECT_EQ(
        scalar("select updated_at > now() - interval '1 hour' from public." + t + " where id = $1",
               {id}),
        "t");
  }
}

TEST_F(SyncSchemaTest, EnsureClientFindsOrCreatesWithinTheCallersOrganization) {
  // Each call sends the same preferred id, 7. Two companies cannot both receive it, so the
  // procedure has to cope when the wish cannot be met.
  auto ensure = [&](const TestUser& user, const std::string& org, const std::string& clientId) {
    return send(user, "POST", "/rest/v1/rpc/ensure_client_for_sync",
                {{"p_client_id", clientId},
                 {"p_organization_id", org},
                 {"p_preferred_id", 7},
                 {"p_company_name", "Acme"},
                 {"p_first_name", nullptr}});
  };
  auto first = ensure(alice_, orgA_, "C-9");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(ensure(alice_, orgA_, "C-9").json(), first.json());
  // No first name was given, so the company name must stand in for it.
  EXPECT_EQ(scalar("select first_name from public.clients where id = $1", {first.json().dump()}),
            "Acme");
  // Bob's company gets its own client under the same number; Alice cannot create in Bob's.
  auto bobs = ensure(bob_, orgB_, "C-9");
  ASSERT_EQ(bobs.status, 200) << bobs.body;
  EXPECT_NE(bobs.json(), first.json());
  // Alice is refused in Bob's organization, and the count that follows runs over all
  // organizations, so a row stored somewhere else would be noticed too.
  EXPECT_NE(ensure(alice_, orgB_, "C-10").status, 200);
  EXPECT_EQ(scalar("select count(*) from public.clients where client_id = 'C-10'"), "0");
}

TEST_F(SyncSchemaTest, AJobGetsOneReminderOfAKind) {
  std::string job = jobOf(orgA_, "J-rem");
  Json row = {{"job_id", std::stoll(job)}, {"reminder_type", "appointment"}};
  auto first = send(alice_, "POST", "/rest/v1/job_reminders", row);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()[0]["organization_id"], orgA_);
  // The very same row again: job and kind are both taken, so the second insert must be a conflict
  // and not a second reminder.
  EXPECT_EQ(send(alice_, "POST", "/rest/v1/job_reminders", row).status, 409);
}

}  // namespace
}  // namespace backend::testing
