/*
 * Runs the auth routes end to end against a server of its own: requests go in over HTTP, and the
 * database is read or changed directly where a test needs a mailed link, a digest or a date in the
 * past. The fixture starts the server once for the suite with e-mail confirmation on, so the tests
 * share one database and keep apart by using fresh addresses. Most of them begin with a confirmed
 * account and its session, then check the status and the error code that clients see. Tables of
 * cases cover inputs that differ in one detail.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "backend/server/auth/secrets.h"
#include "backend/server/auth/testing/own_server.h"
#include "backend/server/core/jwt.h"

namespace backend::auth {
namespace {

using base::Json;
using testing::uniqueEmail;

// Seconds since the epoch, the unit of both a token's exp claim and the time given to totpAt().
int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class AuthServerTest : public testing::OwnServerTest {
 protected:
  // With confirmation on, sign-up returns no session, which is why confirmedSession() needs its
  // database step.
  static void SetUpTestSuite() { startServer({{"auth-confirm-email", "true"}}); }

  // A confirmed account and a fresh session of it: {email, access_token, refresh_token, user}.
  Json confirmedSession(const std::string& tag) {
    // Checks with EXPECT throughout, because ASSERT returns without a value and so cannot stand in
    // a function that returns Json.
    std::string email = uniqueEmail(tag);
    Json body = {{"email", email}, {"password", "pass-word-1"}};
    EXPECT_EQ(server_->request("POST", "/auth/v1/signup", body.dump()).status, 200);
    // Confirms the account in the table instead of following the mail, so tests about other things
    // do not depend on the link.
    server_->sql(
        "update auth.users set email_confirmed_at = now() where email = $1 returning to_json(id)",
        {email});
    auto res = server_->request("POST", "/auth/v1/token?grant_type=password", body.dump());
    EXPECT_EQ(res.status, 200) << res.body;
    Json s = res.json();
    // Added at the top level, so tests can read the address without going through the user object.
    s["email"] = email;
    return s;
  }

  // The newest e-mail sent to `email`: {link, body, kind}.
  static Json latestMail(const std::string& email) {
    // The order matters because one test may send several mails to the same address.
    return server_->sql(
        "select json_build_object('link', link, 'body', body, 'kind', kind) from "
        "public.email_outbox "
        "where to_email = $1 order by id desc limit 1",
        {email});
  }

  // Gives back the whole result unchecked, since several tests expect the refresh to be refused.
  testing::HttpResult refresh(const std::string& token) {
    return server_->request("POST", "/auth/v1/token?grant_type=refresh_token",
                            Json{{"refresh_token", token}}.dump());
  }
};

TEST_F(AuthServerTest, SignUpWaitsForEmailConfirmation) {
  std::string email = uniqueEmail("confirm");
  Json body = {{"email", email}, {"password", "pass-word-1"}};
  auto signup = server_->request(
      "POST", "/auth/v1/signup?redirect_to=baltrune%3A%2F%2Fauth%2Fcallback", body.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  EXPECT_FALSE(signup.json().contains("access_token"));
  EXPECT_EQ(signup.json()["email"], email);

  // The password is right, so the refusal can come from the missing confirmation alone.
  auto early = server_->request("POST", "/auth/v1/token?grant_type=password", body.dump());
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(early.json()["code"], "email_not_confirmed");

  Json mail = server_->sql(
      "select json_build_object('link', link, 'body', body) from public.email_outbox where "
      "to_email = $1 and kind = "
      "'signup' order by id desc limit 1",
      {email});
  ASSERT_TRUE(mail.is_object());
  // The link and code are kept only as digests.
  std::string link = mail["link"];
  // Takes what lies between "token=" and the first '&'. With "token=" at 30 and '&' at 60 it
  // starts at 36 and is 60 - 30 - 6 = 24 long. The token therefore has to be the first parameter
  // of the link.
  std::string token =
      link.substr(link.find("token=") + 6, link.find('&') - link.find("token=") - 6);
  EXPECT_TRUE(server_
                  ->sql("select to_json(count(*)) from auth.one_time_tokens where link_hash = $1 "
                        "or token_hash = $1",
                        {token})
                  .get<int>() == 0);

  // The link is absolute and request() is given a path, so the part before /auth/v1/ is cut off.
  auto follow = server_->request("GET", link.substr(link.find("/auth/v1/")));
  ASSERT_EQ(follow.status, 303) << follow.body;
  std::string location = follow.header("location");
  // rfind with position 0 is a test for a prefix. The sign-up sent no PKCE challenge, so the
  // tokens come in the fragment.
  EXPECT_EQ(location.rfind("baltrune://auth/callback#access_token=", 0), 0u) << location;
  EXPECT_NE(location.find("type=signup"), std::string::npos);
  // The same request as before the confirmation, which now succeeds.
  EXPECT_EQ(server_->request("POST", "/auth/v1/token?grant_type=password", body.dump()).status,
            200);
}

TEST_F(AuthServerTest, RefreshRotatesAndAStaleTokenEndsTheSession) {
  Json s = confirmedSession("rotate");
  std::string r0 = s["refresh_token"];
  auto first = refresh(r0);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string r1 = first.json()["refresh_token"];
  EXPECT_NE(r1, r0);
  // Stored as digests only.
  EXPECT_TRUE(
      server_->sql("select to_json(count(*)) from auth.refresh_tokens where token_hash = $1",
                   {r1}) == 0);
  // Looking the token up by its digest proves that the row exists; the count of 0 above would also
  // hold if nothing had been stored.
  EXPECT_TRUE(
      server_->sql("select to_json(count(*)) from auth.refresh_tokens where token_hash = $1",
                   {sha256Hex(r1)}) == 1);

  // A second refresh racing the first one moments later still works.
  auto racing = refresh(r0);
  // r0 was already exchanged for r1 above, so this is a reuse shortly after the rotation.
  ASSERT_EQ(racing.status, 200) << racing.body;

  // Long after its rotation the old token is a sign of theft: the whole session ends.
  server_->sql(
      "update auth.refresh_tokens set revoked_at = now() - interval '1 hour' where token_hash = $1 "
      "returning to_json(id)",
      {sha256Hex(r0)});
  auto stale = refresh(r0);
  EXPECT_EQ(stale.status, 400);
  EXPECT_EQ(stale.json()["code"], "refresh_token_already_used");
  // r1 had not been used before, so its refusal shows that the session itself is gone and not just
  // the stale token.
  auto after = refresh(r1);
  EXPECT_EQ(after.status, 400);
  EXPECT_EQ(after.json()["code"], "refresh_token_not_found");
  // The access token was issued moments ago; it is refused because its session has ended.
  EXPECT_EQ(
      server_->request("GET", "/auth/v1/user", "", s["access_token"].get<std::string>()).status,
      403);
}

// Windows of one app refreshing the same token at the same moment: every grant answers with the
// session, none is taken for a stolen token.
TEST_F(AuthServerTest, RefreshesOfOneTokenAtTheSameMomentAllKeepTheSession) {
  Json s = confirmedSession("together");
  const std::string token = s["refresh_token"];
  // Sized before the threads start, so each thread writes to an element of its own and no lock is
  // needed. Growing the vector later would move the elements away from under them.
  std::vector<testing::HttpResult> answers(8);
  std::vector<std::thread> windows;
  // answer refers to the vector's element and not to a copy, so the captured reference stays valid
  // after the loop moves on. The results are checked after the joins, on the test's own thread.
  for (auto& answer : answers) windows.emplace_back([&, token] { answer = refresh(token); });
  for (auto& w : windows) w.join();
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.body;
    const std::string access = answer.json()["access_token"];
    // A 200 from the refresh is not enough: each access token has to open the user route too,
    // which it could not if one of the grants had ended the session.
    EXPECT_EQ(server_->request("GET", "/auth/v1/user", "", access).status, 200);
  }
}

TEST_F(AuthServerTest, UserRouteRefusesBadTokens) {
  Json s = confirmedSession("tokens");
  std::string good = s["access_token"];
  // The claims come from a token the server accepts, so each forged case is wrong in a single way:
  // another secret, or an exp ten seconds in the past.
  Json claims = jwt::verify(good, server_->jwtSecret()).claims;
  Json expiredClaims = claims;
  expiredClaims["exp"] = now() - 10;
  struct Case {
    const char* what;
    std::optional<std::string> bearer;
    int status;
    const char* code;
  } cases[] = {
      {"none", std::nullopt, 401, "no_authorization"},
      {"garbage", std::string("not.a.token"), 403, "bad_jwt"},
      {"other secret", jwt::sign(claims, "another-secret-of-enough-length-000000"), 403, "bad_jwt"},
      {"expired", jwt::sign(expiredClaims, server_->jwtSecret()), 403, "bad_jwt"},
      {"anonymous key", server_->anonKey(), 403, "bad_jwt"},
      {"good", good, 200, nullptr},
  };
  // A null code marks the accepted case, which has no error body to compare. It also shows that
  // the token behind the forged ones was good.
  for (const auto& c : cases) {
    auto res = server_->request("GET", "/auth/v1/user", "", c.bearer);
    EXPECT_EQ(res.status, c.status) << c.what << " " << res.body;
    if (c.code) {
      EXPECT_EQ(res.json()["code"], c.code) << c.what;
    }
  }
}

TEST_F(AuthServerTest, BadBodiesAndGrantsGetAuthErrors) {
  // Each row fails at a different stage: parsing the body, choosing the grant, a missing field, an
  // unknown PKCE code and an unknown e-mailed code.
  struct Case {
    const char* path;
    std::string body;
    int status;
    const char* code;
  } cases[] = {
      {"/auth/v1/signup", "{not json", 400, "bad_json"},
      {"/auth/v1/token?grant_type=magic", "{}", 400, "unsupported_grant_type"},
      {"/auth/v1/token?grant_type=refresh_token", "{}", 400, "validation_failed"},
      {"/auth/v1/token?grant_type=pkce", R"({"auth_code":"x","code_verifier":"y"})", 404,
       "flow_state_not_found"},
      {"/auth/v1/verify", R"({"type":"recovery","email":"a@b.co","token":"123456"})", 403,
       "otp_expired"},
  };
  for (const auto& c : cases) {
    auto res = server_->request("POST", c.path, c.body);
    EXPECT_EQ(res.status, c.status) << c.path << " " << res.body;
    EXPECT_EQ(res.json()["code"], c.code) << c.path;
  }
  EXPECT_EQ(server_->request("GET", "/auth/v1/health").status, 200);  // still serving
}

TEST_F(AuthServerTest, EmailedLinksIgnoreForgedHostsAndForeignRedirects) {
  Json s = confirmedSession("links");
  std::string email = s["email"];
  struct Case {
    std::string redirect;
    std::string host;
    std::string linkStart;
    std::string redirectKept;
  } cases[] = {
      {"http://localhost:3000/cb", "", server_->url(), "http%3A%2F%2Flocalhost%3A3000%2Fcb"},
      {"baltrune://auth/callback", "", server_->url(), "baltrune%3A%2F%2Fauth%2Fcallback"},
      {"http://localhost.evil.example/cb", "", server_->url(),
       "redirect_to=http%3A%2F%2F127.0.0.1"},
      {"https://evil.example/", "", server_->url(), "redirect_to=http%3A%2F%2F127.0.0.1"},
      {"http://localhost:@evil.example/steal", "", server_->url(),
       "redirect_to=http%3A%2F%2F127.0.0.1"},
      {"http://localhost@evil.example/", "", server_->url(), "redirect_to=http%3A%2F%2F127.0.0.1"},
      {"", "evil.example", "http://127.0.0.1", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    // The Host header is replaced in the last row alone. Its redirectKept is empty, and find() of
    // an empty string succeeds at 0, so that row tests nothing but the start of the link.
    if (!c.host.empty()) headers.emplace_back("Host", c.host);
    std::string path = "/auth/v1/recover";
    if (!c.redirect.empty()) path += "?redirect_to=" + percentEncode(c.redirect);
    auto res = server_->request("POST", path, Json{{"email", email}}.dump(), std::nullopt, headers);
    ASSERT_EQ(res.status, 200) << res.body;
    // Read again for each case, since every round sends a new mail to the same address.
    std::string link = latestMail(email)["link"];
    EXPECT_EQ(link.rfind(c.linkStart + "/auth/v1/verify?", 0), 0u) << link;
    EXPECT_NE(link.find(c.redirectKept), std::string::npos) << c.redirect << " -> " << link;
  }
}

TEST_F(AuthServerTest, GuessingCodesSpendsThem) {
  Json s = confirmedSession("guess");
  std::string email = s["email"];
  std::string access = s["access_token"];

  // An e-mailed code: five wrong guesses and the right one no longer works.
  ASSERT_EQ(server_->request("POST", "/auth/v1/otp", Json{{"email", email}}.dump()).status, 200);
  std::string body = latestMail(email)["body"];
  // "code is " has 8 characters, and the six after it are the code.
  std::string code = body.substr(body.find("code is ") + 8, 6);
  // Picks a guess that cannot be right by chance: "000000", unless that is the code, then
  // "111111".
  std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) {
    auto res = server_->request("POST", "/auth/v1/verify",
                                Json{{"type", "email"}, {"email", email}, {"token", wrong}}.dump());
    EXPECT_EQ(res.status, 403);
  }
  // The right code, with the type and address of the guesses, so the refusal comes from the
  // guesses before it.
  EXPECT_EQ(server_
                ->request("POST", "/auth/v1/verify",
                          Json{{"type", "email"}, {"email", email}, {"token", code}}.dump())
                .status,
            403);

  // A second-factor challenge: the same after five wrong codes.
  auto enrolled =
      server_->request("POST", "/auth/v1/factors",
                       Json{{"factor_type", "totp"}, {"friendly_name", "a"}}.dump(), access);
  ASSERT_EQ(enrolled.status, 200) << enrolled.body;
  std::string factor = enrolled.json()["id"];
  // The test plays the authenticator app: it decodes the secret from the enrolment and computes
  // the codes itself.
  auto key = base32Decode(enrolled.json()["totp"]["secret"].get<std::string>());
  auto challenge =
      server_->request("POST", "/auth/v1/factors/" + factor + "/challenge", "{}", access);
  std::string challengeId = challenge.json()["id"];
  std::string good = totpAt(*key, now());
  std::string bad = good == "000000" ? "111111" : "000000";
  // All five get the answer for a wrong code, the fifth as well, because the server reads the
  // count before adding to it and sees 4 at that point.
  for (int i = 0; i < 5; ++i) {
    auto res = server_->request("POST", "/auth/v1/factors/" + factor + "/verify",
                                Json{{"challenge_id", challengeId}, {"code", bad}}.dump(), access);
    EXPECT_EQ(res.json()["code"], "mfa_verification_failed");
  }
  // The count is now 5, so the challenge is refused before the code is compared, and the answer is
  // mfa_challenge_expired although the code is right.
  auto late = server_->request("POST", "/auth/v1/factors/" + factor + "/verify",
                               Json{{"challenge_id", challengeId}, {"code", good}}.dump(), access);
  EXPECT_EQ(late.json()["code"], "mfa_challenge_expired") << late.body;
}

// Where the browser is sent at the end of each flow that takes an address to return to.
TEST_F(AuthServerTest, EveryFlowRefusesRedirectsWithUserInfo) {
  // A browser reads "localhost:" here as user info and would go to evil.example.
  const std::string evil = "http://localhost:@evil.example/steal";
  // Begins with '?', so the case that already has a query drops that character and joins the rest
  // with '&'.
  const std::string q = "?redirect_to=" + percentEncode(evil);
  // Opens the newest mailed link as a browser would and returns the address it is sent on to.
  auto followMail = [&](const std::string& email) {
    std::string link = latestMail(email)["link"];
    return server_->request("GET", link.substr(link.find("/auth/v1/"))).header("location");
  };
  // The functions run in the loop below, not while the table is built, so a failure there can be
  // told by its flow name.
  struct Case {
    const char* flow;
    std::function<std::string()> landing;  // the Location the browser ends at
  } cases[] = {
      {"otp",
       [&] {
         Json s = confirmedSession("otp-redirect");
         server_->request("POST", "/auth/v1/otp" + q, Json{{"email", s["email"]}}.dump());
         return followMail(s["email"]);
       }},
      {"recover",
       [&] {
         Json s = confirmedSession("recover-redirect");
         server_->request("POST", "/auth/v1/recover" + q, Json{{"email", s["email"]}}.dump());
         return followMail(s["email"]);
       }},
      {"signup",
       [&] {
         std::string email = uniqueEmail("signup-redirect");
         server_->request("POST", "/auth/v1/signup" + q,
                          Json{{"email", email}, {"password", "pass-word-1"}}.dump());
         return followMail(email);
       }},
      {"a link issued before the check",
       [&] {
         Json s = confirmedSession("stored-redirect");
         std::string email = s["email"];
         server_->request("POST", "/auth/v1/otp", Json{{"email", email}}.dump());
         // Plants the foreign address in the stored token, past the check made when a link is
         // requested. It has to be caught again when the link is followed.
         server_->sql(
             "update auth.one_time_tokens t set redirect_to = $2 from auth.users u where "
             "u.id = t.user_id and u.email = $1 returning to_json(t.id)",
             {email, evil});
         return followMail(email);
       }},
      {"provider sign-in",
       [&] {
         auto start = server_->request("GET", "/auth/v1/authorize?provider=google&" + q.substr(1));
         // Walks the browser's way by hand: authorize leads to the sandbox, the sandbox with a
         // login_hint leads to the callback, and the callback's Location is where the person ends
         // up.
         std::string sandbox = start.header("location");
         sandbox = sandbox.substr(sandbox.find("/auth/v1/")) +
                   "&login_hint=" + percentEncode(uniqueEmail("oauth-redirect"));
         std::string callback = server_->request("GET", sandbox).header("location");
         return server_->request("GET", callback.substr(callback.find("/auth/v1/")))
             .header("location");
       }},
  };
  for (const auto& c : cases) {
    std::string location = c.landing();
    // Landing on the site with a fragment shows that the flow went through to its end with the
    // address replaced; a plain refusal would have no such Location.
    EXPECT_EQ(location.rfind(server_->url() + "#", 0), 0u) << c.flow << ": " << location;
    EXPECT_EQ(location.find("evil"), std::string::npos) << c.flow << ": " << location;
  }
}

TEST_F(AuthServerTest, PasswordsWithNulAreRefused) {
  using namespace std::string_literals;
  // The s suffix keeps all 9 characters. Without it the literal would be read as a C string, which
  // ends at the leading NUL and is empty.
  const std::string nul = "\0abcdefgh"s;
  std::string email = uniqueEmail("nul");
  auto signup =
      server_->request("POST", "/auth/v1/signup", Json{{"email", email}, {"password", nul}}.dump());
  EXPECT_EQ(signup.status, 422) << signup.body;
  EXPECT_EQ(signup.json()["code"], "weak_password");

  Json s = confirmedSession("nul-change");
  // Changing a password is a second way to store one, so it has to refuse the same input as
  // sign-up.
  auto change = server_->request("PUT", "/auth/v1/user", Json{{"password", nul}}.dump(),
                                 s["access_token"].get<std::string>());
  EXPECT_EQ(change.status, 422) << change.body;
  EXPECT_EQ(change.json()["code"], "weak_password");

  // An account whose password was stored cut at its NUL: the hash of "".
  server_->sql(
      "update auth.users set encrypted_password = crypt('', gen_salt('bf', 4)) where email = $1 "
      "returning to_json(id)",
      {s["email"]});
  // Cut at the NUL, each of these becomes "" and would match the stored hash, so none of them may
  // sign in.
  for (const std::string& attempt : {"\0zzzzzzzz"s, ""s, nul}) {
    auto res = server_->request("POST", "/auth/v1/token?grant_type=password",
                                Json{{"email", s["email"]}, {"password", attempt}}.dump());
    // Prints the length, because a password that begins with a NUL cannot be read in the output.
    EXPECT_EQ(res.status, 400) << attempt.size() << " " << res.body;
    EXPECT_EQ(res.json()["code"], "invalid_credentials");
  }
}

TEST_F(AuthServerTest, ChangingThePasswordEndsTheOtherSessions) {
  Json here = confirmedSession("password-change");
  // Signs in a second time with the same account, which gives it two sessions side by side.
  auto second =
      server_->request("POST", "/auth/v1/token?grant_type=password",
                       Json{{"email", here["email"]}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(second.status, 200) << second.body;
  Json other = second.json();

  // Made with the first session's token, so that session is the one to be kept.
  auto change = server_->request("PUT", "/auth/v1/user", Json{{"password", "pass-word-2"}}.dump(),
                                 here["access_token"].get<std::string>());
  ASSERT_EQ(change.status, 200) << change.body;

  // Both halves of the other session are tried: its refresh token here and its access token below,
  // which would otherwise go on working until it expires.
  auto otherRefresh = refresh(other["refresh_token"]);
  EXPECT_EQ(otherRefresh.status, 400);
  EXPECT_EQ(otherRefresh.json()["code"], "refresh_token_not_found");
  EXPECT_EQ(
      server_->request("GET", "/auth/v1/user", "", other["access_token"].get<std::string>()).status,
      403);
  // The session that made the change goes on, so the user is not signed out by it.
  EXPECT_EQ(refresh(here["refresh_token"]).status, 200);
}

TEST_F(AuthServerTest, ADeletedUserLosesTheOrganizationAtOnce) {
  Json s = confirmedSession("deleted");
  std::string token = s["access_token"];
  std::string userId = s["user"]["id"];
  // One statement builds the organization, the membership as owner and the profile, each taking
  // the new id from o.
  std::string org = server_->sql(
      "with o as (insert into public.organizations (name) values ('Deleted user''s shop') "
      "returning id), m as (insert into public.organization_members (organization_id, user_id, "
      "role) select o.id, $1::uuid, 'owner' from o), p as (insert into public.user_profiles "
      "(id, organization_id) select $1::uuid, o.id from o) select to_json(id) from o",
      {userId});
  // The token can read the organization while the user exists, so the refusals below come from the
  // deletion.
  auto before = server_->request("GET", "/rest/v1/organizations?select=id&id=eq." + org, "", token);
  ASSERT_EQ(before.status, 200) << before.body;
  ASSERT_EQ(before.json().size(), 1u);

  server_->sql("delete from auth.users where id = $1::uuid returning to_json(id)", {userId});
  // Both counts at 0 show that deleting the user took the membership and the profile along.
  EXPECT_EQ(server_->sql("select to_json(array[(select count(*) from "
                         "public.organization_members where user_id = $1::uuid), (select "
                         "count(*) from public.user_profiles where id = $1::uuid)])",
                         {userId}),
            Json::array({0, 0}));
  for (const char* method : {"GET", "PATCH"}) {
    // The token is the one that worked above. method is a char pointer, so one side is made a
    // std::string to compare the text and not the addresses.
    auto after = server_->request(method, "/rest/v1/organizations?id=eq." + org,
                                  method == std::string("GET") ? "" : R"({"name":"Taken"})", token);
    EXPECT_EQ(after.status, 401) << method << " " << after.body;
    EXPECT_EQ(after.json()["code"], "PGRST301") << method;
  }
  // Cleans up by hand, as the organization row outlives the user who owned it.
  server_->sql("delete from public.organizations where id = $1::uuid returning to_json(id)", {org});
}

}  // namespace
}  // namespace backend::auth
