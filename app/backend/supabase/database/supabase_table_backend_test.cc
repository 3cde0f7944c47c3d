// The table classes against the local backend, as a signed-in member of one organization.
#include <gtest/gtest.h>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::PostgrestQuery;
using supabase::testing::wait;

// Gives each test a newly signed-up user and two organizations: A, which names that user as its
// creator, and B, which names nobody and plays the foreign organization.
class SupabaseTableBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    // The skip leaves SetUp at once, but TearDown still runs, with env_.url empty.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    // Start-up path: the stored endpoint is the local backend.
    auto store = std::make_shared<InMemorySecureStorage>();
    // The order matters: the in-memory storage must be in place before saveConfig writes to it,
    // and the endpoint must be saved before initialize creates the client from it.
    SupabaseConfigService::instance().setStorage(store);
    wait(SupabaseConfigService::instance().saveConfig(env_.url, env_.anonKey));
    wait(SupaLoom::initialize());
    // Stops here if the client points elsewhere, before an account is created through it.
    ASSERT_EQ(SupaLoom::client()->url(), env_.url);

    auto r = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("tables"),
                                                    "a long enough password 1"));
    ASSERT_TRUE(r.session);
    userId_ = r.session->user.id;
    // These statements go through env_ and not through the signed-in client, so they can set up
    // and inspect rows of B that the client is refused.
    orgA_ = supabase::testing::sql(
        env_, "insert into public.organizations (name, created_by) values ('A', $1) returning id",
        {userId_})[0]["id"];
    orgB_ = supabase::testing::sql(
        env_, "insert into public.organizations (name) values ('B') returning id")[0]["id"];
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    SupaLoom::dispose();
    // The service is a single shared instance, so this test's storage must not stay in it for
    // later tests.
    SupabaseConfigService::instance().setStorage(nullptr);
    supabase::testing::sql(env_, "delete from public.organizations where id in ($1, $2)",
                           {orgA_, orgB_});
  }

  Json client(const std::string& org, const std::string& clientId, const std::string& name) {
    return {{"organization_id", org}, {"client_id", clientId}, {"first_name", name}};
  }

  // An empty url means that SetUp skipped and there is nothing to clean up.
  supabase::testing::BackendEnv env_;
  std::string userId_, orgA_, orgB_;
};

TEST_F(SupabaseTableBackendTest, InsertQueryUpdateDelete) {
  ClientsTable clients;
  const auto tag = supabase::testing::uniqueEmail("c");
  const ClientsRow ann = wait(clients.insert(client(orgA_, tag + "-1", "Ann")));
  EXPECT_EQ(ann.clientId(), tag + "-1");
  EXPECT_EQ(ann.firstName(), "Ann");
  // The insert did not send this column; the getter gives false for it.
  EXPECT_FALSE(ann.smsOptOut());
  wait(clients.insert(client(orgA_, tag + "-2", "Bob")));

  // Ordering by id puts Ann, inserted first, at index 0, which the checks below rely on.
  auto mine = [&](PostgrestQuery q) { return q.eq("organization_id", orgA_).order("id", true); };
  auto all = wait(clients.queryRows(mine));
  ASSERT_EQ(all.size(), 2u);
  // Row equality compares all columns, so the row read back by insert must carry the same columns
  // and values as the one from the list query.
  EXPECT_EQ(all[0], ann);
  EXPECT_EQ(all[1].firstName(), "Bob");
  EXPECT_EQ(wait(clients.queryRows(mine, 1)).size(), 1u);

  auto one = wait(clients.querySingleRow([&](PostgrestQuery q) { return q.eq("id", ann.id()); }));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].displayName(), "Ann");

  auto updated = wait(clients.update({{"company_name", "Acme"}},
                                     [&](PostgrestQuery q) { return q.eq("id", ann.id()); }));
  // An update returns an empty list whether or not it changed anything, as the next call, which
  // matches no row, also shows. The row is therefore read again to see the effect: displayName
  // changes from "Ann" to "Acme" once a company name is set.
  EXPECT_TRUE(updated.empty());
  EXPECT_TRUE(wait(clients.update({{"company_name", "x"}}, [](PostgrestQuery q) {
                return q.eq("id", -1);
              })).empty());
  one = wait(clients.querySingleRow([&](PostgrestQuery q) { return q.eq("id", ann.id()); }));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].displayName(), "Acme");

  EXPECT_TRUE(
      wait(clients.delete_([&](PostgrestQuery q) { return q.eq("id", ann.id()); })).empty());
  EXPECT_EQ(wait(clients.queryRows(mine)).size(), 1u);
}

TEST_F(SupabaseTableBackendTest, FailuresReachTheCallerExceptForSingleRowReads) {
  PartsTable parts;
  // The same broken filter goes to both kinds of read. queryRows lets the error out when its
  // future is awaited, while querySingleRow prints it and returns an empty list, the same answer
  // as for an id that matches nothing. Callers that must tell these apart need firstRow or
  // queryRows.
  auto bad = [](PostgrestQuery q) { return q.eq("no_such_column", 1); };
  EXPECT_THROW(wait(parts.queryRows(bad)), supabase::PostgrestException);
  EXPECT_TRUE(wait(parts.querySingleRow(bad)).empty());
  EXPECT_TRUE(wait(parts.querySingleRow([](PostgrestQuery q) { return q.eq("id", -1); })).empty());
  EXPECT_THROW(wait(parts.insert({{"organization_id", orgA_}, {"no_such_column", 1}})),
               supabase::PostgrestException);
}

