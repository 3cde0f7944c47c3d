// The accounting connection and sync against the server: who may start an authorisation, the
// state's single use, what the connection row lets members do, and what a sync counts and logs.
#include <gtest/gtest.h>

#include "backend/server/auth/testing/own_server.h"

namespace backend::functions {
namespace {

using base::Json;

// Set-up goes through the server's own address where that path matters (signup, connecting) and
// through plain SQL where a row is just needed. A test starts with signUp and newOrganization,
// adds members with the roles it wants to compare, and then calls connect if it needs a linked
// company.
class QboFunctionsTest : public testing::OwnServerTest {
 protected:
  struct User {
    std::string id, token;
  };
  // Tests reuse the same tags, so the address comes from uniqueEmail rather than from the tag
  // itself. The status is checked with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  User signUp(const std::string& tag) {
    auto signup = server_->request(
        "POST", "/auth/v1/signup",
        Json{{"email", testing::uniqueEmail(tag)}, {"password", "pass-word-1"}}.dump());
    EXPECT_EQ(signup.status, 200) << signup.body;
    return {signup.json()["user"]["id"], signup.json()["access_token"]};
  }
  // Writes no membership row: the tests use the creator as the owner straight away, so they rely
  // on created_by being enough for that. The statement ends in to_json because the helper's result
  // is read as JSON.
  std::string newOrganization(const User& owner) {
    return server_
        ->sql(
            "insert into public.organizations (name, created_by) values ('Books Co', "
            "$1::uuid) returning to_json(id)",
            {owner.id})
        .get<std::string>();
  }
  // The role is passed on as given. The statement returns a constant true because the callers need
  // no value from the new row.
  void addMember(const std::string& org, const User& user, const std::string& role) {
    server_->sql(
        "insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, $3) returning to_json(true)",
        {org, user.id, role});
  }
  // Leaves the status unchecked, so the same helper serves calls that should work and calls that
  // should be refused.
  testing::HttpResult call(const std::string& name, const Json& body, const User& user) {
    return server_->request("POST", "/functions/v1/" + name, body.dump(), user.token);
  }
  // The state of an authorisation address.
  static std::string stateOf(const std::string& url) {
    // Takes everything after "&state=" (7 characters), so the state has to be the last parameter
    // and not the first: "?a=1&state=abc" gives "abc". An address without one gives "", which the
    // callback then refuses.
    const auto at = url.find("&state=");
    return at == std::string::npos ? "" : url.substr(at + 7);
  }
  // Sends no access token, just as a redirected browser would not. The state goes back exactly as
  // it stood in the address, so any encoding in it survives. Another realm plays the part of
  // another company.
  testing::HttpResult callback(const std::string& state, const std::string& realm = "9130") {
    return server_->request(
        "GET", "/functions/v1/qbo-oauth-callback?code=c0de&realmId=" + realm + "&state=" + state);
  }
  // Runs both halves of the authorisation with the default realm 9130. If the start is refused,
  // value() gives "" instead of throwing, and the callback's check reports a second failure.
  std::string connect(const std::string& org, const User& owner) {
    auto started = call("qbo-oauth-start", {{"organization_id", org}}, owner);
    EXPECT_EQ(started.status, 200) << started.body;
    const auto done = callback(stateOf(started.json().value("url", "")));
    EXPECT_EQ(done.status, 200) << done.body;
    return started.json().value("url", "");
  }
};

// The steps build on each other: refused starts, then refused callbacks while the state is still
// unspent, then the one that connects, then its reuse, and last what is left in the tables.
TEST_F(QboFunctionsTest, OnlyOwnersAndAdminsStartAndAStateConnectsOnce) {
  const User owner = signUp("qbo-owner");
  const std::string org = newOrganization(owner);
  const User member = signUp("qbo-member");
  addMember(org, member, "member");
  const User admin = signUp("qbo-admin");
  addMember(org, admin, "admin");
  const User stranger = signUp("qbo-stranger");
  // The stranger owns an organization too, so the refusal below shows that a role held elsewhere
  // does not count.
  newOrganization(stranger);

  // A caller without the role gets 403, while a body that names no usable organization gets 400
  // even from the owner.
  struct Refusal {
    const char* name;
    const User* user;
    Json body;
    int status;
  } refusals[] = {
      {"member", &member, {{"organization_id", org}}, 403},
      {"another organization's owner", &stranger, {{"organization_id", org}}, 403},
      {"not an id", &owner, {{"organization_id", "nope"}}, 400},
      {"no organization", &owner, Json::object(), 400},
  };
  for (const auto& r : refusals) {
    const auto answer = call("qbo-oauth-start", r.body, *r.user);
    EXPECT_EQ(answer.status, r.status) << r.name << ": " << answer.body;
    EXPECT_TRUE(answer.json().contains("error")) << r.name;
  }
  EXPECT_EQ(call("qbo-oauth-start", {{"organization_id", org}}, member).json()["error"],
            "Only admins can connect QuickBooks.");

  // The admin did not create the organization, so this success comes from the role alone.
  const auto started = call("qbo-oauth-start", {{"organization_id", org}}, admin);
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string url = started.json()["url"];
  // The .invalid domain is reserved and never resolves, so the address is inspected here but never
  // opened.
  EXPECT_TRUE(url.starts_with("https://appcenter.qbo-stand-in.invalid/connect/oauth2?")) << url;
  EXPECT_NE(url.find("redirect_uri="), std::string::npos) << url;
  const std::string state = stateOf(url);
  // A lower bound, so the state's length and encoding may change as long as it does not get
  // shorter than 40 characters.
  EXPECT_GE(state.size(), 40u);
  // A second start gives another state.
  EXPECT_NE(stateOf(call("qbo-oauth-start", {{"organization_id", org}}, admin).json()["url"]),
            state);

  // A state left waiting too long.
  const std::string stale =
      stateOf(call("qbo-oauth-start", {{"organization_id", org}}, owner).json()["url"]);
  // The table holds the state's SHA-256 in hex, so the row is found by hashing the text the same
  // way. The count of 1 matters: had no row been aged, the "stale state" case below would still be
  // refused, if at all, for some other reason.
  EXPECT_EQ(server_->sql("with aged as (update app_private.qbo_oauth_states set expires_at = "
                         "now() - interval '1 second' where state_hash = "
                         "encode(sha256(convert_to($1, 'UTF8')), 'hex') returning 1) "
                         "select to_json(count(*)) from aged",
                         {stale}),
            1);

  // Each query is wrong in one way. The last three carry the good state, which makes the
  // successful callback after them a test that a refusal leaves it usable.
  struct BadCallback {
    const char* name;
    std::string query;
  } badCallbacks[] = {
      {"unknown state", "code=c0de&realmId=9130&state=not-the-state"},
      {"stale state", "code=c0de&realmId=9130&state=" + stale},
      {"no state", "code=c0de&realmId=9130"},
      {"no code", "realmId=9130&state=" + state},
      {"refused by the user", "error=access_denied&state=" + state},
      {"no company", "code=c0de&state=" + state},
  };
  for (const auto& b : badCallbacks) {
    const auto answer = server_->request("GET", "/functions/v1/qbo-oauth-callback?" + b.query);
    EXPECT_EQ(answer.status, 400) << b.name << ": " << answer.body;
  }
  // None of the six refusals may leave a connection behind, not even a partly filled one.
  EXPECT_EQ(server_->sql("select to_json(count(*)) from public.qbo_connections where "
                         "organization_id = $1::uuid",
                         {org}),
            0);
  // The refusals above did not spend the state.
  const auto done = callback(state);
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_NE(done.body.find("QuickBooks is connected."), std::string::npos) << done.body;
  // Uses another realm on purpose: if the second callback were accepted, the row's realm_id would
  // read "7777" and the check for "9130" below would fail too.
  const auto reused = callback(state, "7777");
  EXPECT_EQ(reused.status, 400);
  EXPECT_NE(reused.body.find("not valid or was already used"), std::string::npos);

  // Members read the row; its realm is the first callback's; no token in it.
  const auto rows = server_->request(
      "GET", "/rest/v1/qbo_connections?select=*&organization_id=eq." + org, "", member.token);
  ASSERT_EQ(rows.status, 200) << rows.body;
  // Stops the test here unless there is exactly one row, because the next line takes the first
  // element.
  ASSERT_EQ(rows.json().size(), 1u) << rows.body;
  const Json row = rows.json()[0];
  EXPECT_EQ(row["realm_id"], "9130");
  // The callback's query carried no company name, so the server has to have filled this in itself.
  EXPECT_EQ(row["company_name"], "Sandbox Company 9130");
  EXPECT_EQ(row["sync_enabled"], true);
  // Goes through the column names of a select=* answer, so a token column added to the table later
  // fails here as well.
  for (const auto& [key, value] : row.items())
    EXPECT_EQ(key.find("token"), std::string::npos) << key;
  // The tokens do exist, one row for the organization, but in the private schema instead of the
  // table members read.
  EXPECT_EQ(server_->sql("select to_json(count(*)) from app_private.qbo_tokens where "
                         "organization_id = $1::uuid",
                         {org}),
            1);
  // Nobody else sees it.
  EXPECT_EQ(server_
                ->request("GET", "/rest/v1/qbo_connections?select=id&organization_id=eq." + org, "",
                          stranger.token)
                .json()
                .size(),
            0u);
}

// Covers two kinds of refusal that look different to a client: a row the caller may not change
// gives 200 with nothing changed, while a column or table that is closed to the caller gives an
// error status.
TEST_F(QboFunctionsTest, MembersOnlyReadAndAdminsOnlySwitchAutomaticSync) {
  const User owner = signUp("qbo-owner");
  const std::string org = newOrganization(owner);
  const User member = signUp("qbo-member");
  addMember(org, member, "member");
  const User admin = signUp("qbo-admin");
  addMember(org, admin, "admin");
  connect(org, owner);
  const std::string path = "/rest/v1/qbo_connections?organization_id=eq." + org;
  // Asks for the changed rows in the answer; without it a PATCH that matched no row could not be
  // told from one that worked.
  const std::vector<std::pair<std::string, std::string>> returning = {
      {"Prefer", "return=representation"}};

  // A member's switch changes no row.
  auto byMember =
      server_->request("PATCH", path, R"({"sync_enabled": false})", member.token, returning);
  EXPECT_EQ(byMember.status, 200) << byMember.body;
  EXPECT_EQ(byMember.json().size(), 0u);
  struct Switch {
    const User* user;
    bool enabled;
  } switches[] = {{&owner, false}, {&admin, true}};
  // The connection starts with sync on, the owner turns it off and the admin turns it on again.
  // Each step changes the value, so a write that was silently dropped would show. The updated_at
  // sent along has to be accepted too.
  for (const auto& s : switches) {
    auto answer = server_->request(
        "PATCH", path,
        Json{{"sync_enabled", s.enabled}, {"updated_at", "2026-12-18T01:00:00Z"}}.dump(),
        s.user->token, returning);
    ASSERT_EQ(answer.status, 200) << answer.body;
    ASSERT_EQ(answer.json().size(), 1u);
    EXPECT_EQ(answer.json()[0]["sync_enabled"], s.enabled);
  }

  // The server's columns, the log and new rows are not the owner's to write.
  struct Write {
    const char* method;
    std::string path, body;
  } writes[] = {
      {"PATCH", path, R"({"realm_id": "1"})"},
      {"PATCH", path, R"({"last_sync_at": "2026-12-18T01:00:00Z"})"},
      {"DELETE", path, ""},
      {"POST", "/rest/v1/qbo_connections", Json{{"organization_id", org}}.dump()},
      {"POST", "/rest/v1/qbo_sync_log",
       Json{{"organization_id", org},
            {"direction", "push"},
            {"entity_type", "x"},
            {"status", "success"}}
           .dump()},
  };
  // Any error status will do, since a closed column, a closed table and a forbidden delete need
  // not be refused with the same one.
  for (const auto& w : writes) {
    const auto answer = server_->request(w.method, w.path, w.body, owner.token);
    EXPECT_GE(answer.status, 400) << w.method << " " << w.path << " " << w.body;
  }
  // Reads the row past the member's rights, to show that neither the PATCH nor the DELETE reached
  // it.
  EXPECT_EQ(server_->sql("select to_json(realm_id) from public.qbo_connections where "
                         "organization_id = $1::uuid",
                         {org}),
            "9130");
}

// The order of runs is the test: each push counts against the one before it, and the log total
// near the end adds up all runs so far. A sync or a row added in between changes the numbers below
// it.
TEST_F(QboFunctionsTest, SyncCountsWhatChangedSinceTheLastOneAndLogsIt) {
  const User owner = signUp("qbo-owner");
  const std::string org = newOrganization(owner);
  const User technician = signUp("qbo-tech");
  addMember(org, technician, "technician");

  // The owner asks, so it cannot be the role that is refused. The answer has status 200 with the
  // sentence under "error", so a client must look at the body to notice it.
  auto notConnected = call("qbo-sync", {{"organization_id", org}, {"direction", "push"}}, owner);
  ASSERT_EQ(notConnected.status, 200) << notConnected.body;
  EXPECT_EQ(notConnected.json(), (Json{{"error", "QuickBooks is not connected."}}));

  connect(org, owner);
  // The technician is a member with a role that may not sync. The bad direction after it comes
  // from the owner of a connected organization, which leaves the direction as the only thing
  // wrong.
  EXPECT_EQ(call("qbo-sync", {{"organization_id", org}, {"direction", "push"}}, technician).status,
            403);
  EXPECT_EQ(call("qbo-sync", {{"organization_id", org}, {"direction", "sideways"}}, owner).status,
            400);

  // Adds the returning clause the SQL helper needs, so the statements below must not end in one,
  // and must take the organization as their single parameter.
  const auto one = [&](const std::string& statement) {
    server_->sql(statement + " returning to_json(id)", {org});
  };
  one("insert into public.clients (organization_id, client_id) values ($1::uuid, 'c-1')");
  one("insert into public.clients (organization_id, client_id) values ($1::uuid, 'c-2')");
  one("insert into public.invoices (organization_id, amount, created_at) values ($1::uuid, 10, "
      "now())");
  one("insert into public.payments (organization_id, amount) values ($1::uuid, 10)");
  one("insert into public.estimates (organization_id, amount, estimate_number) values "
      "($1::uuid, 5, 'E-1')");

  auto first = call("qbo-sync", {{"organization_id", org}, {"direction", "push"}}, owner);
  ASSERT_EQ(first.status, 200) << first.body;
  const Json counters = first.json();
  // Nothing has been sent yet, so both clients count as created and none as updated. Bills stay at
  // 0 because no bill was inserted.
  EXPECT_EQ(counters["customers_created"], 2);
  EXPECT_EQ(counters["customers_updated"], 0);
  EXPECT_EQ(counters["invoices_created"], 1);
  EXPECT_EQ(counters["payments_created"], 1);
  EXPECT_EQ(counters["estimates_created"], 1);
  EXPECT_EQ(counters["bills_created"], 0);
  EXPECT_FALSE(counters.contains("error"));
  const Json lastSync = server_->sql(
      "select to_json(last_sync_at) from public.qbo_connections where organization_id = $1::uuid",
      {org});
  EXPECT_FALSE(lastSync.is_null());

  // Only what changed after that run counts next time; a pull finds nothing.
  server_->sql(
      "update public.clients set updated_at = now() where organization_id = $1::uuid "
      "and client_id = 'c-1' returning to_json(id)",
      {org});
  // Client c-1 existed before the first push and was touched after it, so it is 1 updated and 0
  // created; c-2 was not touched and counts in neither.
  auto second = call("qbo-sync", {{"organization_id", org}, {"direction", "push"}}, owner).json();
  EXPECT_EQ(second["customers_created"], 0);
  EXPECT_EQ(second["customers_updated"], 1);
  EXPECT_EQ(second["invoices_created"], 0);
  auto pulled = call("qbo-sync", {{"organization_id", org}, {"direction", "pull"}}, owner).json();
  // A pull answers with counters of its own. They must be present as zeros, since a missing key
  // would read as null and not equal 0.
  for (const char* key : {"customers_imported", "customers_updated", "invoices_marked_paid",
                          "pos_marked_paid", "vendors_imported", "parts_imported"})
    EXPECT_EQ(pulled[key], 0) << key;
  auto both = call("qbo-sync", {{"organization_id", org}, {"direction", "both"}}, owner).json();
  EXPECT_TRUE(both["message"].is_string()) << both.dump();

  // Four entities a push, one line a pull, both for a two-way run.
  EXPECT_EQ(server_->sql("select to_json(string_agg(direction || ':' || entity_type || ':' || "
                         "message, ',' order by id)) from public.qbo_sync_log where "
                         "organization_id = $1::uuid and direction = 'push' and entity_type = "
                         "'customers'",
                         {org}),
            "push:customers:2 created, 0 updated,push:customers:0 created, 1 updated,"
            "push:customers:0 created, 0 updated");
  // First push 4, second push 4, pull 1, two-way run 4 + 1 = 5: 14 lines. The unconnected,
  // forbidden and "sideways" calls must therefore have logged nothing.
  EXPECT_EQ(server_->sql("select to_json(count(*)) from public.qbo_sync_log where "
                         "organization_id = $1::uuid",
                         {org}),
            4 + 4 + 1 + 5);

  // Another company linked later has been sent none of it: its first push counts everything.
  // Linking the same company again keeps what it was sent.
  const auto relink = [&](const std::string& realm) {
    const auto started = call("qbo-oauth-start", {{"organization_id", org}}, owner);
    EXPECT_EQ(callback(stateOf(started.json().value("url", "")), realm).status, 200);
    return call("qbo-sync", {{"organization_id", org}, {"direction", "push"}}, owner).json();
  };
  // Both clients were already sent to 9130, c-1 even twice, and still count as 2 created for 7777.
  const Json otherCompany = relink("7777");
  EXPECT_EQ(otherCompany["customers_created"], 2) << otherCompany.dump();
  EXPECT_EQ(otherCompany["invoices_created"], 1);
  EXPECT_EQ(otherCompany["estimates_created"], 1);
  // No client changed between the two pushes to 7777, so the answer is 0; if linking again forgot
  // what was sent, it would be 2.
  EXPECT_EQ(relink("7777")["customers_created"], 0);
}

}  // namespace
}  // namespace backend::functions
