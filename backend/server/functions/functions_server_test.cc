/*
 * Drives the functions over HTTP and then reads the database directly, so that both the answer and
 * what was stored are checked. The tests create their own users, organizations and clients, mostly
 * in one SQL statement that returns the new ids as JSON, and pass those ids to the requests that
 * follow. Tables of cases hold the refusals, each sent with everything else valid so that the
 * status points at one cause. The outbox and log rows show which calls took effect and which were
 * turned away.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "backend/server/auth/testing/own_server.h"

namespace backend::functions {
namespace {

using base::Json;

using FunctionsServerTest = testing::OwnServerTest;

// Follows one report from the request to its outbox row by the id in the answer, then tries names,
// methods and bodies that must be refused.
TEST_F(FunctionsServerTest, CallsAreRecordedAndUnknownNamesAre404) {
  std::string email = testing::uniqueEmail("fn");
  auto signup = server_->request("POST", "/auth/v1/signup",
                                 Json{{"email", email}, {"password", "pass-word-1"}}.dump());
  // ASSERT rather than EXPECT, because the next lines read fields that the body of a failed signup
  // would not have.
  ASSERT_EQ(signup.status, 200) << signup.body;
  std::string token = signup.json()["access_token"];
  std::string user = signup.json()["user"]["id"];

  Json report = {{"message", "boom"}, {"level", "error"}};
  auto filed = server_->request("POST", "/functions/v1/create-github-issue", report.dump(), token);
  ASSERT_EQ(filed.status, 200) << filed.body;
  std::string url = filed.json()["url"];
  // The answer's address ends in the outbox row's id, so ".../issues/17" gives "17" and leads
  // straight to the row this call wrote.
  std::string id = url.substr(url.rfind('/') + 1);
  Json row = server_->sql(
      "select json_build_object('name', function_name, 'body', body, 'caller', caller, 'role', "
      "caller_role) from "
      "public.function_outbox where id = $1::bigint",
      {id});
  // The whole object is compared. The body is the report exactly as it was sent, while the caller
  // and role come from the bearer token and not from anything in the report.
  EXPECT_EQ(row, (Json{{"name", "create-github-issue"},
                       {"body", report},
                       {"caller", user},
                       {"role", "authenticated"}}));

  // All of these carry a valid token, so none can fail for want of a sign-in. The GET with an
  // empty body expects 405 and not 400, which holds the function to checking the method before the
  // body.
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
  } cases[] = {
      {"POST", "/functions/v1/no-such-function", "{}", 404},
      {"POST", "/functions/v1/create-github-issue/extra", "{}", 404},
      {"GET", "/functions/v1/create-github-issue", "", 405},
      {"POST", "/functions/v1/create-github-issue", "[1]", 400},
      {"GET", "/functions/v1/organization-invite", "", 405},
      {"POST", "/functions/v1/organization-invite", "[1]", 400},
      {"POST", "/functions/v1/organization-invite", R"({"organization_id": "not-an-id"})", 400},
      {"POST", "/functions/v1/organization-accept-invite", "{}", 400},
      {"POST", "/functions/v1/organization-accept-invite", R"({"token": 7})", 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_->request(c.method, c.path, c.body, token).status, c.status) << c.path;
  }
}

// A portal action is a database function of the token and the body; the dispatcher answers for
// names it does not know and for tokens the check refuses.
TEST_F(FunctionsServerTest, PortalCallsRunTheirActionAfterTheTokenCheck) {
  const std::string tag = testing::uniqueEmail("portal").substr(0, 12);
  // The name is joined into SQL text below, so it is kept to letters, digits and an underscore: a
  // hash of 7654321 gives "echo_54321".
  const std::string action = "echo_" + std::to_string(std::hash<std::string>{}(tag) % 100000);
  // The request's action picks the function by its suffix: "echo_54321" sent to portal-data runs
  // portal_data_echo_54321. The client_id it returns comes from the token check, so the answer
  // shows which client the token was resolved to.
  server_->sql("create or replace function app_private.portal_data_" + action +
               "(p_token text, p_body jsonb) returns jsonb language plpgsql as $$ declare c "
               "record; begin c := app_private.portal_token_client(p_token); return "
               "jsonb_build_object('ok', true, 'client_id', c.client_id, 'note', p_body->'note'); "
               "end $$");
  // The client is built from the rows that the first insert returns, because a statement does not
  // see its own inserts when it reads the tables.
  const Json ids = server_->sql(
      "with o as (insert into public.organizations (name) values ('Portal Co') returning id), "
      "c as (insert into public.clients (organization_id, client_id) select id, 'p-1' from o "
      "returning id, organization_id) select json_build_object('org', organization_id, "
      "'client', id) from c");
  // Two tokens of the same length and form, so that only expires_at sets them apart: null for the
  // live one, a second ago for the other.
  const std::string live(38, 'a'), expired(38, 'b');
  server_->sql(
      "insert into public.client_portal_tokens (organization_id, client_id, access_token, "
      "expires_at) values ($1::uuid, $2::bigint, $3, null), ($1::uuid, $2::bigint, $4, now() - "
      "interval '1 second')",
      {ids["org"].get<std::string>(), std::to_string(ids["client"].get<long long>()), live,
       expired});

  // No bearer is passed, so the access_token in the body is all that identifies the customer.
  auto call = [&](const Json& body) {
    return server_->request("POST", "/functions/v1/portal-data", body.dump());
  };
  // The apostrophe and the emoji must come back unchanged, which would fail if the body were
  // pasted into the SQL text or lost its encoding on the way.
  auto ok = call({{"access_token", live}, {"action", action}, {"note", "it's 🙂"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json(), (Json{{"ok", true}, {"client_id", ids["client"]}, {"note", "it's 🙂"}}));

  // A refused token is answered with status 200 and ok false, in the same words whether it has
  // expired, is one character short, differs only in case, holds SQL or is empty.
  const Json refusal = {{"ok", false}, {"error", "This portal link is invalid or has expired."}};
  for (const std::string& token : {expired, std::string(37, 'a'), std::string(38, 'A'),
                                   std::string("a'; select 1 --"), std::string()}) {
    auto refused = call({{"access_token", token}, {"action", action}});
    EXPECT_EQ(refused.status, 200) << token;
    EXPECT_EQ(refused.json(), refusal) << token;
  }
  // The token is live here, so the 400 can come only from the action's name. "Echo" and "x(); --"
  // are not plain lower-case names, and the empty string names nothing.
  for (const std::string& unknown : {std::string("no_such_action"), std::string("Echo"),
                                     std::string("x(); --"), std::string()}) {
    auto answer = call({{"access_token", live}, {"action", unknown}});
    EXPECT_EQ(answer.status, 400) << unknown;
    EXPECT_EQ(answer.json()["error"], "Unknown action.") << unknown;
  }
  EXPECT_EQ(server_->request("POST", "/functions/v1/portal-sign", "[1]").status, 400);

  // An action whose own work calls a function that is missing fails as that failure, not as an
  // unknown action; one dropped after it was found is unknown again, in every process.
  const std::string broken = action + "_broken";
  // PostgreSQL accepts this definition because a plpgsql body's calls are looked up only when it
  // runs. The call then fails with the same kind of error, an undefined function, that a missing
  // action would give, so the dispatcher has to tell the two apart.
  server_->sql("create or replace function app_private.portal_data_" + broken +
               "(p_token text, p_body jsonb) returns jsonb language plpgsql as $$ begin return "
               "app_private.portal_test_no_such_helper(p_token); end $$");
  for (int i = 0; i < 3; ++i) {
    auto failed = call({{"access_token", live}, {"action", broken}});
    EXPECT_EQ(failed.status, 500) << failed.body;
    EXPECT_EQ(failed.json()["error"], "Function failed");
  }
  server_->sql("drop function app_private.portal_data_" + broken + "(text, jsonb)");
  server_->sql("drop function app_private.portal_data_" + action + "(text, jsonb)");
  // This action answered successfully earlier in the test, so anything remembered about it must be
  // given up. The call is repeated to give more than one server process a chance to answer.
  for (int i = 0; i < 6; ++i) {
    auto gone = call({{"access_token", live}, {"action", action}});
    EXPECT_EQ(gone.status, 400) << gone.body;
    EXPECT_EQ(gone.json()["error"], "Unknown action.");
  }
}

// The database's text holds no NUL character: one anywhere in a call's body, in a value, a name,
// deep in a list or as a raw byte, is refused at once, for any function and any caller.
TEST_F(FunctionsServerTest, ANulCharacterAnywhereIsRefusedBeforeTheFunctionRuns) {
  // The insert leaves access_token out, so the token used below is the one the column's default
  // generates.
  const Json ids = server_->sql(
      "with o as (insert into public.organizations (name) values ('Nul Co') returning id), "
      "c as (insert into public.clients (organization_id, client_id) select id, 'n-' || "
      "gen_random_uuid() from o returning id, organization_id), t as (insert into "
      "public.client_portal_tokens (organization_id, client_id) select organization_id, id from c "
      "returning access_token) select json_build_object('token', access_token) from t");
  const std::string token = ids["token"];
  auto signup = server_->request(
      "POST", "/auth/v1/signup",
      Json{{"email", testing::uniqueEmail("nul")}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  // The second caller is a real owner, but of an organization that has nothing to do with the
  // token's client.
  server_->sql(
      "with o as (insert into public.organizations (name) values ('Other Co') returning id) "
      "insert into public.organization_members (organization_id, user_id, role) select id, "
      "$1::uuid, 'owner' from o returning to_json(true)",
      {signup.json()["user"]["id"].get<std::string>()});
  const std::string stranger = signup.json()["access_token"];

  // The length is needed: built from the literal alone, the string would end at the NUL and hold
  // just "a".
  const std::string nul("a\0b", 3);
  // The control request, the same token with no NUL in the body. It must succeed for both callers,
  // or the refusals below could be due to the token or the bearer.
  const Json payments = {{"access_token", token}, {"action", "list_payments"}};
  struct Case {
    const char* function;
    Json body;
  } cases[] = {
      {"portal-data", {{"access_token", token + nul}, {"action", "list_payments"}}},
      {"portal-data", {{"access_token", token}, {"action", "list_payments"}, {"note", nul}}},
      {"portal-data", "{\"access_token\": \"" + token + "\"}" + nul},
      {"portal-sign",
       {{"access_token", token},
        {"action", "accept_estimate"},
        {"estimate_id", 1},
        {"signature_name", nul}}},
      {"portal-sign", {{"access_token", token}, {"action", "decline_estimate"}, {nul, 1}}},
      {"quote-portal-api", {{"action", "submit"}, {"slug", "any"}, {"name", nul}}},
      {"quote-portal-api",
       {{"action", "resolve"}, {"slug", "any"}, {"extra", {{"deep", Json::array({"ok", nul})}}}}},
      {"show-mrp-live", {{"action", "lookup"}, {"product_id", nul}}},
      {"show-mrp-live", {{"action", "lookup"}, {"items", Json::array({1, {{nul, true}}})}}},
  };
  // Run once with no bearer and once as the stranger, as the refusal must not depend on who calls.
  for (const auto& bearer : {std::optional<std::string>(), std::optional(stranger)}) {
    const auto control =
        server_->request("POST", "/functions/v1/portal-data", payments.dump(), bearer);
    EXPECT_EQ(control.status, 200) << control.body;
    for (const auto& k : cases) {
      // A text body is sent as it is: a raw NUL byte after the JSON.
      const std::string sent = k.body.is_string() ? k.body.get<std::string>() : k.body.dump();
      const auto answer =
          server_->request("POST", "/functions/v1/" + std::string(k.function), sent, bearer);
      EXPECT_EQ(answer.status, 400) << k.function << " " << k.body.dump() << ": " << answer.body;
      // A missing message reads as the empty string, so a refusal of another shape fails the
      // comparison with its details printed and does not throw.
      EXPECT_EQ(answer.json().value("message", ""),
                "The request must not contain a NUL character (\\u0000).")
          << k.function << " " << k.body.dump();
    }
  }
}

// Every text is logged; one the gateway would take is also queued in the outbox, pointing at its
// log row, with a client of another organization recorded as none.
TEST_F(FunctionsServerTest, SendSmsLogsEveryAttemptAndQueuesWhatGoesOut) {
  auto signup = server_->request(
      "POST", "/auth/v1/signup",
      Json{{"email", testing::uniqueEmail("sms")}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  const std::string token = signup.json()["access_token"];
  const std::string user = signup.json()["user"]["id"];
  // Two organizations with one client each, and the user owns only Texts Co. That makes "mine" a
  // client the sender may name and "theirs" one that exists but belongs elsewhere.
  const Json ids = server_->sql(
      "with o as (insert into public.organizations (name, sms_enabled) values ('Texts Co', true), "
      "('Other Co', true) returning id, name), m as (insert into public.organization_members "
      "(organization_id, user_id, role) select id, $1::uuid, 'owner' from o where name = 'Texts "
      "Co'), c as (insert into public.clients (organization_id, client_id) select id, 'sms-' || "
      "name from o returning id, organization_id) select json_build_object('org', (select id "
      "from o where name = 'Texts Co'), 'mine', (select c.id from c join o on o.id = "
      "c.organization_id where o.name = 'Texts Co'), 'theirs', (select c.id from c join o on o.id "
      "= c.organization_id where o.name = 'Other Co'))",
      {user});
  const std::string org = ids["org"];

  struct Case {
    // Also the key by which the log and outbox rows are found again, so every case needs a number
    // of its own.
    const char* phone;
    Json client;
    Json loggedClient;    // what the log and the outbox record
    const char* refusal;  // the answer's error, or none when it was queued
  } cases[] = {
      {"+1 555 0100", ids["mine"], ids["mine"], nullptr},
      {"+1 555 0101", ids["theirs"], nullptr, nullptr},
      {"+1 555 0102", nullptr, nullptr, nullptr},
      {"12", ids["mine"], ids["mine"], "The number is not a valid phone number."},
  };
  for (const auto& c : cases) {
    Json body = {{"organization_id", org},
                 {"to_phone", c.phone},
                 {"body", "Reminder ✓ it's due"},
                 {"message_type", "invoice_reminder"}};
    // With no client the key is left out altogether, not sent as null.
    if (!c.client.is_null()) body["client_id"] = c.client;
    auto sent = server_->request("POST", "/functions/v1/send-sms", body.dump(), token);
    ASSERT_EQ(sent.status, 200) << c.phone << " " << sent.body;
    // Read for refused texts too: the number "12" is never queued but must still leave a log row.
    const Json log = server_->sql(
        "select json_build_object('id', id, 'status', status, 'error', error_message, 'client', "
        "client_id, 'text', body) from public.sms_messages where organization_id = $1::uuid and "
        "to_phone = $2",
        {org, c.phone});
    ASSERT_TRUE(log.is_object()) << c.phone;
    EXPECT_EQ(log["client"], c.loggedClient) << c.phone;
    EXPECT_EQ(log["text"], "Reminder ✓ it's due") << c.phone;
    // json_agg over no rows gives null, so coalesce turns "nothing queued" into an empty array
    // that can be compared.
    const Json queued = server_->sql(
        "select coalesce(json_agg(json_build_object('body', body, 'caller', caller, 'role', "
        "caller_role)), '[]') from public.function_outbox where function_name = 'send-sms' and "
        "body->>'organization_id' = $1 and body->>'to_phone' = $2",
        {org, c.phone});
    // A refusal still has status 200; the error field tells it from a queued text, and the log row
    // keeps the same sentence.
    if (c.refusal) {
      EXPECT_EQ(sent.json(), (Json{{"error", c.refusal}})) << c.phone;
      EXPECT_EQ(log["status"], "failed") << c.phone;
      EXPECT_EQ(log["error"], c.refusal) << c.phone;
      EXPECT_EQ(queued, Json::array()) << c.phone;
      continue;
    }
    EXPECT_EQ(sent.json(), (Json{{"status", "queued"}, {"message_id", log["id"]}})) << c.phone;
    EXPECT_EQ(log["status"], "queued") << c.phone;
    // The queued body is not just a copy of the request. It gains the log row's id, and client_id
    // is present even when it is null: the text to 0101 names the other organization's client and
    // is queued with none.
    EXPECT_EQ(queued, (Json::array({Json{{"body", Json{{"organization_id", org},
                                                       {"to_phone", c.phone},
                                                       {"body", "Reminder ✓ it's due"},
                                                       {"message_type", "invoice_reminder"},
                                                       {"client_id", c.loggedClient},
                                                       {"sms_message_id", log["id"]}}},
                                         {"caller", user},
                                         {"role", "authenticated"}}})))
        << c.phone;
  }
}

// Only the service runs the scheduled work; for one organization it runs at the time given.
TEST_F(FunctionsServerTest, ScheduledTasksRunForTheServiceAtTheTimeGiven) {
  auto signup = server_->request(
      "POST", "/auth/v1/signup",
      Json{{"email", testing::uniqueEmail("tasks")}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  const std::string token = signup.json()["access_token"];
  // The review request falls due in two hours, between the two times passed in below: one hour
  // must leave it pending and three must send it.
  const Json ids = server_->sql(
      "with o as (insert into public.organizations (name) values ('Tasks Co') returning id), "
      "c as (insert into public.clients (organization_id, client_id, email) select id, "
      "gen_random_uuid()::text, 'due@example.com' from o returning id, organization_id), "
      "r as (insert into public.review_requests (organization_id, client_id, status, review_url, "
      "send_after) select organization_id, id, 'pending', 'https://g.page/r/x', now() + "
      "interval '2 hours' from c returning id) select json_build_object('org', (select id from "
      "o), 'request', (select id from r))");
  auto status = [&] {
    return server_->sql(
        "select to_json(status) from public.review_requests where id = "
        "$1::bigint",
        {std::to_string(ids["request"].get<long long>())});
  };
  const std::string org = ids["org"];
  // The organization_id keeps a run to this test's own organization, so moving the time forward
  // does not set off work for others.
  auto run = [&](const std::string& now, const std::optional<std::string>& bearer) {
    return server_->request("POST", "/functions/v1/run-scheduled-tasks",
                            Json{{"now", now}, {"organization_id", org}}.dump(), bearer);
  };
  // Both times are taken from the database's clock, the one that set send_after, so a difference
  // between machines cannot shift the result.
  const std::string later = server_->sql("select to_json(now() + interval '3 hours')");
  EXPECT_EQ(run(later, token).status, 403);
  EXPECT_EQ(run(later, std::nullopt).status, 403);
  // This time is past the due time, so a refused call that had done any of the work would show
  // here as "sent".
  EXPECT_EQ(status(), "pending");

  const std::string soon = server_->sql("select to_json(now() + interval '1 hour')");
  auto early = run(soon, server_->serviceKey());
  ASSERT_EQ(early.status, 200) << early.body;
  // Both tasks are reported, in the order the module lists them, even though the review request
  // was not yet due.
  EXPECT_EQ(early.json()["ran"], Json::array({"marketing-hourly", "show-catalog-sync"}));
  EXPECT_EQ(status(), "pending");
  EXPECT_EQ(run(later, server_->serviceKey()).status, 200);
  EXPECT_EQ(status(), "sent");
}

}  // namespace
}  // namespace backend::functions
