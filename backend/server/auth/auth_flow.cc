// What the sign-in flows share: request helpers, sessions and tokens, e-mail, redirects.
#include "backend/server/auth/auth_flow.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include "backend/server/auth/password.h"
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/redirect_allow.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/jwt.h"

namespace backend::auth::internal {

// Wall-clock time, because the result goes into the iat and exp claims, which count from the Unix
// epoch.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Returns the error rather than throwing it, so callers write the throw themselves. Keys in
// `extra` are merged last and replace "code" or "message" if they have the same name.
HttpError authError(int status, const std::string& code, const std::string& message, Json extra) {
  Json body = {{"code", code}, {"message", message}};
  body.update(extra);
  return HttpError(status, body);
}

Json bodyObject(const Request& r) {
  // An empty body counts as an empty object, so the caller's own field checks report what is
  // missing instead of bad_json.
  if (r.body.empty()) return Json::object();
  auto j = base::json::tryParseLimited(r.body);
  if (!j || !j->is_object()) {
    throw authError(400, "bad_json", "Could not parse request body as JSON");
  }
  return *j;
}

// A missing key and a value of another type both read as "", so {"email": 5} is treated like no
// e-mail at all.
std::string text(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: passing a negative char to tolower is undefined
  // behaviour.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string checkedEmail(const Json& body) {
  static const std::regex kEmail(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  std::string email = lower(text(body, "email"));
  if (email.empty()) throw authError(400, "validation_failed", "Email address is required");
  // The length is tested first, which bounds the input the regex has to work through.
  if (email.size() > 255 || !std::regex_match(email, kEmail)) {
    throw authError(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  return email;
}

void checkPasswordStrength(const std::string& password, size_t minLength) {
  if (auto problem = checkNewPassword(password, minLength)) {
    throw authError(
        422, "weak_password", problem->message,
        {{"weak_password",
          {{"reasons", Json::array({problem->reason})}, {"message", problem->message}}}});
  }
}

// With '#' the parameters become the fragment; any other separator means the query. There "/x"
// gets "?a=1" and "/x?y=2" gets "&a=1". Values must already be percent-encoded.
std::string withParams(const std::string& address, const std::string& params, char separator) {
  if (separator == '#') return address + "#" + params;
  return address + (address.find('?') == std::string::npos ? "?" : "&") + params;
}

Flow::Flow(const AuthConfig& c, const Settings& s, const Request& r, Db& db)
    : c_(c), s_(s), r_(r), db_(db) {
  // c_ is this request's own copy, so filling in the site URL from the request does not change the
  // shared configuration.
  if (c_.siteUrl.empty()) c_.siteUrl = publicBaseUrl(r, s);
}

// The statement should yield one JSON value, hence the to_json and json_build_object in the
// queries here. Callers check for null where no row may match.
Json Flow::one(const std::string& sql, const std::vector<Param>& params) {
  return queryJson(db_, sql, params);
}

Json Flow::userJson(const std::string& userId) {
  return one("select auth.user_json($1::uuid)", {userId});
}

std::string Flow::allowedRedirect(const std::string& wanted) const {
  if (wanted.empty()) return c_.siteUrl;
  std::vector<std::string> allowed = c_.redirectAllow;
  // The site URL is added to the list, so it is accepted as a target without being configured
  // there.
  allowed.push_back(c_.siteUrl);
  // Never send a browser (and a code) to an address not on the list.
  return redirectAllowed(wanted, allowed) ? wanted : c_.siteUrl;
}

std::string Flow::redirectParam() const {
  return allowedRedirect(r_.queryValue("redirect_to").value_or(""));
}

// Creates a session for `userId` with the first authentication method and answers with it.
Json Flow::newSession(const std::string& userId, const std::string& method) {
  Json amr = Json::array({{{"method", method}, {"timestamp", nowSeconds()}}});
  std::string sessionId = one("insert into auth.sessions (user_id, amr) values ($1::uuid, "
                              "$2::jsonb) returning to_json(id)",
                              {userId, amr.dump()})
                              .get<std::string>();
  run("update auth.users set last_sign_in_at = now(), updated_at = now() where id = $1::uuid",
      {userId});
  // No parent: this refresh token is the first of its session's chain.
  return sessionResponse(sessionId, std::nullopt);
}

// Issues a refresh token for the session (child of `parent` when rotating) and a fresh access
// token carrying the session's assurance level and methods.
Json Flow::sessionResponse(const std::string& sessionId, std::optional<long long> parent) {
  Json session =
      one("select json_build_object('user_id', user_id, 'aal', aal, 'amr', amr) from "
          "auth.sessions where id = $1::uuid",
          {sessionId});
  // Checked before anything is inserted, so a session that is gone gets no new refresh token.
  if (session.is_null()) throw authError(403, "session_not_found", "Session not found");
  std::string userId = session["user_id"];
  std::string refresh = randomToken(24);
  // Only the hash is stored; the token itself leaves in the response below and cannot be read back
  // from the table.
  run("insert into auth.refresh_tokens (token_hash, user_id, session_id, parent_id) values ($1, "
      "$2::uuid, $3::uuid, "
      "$4::bigint)",
      {sha256Hex(refresh), userId, sessionId,
       parent ? Param(std::to_string(*parent)) : std::nullopt});
  run("update auth.sessions set updated_at = now() where id = $1::uuid", {sessionId});
  // Read anew on each issue, so a refreshed access token carries the user's current e-mail and
  // metadata.
  Json user = userJson(userId);
  int64_t iat = nowSeconds();
  int64_t exp = iat + c_.jwtExpirySeconds;
  // aal and amr come from the session row, so a change there shows in the next token issued.
  // session_id is what requireUser later uses to find that row again.
  Json claims = {{"iss", c_.siteUrl + "/auth/v1"},
                 {"sub", userId},
                 {"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", iat},
                 {"email", user["email"]},
                 {"phone", ""},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", user["user_metadata"]},
                 {"role", "authenticated"},
                 {"aal", session["aal"]},
                 {"amr", session["amr"]},
                 {"session_id", sessionId},
                 {"is_anonymous", false}};
  return Json{{"access_token", jwt::sign(claims, c_.jwtSecret)},
              {"token_type", "bearer"},
              {"expires_in", c_.jwtExpirySeconds},
              {"expires_at", exp},
              {"refresh_token", refresh},
              {"user", user}};
}

// The signed-in caller of this request, from its bearer token and a live session.
Flow::Authed Flow::requireUser() {
  auto token = r_.bearerToken();
  if (!token)
    throw authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
  jwt::Verified v = jwt::verify(*token, c_.jwtSecret);
  if (!v.ok()) {
    throw authError(
        403, "bad_jwt",
        std::string("invalid JWT: unable to parse or verify signature, ") + jwt::describe(v.error));
  }
  Authed a;
  a.claims = v.claims;
  a.userId = text(v.claims, "sub");
  a.sessionId = text(v.claims, "session_id");
  // One answer covers both a missing sub and a role other than "authenticated", though the message
  // names only the first.
  if (a.userId.empty() || text(v.claims, "role") != "authenticated") {
    throw authError(403, "bad_jwt", "invalid claim: missing sub claim");
  }
  // A good signature is not enough: the session row must still exist and belong to the same user,
  // so deleting it ends its access tokens before their exp. An empty session_id is bound as NULL,
  // which matches no row, whereas "" would fail the uuid cast.
  Json s =
      one("select json_build_object('aal', s.aal) from auth.sessions s where s.id = $1::uuid and "
          "s.user_id = "
          "$2::uuid",
          {a.sessionId.empty() ? Param() : Param(a.sessionId), a.userId});
  if (s.is_null())
    throw authError(403, "session_not_found",
                    "Session from session_id claim in JWT does not exist");
  // Taken from the row, not the token's claim, so a level changed since the token was issued
  // counts at once.
  a.aal = s["aal"];
  return a;
}

// Only queues a row in the outbox. It runs in the caller's transaction, so a rollback drops the
// mail as well.
void Flow::sendMail(const std::string& to, const std::string& kind, const std::string& subject,
                    const std::string& body, const std::string& link) {
  run("insert into public.email_outbox (to_email, kind, subject, body, link) values ($1, $2, $3, "
      "$4, $5)",
      {to, kind, subject, body, link});
}

// Returns the id of the stored flow, or nothing when the body has no code_challenge, which means
// the client is not using PKCE. In that case the method is not even checked. `userId` may be empty
// and is then stored as NULL.
std::optional<std::string> Flow::pkceFlow(const Json& body, const std::string& providerType,
                                          const std::string& method,
                                          const std::optional<std::string>& userId,
                                          const std::string& redirectTo) {
  std::string challenge = text(body, "code_challenge");
  // Lowercased before the check and the insert, so "S256" and "s256" are stored alike.
  std::string challengeMethod = lower(text(body, "code_challenge_method"));
  if (challenge.empty()) return std::nullopt;
  if (!pkceMethodKnown(challengeMethod)) {
    throw authError(400, "validation_failed", "code challenge method not supported");
  }
  return one("insert into auth.flow_state (user_id, code_challenge, code_challenge_method, "
             "provider_type, "
             "authentication_method, redirect_to) values ($1::uuid, $2, $3, $4, $5, $6) "
             "returning to_json(id)",
             {userId, challenge, challengeMethod, providerType, method, redirectTo})
      .get<std::string>();
}

// Stores a fresh code and link for `type`, replacing an older one, and returns {code, link}.
std::pair<std::string, std::string> Flow::oneTimeToken(const std::string& userId,
                                                       const std::string& type,
                                                       const std::string& linkType,
                                                       const std::string& redirectTo,
                                                       const std::optional<std::string>& flowId) {
  std::string code = randomDigits(6);
  std::string linkToken = randomToken(24);
  // There is one row per user and token type, so a new request overwrites both hashes and the
  // earlier code and link stop matching. Resetting created_at makes the row's age count from this
  // issue.
  run("insert into auth.one_time_tokens (user_id, token_type, token_hash, link_hash, "
      "redirect_to, flow_state_id) "
      "values ($1::uuid, $2, $3, $4, $5, $6::uuid) on conflict (user_id, token_type) do update "
      "set token_hash = "
      "excluded.token_hash, link_hash = excluded.link_hash, redirect_to = excluded.redirect_to, "
      "flow_state_id = "
      "excluded.flow_state_id, created_at = now()",
      {userId, type, sha256Hex(code), sha256Hex(linkToken), redirectTo, flowId});
  // The link carries its own long token, never the six-digit code. `linkType` is the name shown in
  // the address and may differ from the `type` that keys the row.
  std::string link = c_.siteUrl + "/auth/v1/verify?token=" + percentEncode(linkToken) +
                     "&type=" + linkType + "&redirect_to=" + percentEncode(redirectTo);
  return {code, link};
}

std::string Flow::createUser(const std::string& email, const std::optional<std::string>& hash,
                             const Json& metadata, const std::string& provider, bool confirmed) {
  Json app = {{"provider", provider}, {"providers", Json::array({provider})}};
  // The case has no else branch, so an unconfirmed user gets NULL in email_confirmed_at. An absent
  // `hash` likewise leaves the password NULL.
  std::string id = one("insert into auth.users (email, encrypted_password, raw_app_meta_data, "
                       "raw_user_meta_data, "
                       "email_confirmed_at) values ($1, $2, $3::jsonb, $4::jsonb, case when "
                       "$5::bool then now() "
                       "end) returning to_json(id)",
                       {email, hash, app.dump(), metadata.dump(), confirmed ? "true" : "false"})
                       .get<std::string>();
  Json identity = {
      {"sub", id}, {"email", email}, {"email_verified", confirmed}, {"phone_verified", false}};
  run("insert into auth.identities (user_id, provider, provider_id, identity_data) values "
      "($1::uuid, $2, $3, "
      "$4::jsonb)",
      {id, provider, provider == "email" ? id : email, identity.dump()});
  return id;
}

// Only the description is percent-encoded; `error` and `code` go in as they are, so they must be
// plain words such as access_denied.
Response Flow::errorRedirect(const std::string& to, const std::string& error,
                             const std::string& code, const std::string& description) {
  return Response::empty(303).header(
      "Location", withParams(to,
                             "error=" + error + "&error_code=" + code +
                                 "&error_description=" + percentEncode(description),
                             '#'));
}

// `session` must be an object as built by sessionResponse, since its four fields are read without
// a check. Tokens travel in the fragment, which browsers do not send to the server of the target
// address.
Response Flow::tokenRedirect(const std::string& to, const Json& session, const std::string& type) {
  std::string params = "access_token=" + session["access_token"].get<std::string>() +
                       "&expires_at=" + std::to_string(session["expires_at"].get<int64_t>()) +
                       "&expires_in=" + std::to_string(session["expires_in"].get<int64_t>()) +
                       "&refresh_token=" + session["refresh_token"].get<std::string>() +
                       "&token_type=bearer";
  // With an empty `type` the parameter is left out altogether.
  if (!type.empty()) params += "&type=" + type;
  return Response::empty(303).header("Location", withParams(to, params, '#'));
}

}  // namespace backend::auth::internal
