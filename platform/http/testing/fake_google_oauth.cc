/*
 * Plays the OAuth server in memory: a consent becomes a grant, and codes, refresh tokens and
 * access tokens each point to a grant by number. A client passes through authorize for a code,
 * trades it at token for both kinds of token, and later returns to token with the refresh token.
 * The scopes and the revoked flag live on the grant, so a revocation takes effect on its tokens
 * without touching them. Resource servers such as the fake Drive call allows to check a request's
 * Authorization header.
 */
#include "platform/http/testing/fake_google_oauth.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "platform/http/http_client.h"
#include "platform/supabase/jwt.h"

namespace http::testing {

std::map<std::string, std::string> decodeForm(const std::string& text) {
  return http::decodeQuery(text);
}

std::map<std::string, std::string> queryOf(SoupServerMessage* msg) {
  // GLib returns null when the URI has no query, and a std::string must not be built from null.
  const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
  return decodeForm(query ? query : "");
}

void respondJson(SoupServerMessage* msg, int status, const std::string& json) {
  LocalServer::respond(msg, status, "application/json", json);
}

namespace {

// The set drops repeats and sorts, so "b a b" passed through words and joined comes back as "a b".
std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

std::string joined(const std::set<std::string>& set) {
  std::string out;
  for (const auto& w : set) out += (out.empty() ? "" : " ") + w;
  return out;
}

void redirect(SoupServerMessage* msg, const std::string& to) {
  LocalServer::respond(msg, 302, "text/plain", "");
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                               to.c_str());
}

}  // namespace

FakeGoogleOAuth::FakeGoogleOAuth()
    : server_([this](SoupServerMessage* msg, const std::string& path) { handle(msg, path); }) {}

// The token must be live and its grant not revoked; an empty scope accepts any grant. Scopes match
// by exact name, so a broader or narrower one does not count.
bool FakeGoogleOAuth::allows(const std::string& authorization, const std::string& scope) const {
  const std::string prefix = "Bearer ";
  if (authorization.rfind(prefix, 0) != 0) return false;
  auto it = access_.find(authorization.substr(prefix.size()));
  if (it == access_.end() || !it->second.live) return false;
  const Grant& grant = grants_.at(it->second.grant);
  return !grant.revoked && (scope.empty() || grant.scopes.count(scope) > 0);
}

void FakeGoogleOAuth::expireAccessTokens() {
  // Entries are marked, not erased, so an expired token can still be revoked. Refresh tokens are
  // untouched, which lets a client fetch a new access token.
  for (auto& [token, access] : access_) access.live = false;
}

std::set<std::string> FakeGoogleOAuth::liveRefreshTokens() const {
  std::set<std::string> out;
  for (const auto& [token, grant] : refresh_) {
    if (!grants_.at(grant).revoked) out.insert(token);
  }
  return out;
}

// Grants, codes and tokens share one counter. Counting from 0, a first consent makes grant 1 and
// 4/code-2, and its exchange gives 1//refresh-3 and ya29.access-4.
std::string FakeGoogleOAuth::issueAccess(int grant) {
  std::string token = "ya29.access-" + std::to_string(++next_);
  access_[token] = Access{grant, true};
  return token;
}

void FakeGoogleOAuth::handle(SoupServerMessage* msg, const std::string& path) {
  if (path == "/o/oauth2/v2/auth") return authorize(msg);
  if (path == "/token") return token(msg);
  if (path == "/revoke") {
    auto form = decodeForm(LocalServer::body(msg));
    // The token may come in the body or, when that holds no form fields, in the query.
    if (form.empty()) form = queryOf(msg);
    const std::string token = form["token"];
    revoked.push_back(token);
    int grant = 0;
    if (auto r = refresh_.find(token); r != refresh_.end()) grant = r->second;
    if (auto a = access_.find(token); a != access_.end()) grant = a->second.grant;
    // Grant numbers are taken after incrementing the counter, which leaves 0 free to mean that
    // neither map knew the token.
    if (grant == 0) return respondJson(msg, 400, R"({"error":"invalid_token"})");
    // Revoking takes back everything the person gave this client.
    for (auto& [id, g] : grants_) g.revoked = true;
    return respondJson(msg, 200, "{}");
  }
  if (path == "/v1/userinfo") {
    if (!allows(LocalServer::header(msg, "Authorization"))) {
      return respondJson(msg, 401, R"({"error":"invalid_token"})");
    }
    return respondJson(msg, 200, nlohmann::json{{"sub", "1001"}, {"email", email}}.dump());
  }
  LocalServer::respond(msg, 404, "text/plain", "not found");
}