TEST_F(SupabaseTableBackendTest, AnotherOrganizationsRowsAreNeitherSeenNorWritten) {
  const auto other = supabase::testing::sql(
      env_,
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'B-1', 'Theirs') "
      "returning id",
      {orgB_})[0]["id"];
  JobsTable jobs;
  // The id arrives from sql as text, hence the conversion to a number for the filter.
  auto theirs = [&](PostgrestQuery q) { return q.eq("id", std::stoll(other.get<std::string>())); };
  EXPECT_TRUE(wait(jobs.queryRows(theirs)).empty());
  EXPECT_TRUE(wait(jobs.querySingleRow(theirs)).empty());
  EXPECT_THROW(wait(jobs.insert({{"organization_id", orgB_}, {"job_id", "X"}, {"title", "t"}})),
               supabase::PostgrestException);
  // Neither the update nor the delete reports an error, unlike the insert above: the foreign row
  // is simply not matched. Only the direct read that follows proves that it still exists with its
  // old title.
  wait(jobs.update({{"title", "Ours now"}}, theirs));
  wait(jobs.delete_(theirs));
  const auto left = supabase::testing::sql(env_, "select title from public.jobs where id = $1",
                                           {other.get<std::string>()});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["title"], "Theirs");

  // The same business id may be used by each organization once.
  wait(jobs.insert({{"organization_id", orgA_}, {"job_id", "B-1"}, {"title", "Ours"}}));
  // By now "B-1" exists once under B and once under A, so this second use within A is the one that
  // clashes.
  EXPECT_THROW(wait(jobs.insert({{"organization_id", orgA_}, {"job_id", "B-1"}, {"title", "2"}})),
               supabase::PostgrestException);
}

TEST_F(SupabaseTableBackendTest, ClientsUpsertOnTheirBusinessId) {
  const auto id = supabase::testing::uniqueEmail("biz");
  // The second argument of upsert names the columns that decide whether a row exists already. Both
  // calls send the same pair, so the second rewrites the first row and keeps its id; only the name
  // changes.
  auto upsert = [&](const std::string& name) {
    return ClientsRow(wait(SupaLoom::client()
                               ->from("clients")
                               .upsert(client(orgA_, id, name), "organization_id,client_id")
                               .select("*")
                               .single()));
  };
  const auto first = upsert("Ann");
  const auto second = upsert("Anna");
  EXPECT_EQ(second.id(), first.id());
  EXPECT_EQ(second.firstName(), "Anna");
}

TEST_F(SupabaseTableBackendTest, OneActiveTimerPerUserWrittenOnlyByThatUser) {
  // Hides the fixture's client() helper inside this test.
  auto client = SupaLoom::client();
  auto upsert = [&](const std::string& title) {
    return wait(client->from("active_job_timers")
                    .upsert(Json{{"user_id", userId_},
                                 {"organization_id", orgA_},
                                 {"job_title", title},
                                 {"is_running", true}},
                            "user_id")
                    .select("*")
                    .single());
  };
  upsert("first");
  EXPECT_EQ(upsert("second")["job_title"], "second");
  // Counting in the table itself shows that the second upsert replaced the timer instead of adding
  // one.
  const auto rows = supabase::testing::sql(
      env_, "select job_title from public.active_job_timers where user_id = $1", {userId_});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["job_title"], "second");
  // A timer row for someone else is refused.
  EXPECT_THROW(
      wait(client->from("active_job_timers")
               .insert(Json{{"user_id",
                             supabase::testing::sql(env_, "select gen_random_uuid() as u")[0]["u"]},
                            {"organization_id", orgA_}})
               .execute()),
      supabase::PostgrestException);
}

TEST_F(SupabaseTableBackendTest, EveryRequestUsesTheClientInForce) {
  auto first = SupaLoom::client();
  // The key comes first and the url second, the reverse of saveConfig.
  SupaLoom::reinitialize(env_.anonKey, "http://127.0.0.1:9");
  auto second = SupaLoom::client();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->url(), "http://127.0.0.1:9");
  SupaLoom::reinitialize(env_.anonKey, "http://127.0.0.1:9");
  // Repeating the same arguments still builds a new client; there is no shortcut for an unchanged
  // endpoint.
  EXPECT_NE(SupaLoom::client(), second);
  // A table object keeps no client of its own but asks SupaLoom for one on each query, so this
  // read goes to the replaced endpoint and fails.
  EXPECT_ANY_THROW(wait(TechniciansTable().queryRows([](PostgrestQuery q) { return q; })));

  SupaLoom::reinitialize(env_.anonKey, env_.url);  // signed out: the anonymous role sees nothing
  // A signed-out read fails outright, whereas a signed-in user's read of foreign rows gives an
  // empty list.
  EXPECT_ANY_THROW(wait(TechniciansTable().queryRows([](PostgrestQuery q) { return q; })));
}

}  // namespace
}  // namespace app