void FakeGoogleOAuth::authorize(SoupServerMessage* msg) {
  auto q = queryOf(msg);
  authorizations.push_back({q});
  if (q["client_id"] != clientId) {
    return LocalServer::respond(msg, 400, "text/html", "<html>invalid_client</html>");
  }
  // State comes first so that the outcomes below can append with "&"; this expects a redirect_uri
  // without a query of its own.
  const std::string back = q["redirect_uri"] + "?state=" + http::encodeComponent(q["state"]);
  if (q["code_challenge"].empty() || q["code_challenge_method"] != "S256") {
    return redirect(msg, back + "&error=invalid_request");
  }
  if (refuseConsent) return redirect(msg, back + "&error=access_denied");
  std::set<std::string> granted;
  // Scopes in uncheckScopes are left out, as if the person had cleared their boxes. Consent still
  // succeeds, so the client must read the returned scope to learn what it got.
  for (const auto& s : words(q["scope"])) {
    if (!uncheckScopes.count(s)) granted.insert(s);
  }
  // Adds the scopes of earlier unrevoked grants: with "email" granted before and "drive" asked
  // now, the new grant holds both.
  if (q["include_granted_scopes"] == "true") {
    for (const auto& [id, g] : grants_) {
      if (!g.revoked) granted.insert(g.scopes.begin(), g.scopes.end());
    }
  }
  const int grant = ++next_;
  grants_[grant] = Grant{granted, false};
  const std::string code = "4/code-" + std::to_string(++next_);
  // The challenge and redirect URI are kept for token to compare when the code is exchanged.
  codes_[code] = Code{q["code_challenge"], q["redirect_uri"], grant, false};
  redirect(msg, back + "&code=" + http::encodeComponent(code) +
                    "&scope=" + http::encodeComponent(joined(granted)));
}

void FakeGoogleOAuth::token(SoupServerMessage* msg) {
  auto form = decodeForm(LocalServer::body(msg));
  tokenRequests.push_back(form);
  const auto invalidGrant = [msg] {
    respondJson(msg, 400, R"({"error":"invalid_grant","error_description":"Bad Request"})");
  };
  if (form["client_id"] != clientId) {
    return respondJson(msg, 401, R"({"error":"invalid_client"})");
  }
  if (form["grant_type"] == "authorization_code") {
    auto it = codes_.find(form["code"]);
    // The end test must come first, as the others dereference it. A failed attempt does not use up
    // the code; it is marked used only once all checks pass.
    if (it == codes_.end() || it->second.used || it->second.redirectUri != form["redirect_uri"] ||
        supabase::codeChallengeS256(form["code_verifier"]) != it->second.challenge) {
      return invalidGrant();
    }
    it->second.used = true;
    const int grant = it->second.grant;
    const std::string refresh = "1//refresh-" + std::to_string(++next_);
    refresh_[refresh] = grant;
    // The lifetime is only reported: no clock runs here, and an access token works until
    // expireAccessTokens or a revocation.
    return respondJson(msg, 200,
                       nlohmann::json{{"access_token", issueAccess(grant)},
                                      {"expires_in", 3599},
                                      {"refresh_token", refresh},
                                      {"scope", joined(grants_[grant].scopes)},
                                      {"token_type", "Bearer"}}
                           .dump());
  }
  if (form["grant_type"] == "refresh_token") {
    auto it = refresh_.find(form["refresh_token"]);
    if (refuseRefresh || it == refresh_.end() || grants_[it->second].revoked) {
      return invalidGrant();
    }
    // No refresh_token is returned, so the client must keep the one it has, which stays valid for
    // further use.
    return respondJson(msg, 200,
                       nlohmann::json{{"access_token", issueAccess(it->second)},
                                      {"expires_in", 3599},
                                      {"scope", joined(grants_[it->second].scopes)},
                                      {"token_type", "Bearer"}}
                           .dump());
  }
  respondJson(msg, 400, R"({"error":"unsupported_grant_type"})");
}

}  // namespace http::testing
