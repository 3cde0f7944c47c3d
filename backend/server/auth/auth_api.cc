#include "backend/server/auth/auth_api.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include "backend/server/auth/password.h"
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/refresh_rotation.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/caller.h"
#include "backend/server/core/jwt.h"
#include "base/debug_log.h"

namespace backend::auth {

namespace {

using base::Json;

constexpr long long kFlowSeconds = 600;       // an OAuth round trip
constexpr long long kAuthCodeSeconds = 300;   // a PKCE code waiting for its exchange
constexpr long long kChallengeSeconds = 300;  // a second-factor challenge
constexpr int kMaxCodeAttempts = 5;           // wrong codes before a code or challenge is spent

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An error in the form the auth clients read: {"code": "...", "message": "..."}.
HttpError authError(int status, const std::string& code, const std::string& message,
                    Json extra = Json::object()) {
  Json body = {{"code", code}, {"message", message}};
  body.update(extra);
  return HttpError(status, body);
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
    start = comma + 1;
  }
  return out;
}

Json bodyObject(const Request& r) {
  if (r.body.empty()) return Json::object();
  Json j = Json::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    throw authError(400, "bad_json", "Could not parse request body as JSON");
  }
  return j;
}

std::string text(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string checkedEmail(const Json& body) {
  static const std::regex kEmail(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  std::string email = lower(text(body, "email"));
  if (email.empty()) throw authError(400, "validation_failed", "Email address is required");
  if (email.size() > 255 || !std::regex_match(email, kEmail)) {
    throw authError(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  return email;
}

std::string withParams(const std::string& address, const std::string& params, char separator) {
  if (separator == '#') return address + "#" + params;
  return address + (address.find('?') == std::string::npos ? "?" : "&") + params;
}

}  // namespace

std::string publicBaseUrl(const Request& r, const Settings& settings) {
  // Without a configured address the server is reached on a port picked at start: the Host header
  // names it. It is believed only for this machine or the configured host name, so that a forged
  // header cannot point e-mailed links (and their codes) at someone else's server.
  static const std::regex kHost(R"(^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)");
  const std::string* host = r.header("host");
  std::smatch m;
  if (host && std::regex_match(*host, m, kHost)) {
    std::string name = lower(m[1].str());
    if (name == "127.0.0.1" || name == "localhost" || name == "[::1]" ||
        name == lower(settings.host)) {
      return "http://" + *host;
    }
  }
  return "http://" + (settings.host.empty() ? std::string("127.0.0.1") : settings.host) +
         (settings.port > 0 ? ":" + std::to_string(settings.port) : std::string());
}

bool isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

AuthConfig AuthConfig::from(const Settings& s) {
  AuthConfig c;
  c.siteUrl = s.value("site-url").value_or("");
  while (!c.siteUrl.empty() && c.siteUrl.back() == '/') c.siteUrl.pop_back();
  c.jwtSecret = s.jwtSecret;
  c.jwtExpirySeconds = s.jwtExpirySeconds;
  c.confirmEmail = s.flag("auth-confirm-email", false);
  c.minPasswordLength = std::stoul(s.value("auth-min-password-length").value_or("6"));
  c.refreshReuseSeconds = std::stoll(s.value("auth-refresh-reuse-seconds").value_or("10"));
  c.otpExpirySeconds = std::stoll(s.value("auth-otp-exp").value_or("3600"));
  c.providers = splitList(s.value("auth-external-providers").value_or("google,apple"));
  c.redirectAllow =
      splitList(s.value("auth-redirect-allow")
                    .value_or("baltrune://,oskendel://,http://localhost,http://127.0.0.1"));
  c.mfaIssuer = s.value("auth-mfa-issuer").value_or("Baltrune");
  c.bcryptCost = std::stoi(s.value("auth-bcrypt-cost").value_or("10"));
  // The provider stand-in signs anyone in as any address: only on a server this machine alone
  // reaches, unless a setting says otherwise.
  c.providerSandbox = s.flag("auth-provider-sandbox", isLoopbackHost(s.host));
  return c;
}

namespace {

// One request's work; all database statements run in the caller's transaction.
class Flow {
 public:
  Flow(const AuthConfig& c, const Settings& s, const Request& r, Db& db)
      : c_(c), s_(s), r_(r), db_(db) {
    if (c_.siteUrl.empty()) c_.siteUrl = publicBaseUrl(r, s);
  }

  Response dispatch() {
    const std::string& p = r_.subpath;
    const std::string& m = r_.method;
    if (p == "/health" && m == "GET") return health();
    if (p == "/settings" && m == "GET") return settingsInfo();
    if (p == "/signup" && m == "POST") return signup();
    if (p == "/token" && m == "POST") return token();
    if (p == "/authorize" && m == "GET") return authorize();
    if (p == "/provider-sandbox/authorize" && m == "GET") return providerSandbox();
    if (p == "/callback" && m == "GET") return callback();
    if (p == "/logout" && m == "POST") return logout();
    if (p == "/user" && m == "GET") return getUser();
    if (p == "/user" && m == "PUT") return putUser();
    if (p == "/recover" && m == "POST") return recover();
    if (p == "/otp" && m == "POST") return otp();
    if (p == "/verify" && m == "GET") return verifyLink();
    if (p == "/verify" && m == "POST") return verifyCode();
    if (p == "/factors" && m == "POST") return enroll();
    if (p.rfind("/factors/", 0) == 0) return factorRoute(p.substr(9), m);
    throw authError(404, "not_found", "Not found");
  }

 private:
  // --- plumbing --------------------------------------------------------------------------------

  Json one(const std::string& sql, const std::vector<Param>& params = {}) {
    return queryJson(db_, sql, params);
  }
  void run(const std::string& sql, const std::vector<Param>& params = {}) { db_.exec(sql, params); }

  Json userJson(const std::string& userId) {
    return one("select auth.user_json($1::uuid)", {userId});
  }

  std::string allowedRedirect(const std::string& wanted) const {
    if (wanted.empty()) return c_.siteUrl;
    auto under = [&](const std::string& prefix) {
      // "http://localhost" must not let "http://localhost.example.com" through.
      if (wanted.rfind(prefix, 0) != 0) return false;
      if (wanted.size() == prefix.size() || prefix.back() == '/') return true;
      char next = wanted[prefix.size()];
      return next == '/' || next == ':' || next == '?' || next == '#';
    };
    if (under(c_.siteUrl)) return wanted;
    for (const auto& prefix : c_.redirectAllow) {
      if (under(prefix)) return wanted;
    }
    return c_.siteUrl;  // never send a browser (and a code) to an address not on the list
  }

  std::string redirectParam() const {
    return allowedRedirect(r_.queryValue("redirect_to").value_or(""));
  }

  // Creates a session for `userId` with the first authentication method and answers with it.
  Json newSession(const std::string& userId, const std::string& method) {
    Json amr = Json::array({{{"method", method}, {"timestamp", nowSeconds()}}});
    std::string sessionId = one("insert into auth.sessions (user_id, amr) values ($1::uuid, "
                                "$2::jsonb) returning to_json(id)",
                                {userId, amr.dump()})
                                .get<std::string>();
    run("update auth.users set last_sign_in_at = now(), updated_at = now() where id = $1::uuid",
        {userId});
    return sessionResponse(sessionId, std::nullopt);
  }

  // Issues a refresh token for the session (child of `parent` when rotating) and a fresh access
  // token carrying the session's assurance level and methods.
  Json sessionResponse(const std::string& sessionId, std::optional<long long> parent) {
    Json session =
        one("select json_build_object('user_id', user_id, 'aal', aal, 'amr', amr) from "
            "auth.sessions where id = $1::uuid",
            {sessionId});
    if (session.is_null()) throw authError(403, "session_not_found", "Session not found");
    std::string userId = session["user_id"];
    std::string refresh = randomToken(24);
    run("insert into auth.refresh_tokens (token_hash, user_id, session_id, parent_id) values ($1, "
        "$2::uuid, $3::uuid, "
        "$4::bigint)",
        {sha256Hex(refresh), userId, sessionId,
         parent ? Param(std::to_string(*parent)) : std::nullopt});
    run("update auth.sessions set updated_at = now() where id = $1::uuid", {sessionId});
    Json user = userJson(userId);
    int64_t iat = nowSeconds();
    int64_t exp = iat + c_.jwtExpirySeconds;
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

  struct Authed {
    std::string userId, sessionId, aal;
    Json claims;
  };

  // The signed-in caller of this request, from its bearer token and a live session.
  Authed requireUser() {
    auto token = r_.bearerToken();
    if (!token)
      throw authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    jwt::Verified v = jwt::verify(*token, c_.jwtSecret);
    if (!v.ok()) {
      throw authError(403, "bad_jwt",
                      std::string("invalid JWT: unable to parse or verify signature, ") +
                          jwt::describe(v.error));
    }
    Authed a;
    a.claims = v.claims;
    a.userId = text(v.claims, "sub");
    a.sessionId = text(v.claims, "session_id");
    if (a.userId.empty() || text(v.claims, "role") != "authenticated") {
      throw authError(403, "bad_jwt", "invalid claim: missing sub claim");
    }
    Json s =
        one("select json_build_object('aal', s.aal) from auth.sessions s where s.id = $1::uuid and "
            "s.user_id = "
            "$2::uuid",
            {a.sessionId.empty() ? Param() : Param(a.sessionId), a.userId});
    if (s.is_null())
      throw authError(403, "session_not_found",
                      "Session from session_id claim in JWT does not exist");
    a.aal = s["aal"];
    return a;
  }

  void sendMail(const std::string& to, const std::string& kind, const std::string& subject,
                const std::string& body, const std::string& link) {
    run("insert into public.email_outbox (to_email, kind, subject, body, link) values ($1, $2, $3, "
        "$4, $5)",
        {to, kind, subject, body, link});
  }

  std::optional<std::string> pkceFlow(const Json& body, const std::string& providerType,
                                      const std::string& method,
                                      const std::optional<std::string>& userId,
                                      const std::string& redirectTo) {
    std::string challenge = text(body, "code_challenge");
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
  std::pair<std::string, std::string> oneTimeToken(const std::string& userId,
                                                   const std::string& type,
                                                   const std::string& linkType,
                                                   const std::string& redirectTo,
                                                   const std::optional<std::string>& flowId) {
    std::string code = randomDigits(6);
    std::string linkToken = randomToken(24);
    run("insert into auth.one_time_tokens (user_id, token_type, token_hash, link_hash, "
        "redirect_to, flow_state_id) "
        "values ($1::uuid, $2, $3, $4, $5, $6::uuid) on conflict (user_id, token_type) do update "
        "set token_hash = "
        "excluded.token_hash, link_hash = excluded.link_hash, redirect_to = excluded.redirect_to, "
        "flow_state_id = "
        "excluded.flow_state_id, created_at = now()",
        {userId, type, sha256Hex(code), sha256Hex(linkToken), redirectTo, flowId});
    std::string link = c_.siteUrl + "/auth/v1/verify?token=" + percentEncode(linkToken) +
                       "&type=" + linkType + "&redirect_to=" + percentEncode(redirectTo);
    return {code, link};
  }

  std::string createUser(const std::string& email, const std::optional<std::string>& hash,
                         const Json& metadata, const std::string& provider, bool confirmed) {
    Json app = {{"provider", provider}, {"providers", Json::array({provider})}};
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

  // --- routes ----------------------------------------------------------------------------------

  Response health() {
    return Response::json(
        200, {{"version", "1"}, {"name", "oskendel_backend auth"}, {"description", "auth"}});
  }

  Response settingsInfo() {
    Json external = {{"email", true}, {"phone", false}};
    for (const auto& p : c_.providers) external[p] = true;
    return Response::json(200, {{"external", external},
                                {"disable_signup", false},
                                {"mailer_autoconfirm", !c_.confirmEmail},
                                {"phone_autoconfirm", false}});
  }

  Response signup() {
    Json body = bodyObject(r_);
    std::string email = checkedEmail(body);
    std::string password = text(body, "password");
    if (auto problem = checkNewPassword(password, c_.minPasswordLength)) {
      throw authError(
          422, "weak_password", problem->message,
          {{"weak_password",
            {{"reasons", Json::array({problem->reason})}, {"message", problem->message}}}});
    }
    Json data = body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
    if (!one("select to_json(true) from auth.users where lower(email) = $1", {email}).is_null()) {
      throw authError(422, "user_already_exists", "User already registered");
    }
    std::string hash = hashPassword(password, c_.bcryptCost);
    std::string userId = createUser(email, hash, data, "email", !c_.confirmEmail);
    if (!c_.confirmEmail) return Response::json(200, newSession(userId, "password"));
    std::string redirectTo = redirectParam();
    auto flowId = pkceFlow(body, "email", "email/signup", userId, redirectTo);
    auto [code, link] = oneTimeToken(userId, "confirmation", "signup", redirectTo, flowId);
    run("update auth.users set confirmation_sent_at = now() where id = $1::uuid", {userId});
    sendMail(
        email, "signup", "Confirm your signup",
        "Follow this link to confirm your e-mail address: " + link + "\nOr enter the code: " + code,
        link);
    return Response::json(200, userJson(userId));
  }

  Response token() {
    std::string grant = r_.queryValue("grant_type").value_or("");
    Json body = bodyObject(r_);
    if (grant == "password") return passwordGrant(body);
    if (grant == "refresh_token") return refreshGrant(body);
    if (grant == "pkce") return pkceGrant(body);
    throw authError(400, "unsupported_grant_type", "unsupported_grant_type");
  }

  Response passwordGrant(const Json& body) {
    std::string email = lower(text(body, "email"));
    std::string password = text(body, "password");
    Json u = one(
        "select json_build_object('id', id, 'hash', encrypted_password, 'confirmed', "
        "email_confirmed_at is not null, "
        "'banned', coalesce(banned_until > now(), false)) from auth.users where lower(email) = $1",
        {email});
    if (u.is_null() || !u["hash"].is_string() ||
        !verifyPassword(password, u["hash"].get<std::string>())) {
      throw authError(400, "invalid_credentials", "Invalid login credentials");
    }
    if (!u["confirmed"].get<bool>())
      throw authError(400, "email_not_confirmed", "Email not confirmed");
    if (u["banned"].get<bool>()) throw authError(400, "user_banned", "User is banned");
    return Response::json(200, newSession(u["id"], "password"));
  }

  Response refreshGrant(const Json& body) {
    std::string refresh = text(body, "refresh_token");
    if (refresh.empty()) throw authError(400, "validation_failed", "refresh_token required");
    Json t =
        // Both instants come from the database clock, truncated alike, so that a token
        // rotated a moment ago is never judged to lie in the future.
        one("select json_build_object('id', t.id, 'revoked', t.revoked, 'revoked_at', "
            "floor(extract(epoch from t.revoked_at))::bigint, 'now', floor(extract(epoch from "
            "now()))::bigint, 'session_id', t.session_id, 'child', exists (select 1 from "
            "auth.refresh_tokens c where c.parent_id = t.id and not c.revoked)) from "
            "auth.refresh_tokens t where t.token_hash = $1 for update",
            {sha256Hex(refresh)});
    if (t.is_null()) {
      throw authError(400, "refresh_token_not_found",
                      "Invalid Refresh Token: Refresh Token Not Found");
    }
    RefreshTokenState state;
    state.revoked = t["revoked"].get<bool>();
    if (t["revoked_at"].is_number()) state.revokedAtSeconds = t["revoked_at"].get<int64_t>();
    state.hasLiveChild = t["child"].get<bool>();
    long long id = t["id"].get<long long>();
    std::string sessionId = t["session_id"];
    switch (decideRefresh(state, t["now"].get<int64_t>(), c_.refreshReuseSeconds)) {
      case RefreshAction::Rotate:
        run("update auth.refresh_tokens set revoked = true, revoked_at = now() where id = "
            "$1::bigint",
            {std::to_string(id)});
        return Response::json(200, sessionResponse(sessionId, id));
      case RefreshAction::ReuseChild:
        return Response::json(200, sessionResponse(sessionId, id));
      case RefreshAction::RevokeFamily:
        break;
    }
    run("delete from auth.sessions where id = $1::uuid", {sessionId});
    // Answer after committing the revocation: the error is thrown by the caller of this flow.
    pendingError_ =
        authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    return Response::empty(400);
  }

  Response pkceGrant(const Json& body) {
    std::string code = text(body, "auth_code");
    std::string verifier = text(body, "code_verifier");
    if (code.empty() || verifier.empty()) {
      throw authError(400, "validation_failed",
                      "invalid request: both auth code and code verifier should be non-empty");
    }
    Json f =
        one("delete from auth.flow_state where auth_code_hash = $1 returning "
            "json_build_object('user_id', user_id, "
            "'challenge', code_challenge, 'method', code_challenge_method, 'auth_method', "
            "authentication_method, "
            "'age', extract(epoch from now() - auth_code_issued_at)::bigint)",
            {sha256Hex(code)});
    if (f.is_null() || !f["user_id"].is_string()) {
      throw authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
    }
    if (f["age"].get<long long>() > kAuthCodeSeconds) {
      pendingError_ =
          authError(400, "flow_state_expired", "invalid flow state, flow state has expired");
      return Response::empty(400);
    }
    if (!pkceMatches(f["method"].get<std::string>(), f["challenge"].get<std::string>(), verifier)) {
      pendingError_ = authError(403, "bad_code_verifier",
                                "code challenge does not match previously saved code verifier");
      return Response::empty(403);
    }
    return Response::json(200, newSession(f["user_id"], f["auth_method"]));
  }

  Response authorize() {
    std::string provider = lower(r_.queryValue("provider").value_or(""));
    // Outside providers are reached only through the local stand-in.
    if (!c_.providerSandbox ||
        std::find(c_.providers.begin(), c_.providers.end(), provider) == c_.providers.end()) {
      throw authError(400, "validation_failed", "Unsupported provider: provider is not enabled");
    }
    std::string redirectTo = redirectParam();
    Json flowParams = {
        {"code_challenge", r_.queryValue("code_challenge").value_or("")},
        {"code_challenge_method", r_.queryValue("code_challenge_method").value_or("")}};
    std::optional<std::string> flowId =
        pkceFlow(flowParams, provider, "oauth", std::nullopt, redirectTo);
    if (!flowId) {
      // Without PKCE the tokens go back in the address fragment; the flow row still carries the
      // state.
      flowId =
          one("insert into auth.flow_state (code_challenge, code_challenge_method, provider_type, "
              "authentication_method, redirect_to) values ('', 'plain', $1, 'implicit', $2) "
              "returning to_json(id)",
              {provider, redirectTo})
              .get<std::string>();
    }
    std::string location =
        c_.siteUrl + "/auth/v1/provider-sandbox/authorize?provider=" + percentEncode(provider) +
        "&state=" + *flowId + "&redirect_uri=" + percentEncode(c_.siteUrl + "/auth/v1/callback");
    if (auto scopes = r_.queryValue("scopes")) location += "&scope=" + percentEncode(*scopes);
    return Response::empty(302).header("Location", location);
  }

  // Stands in for the outside provider's sign-in page: `login_hint` is the account the person
  // signs in with. It answers as a provider does, by sending the browser back with a code.
  Response providerSandbox() {
    if (!c_.providerSandbox) throw authError(404, "not_found", "Not found");
    std::string state = r_.queryValue("state").value_or("");
    std::string email = lower(r_.queryValue("login_hint").value_or(""));
    if (email.find('@') == std::string::npos) {
      throw authError(400, "validation_failed", "login_hint must name the account signing in");
    }
    std::string code = randomToken(24);
    Json updated =
        one("update auth.flow_state set provider_email = $2, provider_code_hash = $3 where "
            "id::text = $1 and "
            "provider_code_hash is null and auth_code_hash is null and created_at > now() - "
            "make_interval(secs => $4) "
            "returning to_json(id)",
            {state, email, sha256Hex(code), std::to_string(kFlowSeconds)});
    if (updated.is_null())
      throw authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
    return Response::empty(302).header(
        "Location", c_.siteUrl + "/auth/v1/callback?code=" + percentEncode(code) +
                        "&state=" + percentEncode(state));
  }

  Response callback() {
    std::string state = r_.queryValue("state").value_or("");
    std::string code = r_.queryValue("code").value_or("");
    Json f =
        one("update auth.flow_state set provider_code_hash = null where id::text = $1 and "
            "provider_code_hash = $2 and "
            "created_at > now() - make_interval(secs => $3) returning json_build_object('id', id, "
            "'provider', "
            "provider_type, 'email', provider_email, 'redirect_to', redirect_to, 'method', "
            "authentication_method)",
            {state, sha256Hex(code), std::to_string(kFlowSeconds)});
    if (f.is_null()) {
      return errorRedirect(c_.siteUrl, "invalid_request", "bad_oauth_state",
                           "OAuth state is invalid or has expired");
    }
    std::string provider = f["provider"], email = f["email"], redirectTo = f["redirect_to"];
    std::string userId = oauthUser(provider, email);
    if (f["method"] == "implicit") {
      run("delete from auth.flow_state where id = $1::uuid", {f["id"].get<std::string>()});
      return tokenRedirect(redirectTo, newSession(userId, "oauth"), "");
    }
    std::string authCode = randomToken(24);
    run("update auth.flow_state set user_id = $2::uuid, auth_code_hash = $3, auth_code_issued_at = "
        "now() where id = "
        "$1::uuid",
        {f["id"].get<std::string>(), userId, sha256Hex(authCode)});
    return Response::empty(302).header(
        "Location", withParams(redirectTo, "code=" + percentEncode(authCode), '?'));
  }

  // The account an outside sign-in lands in: the one linked to the identity, else the one with
  // that e-mail (linked now), else a new confirmed account.
  std::string oauthUser(const std::string& provider, const std::string& email) {
    Json linked =
        one("select to_json(user_id) from auth.identities where provider = $1 and provider_id = $2",
            {provider, email});
    if (!linked.is_null()) {
      run("update auth.identities set last_sign_in_at = now() where provider = $1 and provider_id "
          "= $2",
          {provider, email});
      return linked;
    }
    Json existing = one("select to_json(id) from auth.users where lower(email) = $1", {email});
    if (existing.is_null()) return createUser(email, std::nullopt, Json::object(), provider, true);
    std::string userId = existing;
    Json identity = {{"sub", email}, {"email", email}, {"email_verified", true}};
    run("insert into auth.identities (user_id, provider, provider_id, identity_data, "
        "last_sign_in_at) values "
        "($1::uuid, $2, $3, $4::jsonb, now())",
        {userId, provider, email, identity.dump()});
    run("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
        "raw_app_meta_data = "
        "jsonb_set(raw_app_meta_data, '{providers}', (select to_jsonb(array_agg(distinct "
        "provider)) from "
        "auth.identities where user_id = $1::uuid)) where id = $1::uuid",
        {userId});
    return userId;
  }

  Response errorRedirect(const std::string& to, const std::string& error, const std::string& code,
                         const std::string& description) {
    return Response::empty(303).header(
        "Location", withParams(to,
                               "error=" + error + "&error_code=" + code +
                                   "&error_description=" + percentEncode(description),
                               '#'));
  }

  Response tokenRedirect(const std::string& to, const Json& session, const std::string& type) {
    std::string params = "access_token=" + session["access_token"].get<std::string>() +
                         "&expires_at=" + std::to_string(session["expires_at"].get<int64_t>()) +
                         "&expires_in=" + std::to_string(session["expires_in"].get<int64_t>()) +
                         "&refresh_token=" + session["refresh_token"].get<std::string>() +
                         "&token_type=bearer";
    if (!type.empty()) params += "&type=" + type;
    return Response::empty(303).header("Location", withParams(to, params, '#'));
  }

  Response logout() {
    Authed a = requireUser();
    std::string scope = r_.queryValue("scope").value_or("global");
    if (scope == "local") {
      run("delete from auth.sessions where id = $1::uuid", {a.sessionId});
    } else if (scope == "others") {
      run("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
          {a.userId, a.sessionId});
    } else if (scope == "global") {
      run("delete from auth.sessions where user_id = $1::uuid", {a.userId});
    } else {
      throw authError(400, "validation_failed", "Unsupported logout scope");
    }
    return Response::empty(204);
  }

  Response getUser() { return Response::json(200, userJson(requireUser().userId)); }

  Response putUser() {
    Authed a = requireUser();
    Json body = bodyObject(r_);
    if (body.contains("email") && body["email"].is_string()) {
      Json current = userJson(a.userId);
      if (lower(body["email"].get<std::string>()) != current["email"].get<std::string>()) {
        throw authError(422, "email_change_not_supported",
                        "Changing the e-mail address is not supported");
      }
    }
    if (body.contains("password") && body["password"].is_string()) {
      std::string password = body["password"];
      if (auto problem = checkNewPassword(password, c_.minPasswordLength)) {
        throw authError(
            422, "weak_password", problem->message,
            {{"weak_password",
              {{"reasons", Json::array({problem->reason})}, {"message", problem->message}}}});
      }
      Json old =
          one("select to_json(encrypted_password) from auth.users where id = $1::uuid", {a.userId});
      if (old.is_string() && verifyPassword(password, old.get<std::string>())) {
        throw authError(422, "same_password",
                        "New password should be different from the old password.");
      }
      run("update auth.users set encrypted_password = $2, updated_at = now() where id = $1::uuid",
          {a.userId, hashPassword(password, c_.bcryptCost)});
    }
    if (body.contains("data") && body["data"].is_object()) {
      // Keys given as null are removed; the others are set.
      run("update auth.users set raw_user_meta_data = (select coalesce(jsonb_object_agg(key, "
          "value), '{}'::jsonb) "
          "from jsonb_each(raw_user_meta_data || $2::jsonb) where value <> 'null'::jsonb), "
          "updated_at = now() where "
          "id = $1::uuid",
          {a.userId, body["data"].dump()});
    }
    return Response::json(200, userJson(a.userId));
  }

  Response recover() {
    Json body = bodyObject(r_);
    std::string email = checkedEmail(body);
    Json userId = one("select to_json(id) from auth.users where lower(email) = $1", {email});
    // The answer is the same whether or not the address has an account.
    if (userId.is_null()) return Response::json(200, Json::object());
    std::string redirectTo = redirectParam();
    auto flowId = pkceFlow(body, "recovery", "recovery", userId.get<std::string>(), redirectTo);
    auto [code, link] = oneTimeToken(userId, "recovery", "recovery", redirectTo, flowId);
    run("update auth.users set recovery_sent_at = now() where id = $1::uuid",
        {userId.get<std::string>()});
    sendMail(email, "recovery", "Reset your password",
             "Follow this link to reset the password for your account: " + link +
                 "\nOr enter the code: " + code,
             link);
    return Response::json(200, Json::object());
  }

  Response otp() {
    Json body = bodyObject(r_);
    std::string email = checkedEmail(body);
    bool create = !body.contains("create_user") || body["create_user"] != false;
    Json userId = one("select to_json(id) from auth.users where lower(email) = $1", {email});
    if (userId.is_null()) {
      if (!create) throw authError(422, "otp_disabled", "Signups not allowed for otp");
      Json data = body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
      userId = createUser(email, std::nullopt, data, "email", false);
    }
    std::string redirectTo = redirectParam();
    auto flowId = pkceFlow(body, "email", "otp", userId.get<std::string>(), redirectTo);
    auto [code, link] = oneTimeToken(userId, "email_otp", "magiclink", redirectTo, flowId);
    sendMail(email, "magiclink", "Your sign-in code",
             "Your sign-in code is " + code + "\nOr follow this link to sign in: " + link, link);
    return Response::json(200, Json::object());
  }

  static std::string tokenTypeFor(const std::string& verifyType) {
    if (verifyType == "recovery") return "recovery";
    if (verifyType == "signup") return "confirmation";
    if (verifyType == "magiclink" || verifyType == "email") return "email_otp";
    return "";
  }

  static std::string amrFor(const std::string& tokenType) {
    if (tokenType == "recovery") return "recovery";
    if (tokenType == "confirmation") return "email/signup";
    return "otp";
  }

  // Consumes a live one-time token found by `column` (token_hash or link_hash) and confirms the
  // e-mail address it was sent to. Returns {user_id, redirect_to, flow_state_id} or null.
  Json consumeToken(const std::string& tokenType, const std::string& column,
                    const std::string& hash, const std::optional<std::string>& email) {
    Json t = one("delete from auth.one_time_tokens t where t.token_type = $1 and t." + column +
                     " = $2 and t.created_at > now() - make_interval(secs => $3) and ($4::text is "
                     "null or exists "
                     "(select 1 from auth.users u where u.id = t.user_id and lower(u.email) = $4)) "
                     "returning "
                     "json_build_object('user_id', user_id, 'redirect_to', redirect_to, 'flow', "
                     "flow_state_id)",
                 {tokenType, hash, std::to_string(c_.otpExpirySeconds), email});
    if (t.is_null()) return t;
    run("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = "
        "$1::uuid",
        {t["user_id"].get<std::string>()});
    return t;
  }

  Response verifyLink() {
    std::string type = r_.queryValue("type").value_or("");
    std::string tokenType = tokenTypeFor(type);
    std::string fallback = redirectParam();
    Json t = tokenType.empty()
                 ? Json()
                 : consumeToken(tokenType, "link_hash",
                                sha256Hex(r_.queryValue("token").value_or("")), std::nullopt);
    if (t.is_null()) {
      return errorRedirect(fallback, "access_denied", "otp_expired",
                           "Email link is invalid or has expired");
    }
    std::string redirectTo =
        t["redirect_to"].is_string() ? t["redirect_to"].get<std::string>() : fallback;
    if (t["flow"].is_string()) {
      std::string authCode = randomToken(24);
      run("update auth.flow_state set auth_code_hash = $2, auth_code_issued_at = now() where id = "
          "$1::uuid",
          {t["flow"].get<std::string>(), sha256Hex(authCode)});
      return Response::empty(303).header(
          "Location", withParams(redirectTo, "code=" + percentEncode(authCode), '?'));
    }
    return tokenRedirect(redirectTo, newSession(t["user_id"], amrFor(tokenType)), type);
  }

  Response verifyCode() {
    Json body = bodyObject(r_);
    std::string type = text(body, "type");
    std::string tokenType = tokenTypeFor(type);
    if (tokenType.empty())
      throw authError(400, "validation_failed", "Verify requires a verification type");
    Json t;
    if (!text(body, "token_hash").empty()) {
      t = consumeToken(tokenType, "link_hash", sha256Hex(text(body, "token_hash")), std::nullopt);
    } else {
      std::string email = lower(text(body, "email"));
      if (email.empty())
        throw authError(400, "validation_failed",
                        "Verify requires either an email or a token hash");
      t = consumeToken(tokenType, "token_hash", sha256Hex(text(body, "token")), email);
      if (t.is_null()) {
        // Count the miss against the live code of that address; five misses spend it.
        run("update auth.one_time_tokens t set failed_attempts = failed_attempts + 1 from "
            "auth.users u where t.user_id = u.id and lower(u.email) = $2 and t.token_type = $1",
            {tokenType, email});
        run("delete from auth.one_time_tokens where failed_attempts >= $1::int",
            {std::to_string(kMaxCodeAttempts)});
        pendingError_ = authError(403, "otp_expired", "Token has expired or is invalid");
        return Response::empty(403);
      }
    }
    if (t.is_null()) throw authError(403, "otp_expired", "Token has expired or is invalid");
    if (t["flow"].is_string())
      run("delete from auth.flow_state where id = $1::uuid", {t["flow"].get<std::string>()});
    return Response::json(200, newSession(t["user_id"], amrFor(tokenType)));
  }

  Response enroll() {
    Authed a = requireUser();
    Json body = bodyObject(r_);
    if (text(body, "factor_type") != "totp") {
      throw authError(422, "validation_failed", "factor_type needs to be totp");
    }
    std::string name = text(body, "friendly_name");
    std::string issuer = text(body, "issuer").empty() ? c_.mfaIssuer : text(body, "issuer");
    if (!name.empty() && !one("select to_json(true) from auth.mfa_factors where user_id = $1::uuid "
                              "and friendly_name = $2",
                              {a.userId, name})
                              .is_null()) {
      throw authError(
          422, "mfa_factor_name_conflict",
          "A factor with the friendly name \"" + name + "\" for this user already exists");
    }
    std::string secret = base32Encode(randomBytes(20));
    std::string id = one("insert into auth.mfa_factors (user_id, friendly_name, factor_type, "
                         "secret) values ($1::uuid, "
                         "$2, 'totp', $3) returning to_json(id)",
                         {a.userId, name, secret})
                         .get<std::string>();
    std::string account = text(userJson(a.userId), "email");
    return Response::json(
        200,
        {{"id", id},
         {"type", "totp"},
         {"friendly_name", name},
         {"totp",
          {{"qr_code", ""}, {"secret", secret}, {"uri", otpauthUri(issuer, account, secret)}}}});
  }

  Json factorOf(const Authed& a, const std::string& factorId) {
    Json f =
        one("select json_build_object('id', id, 'status', status, 'secret', secret, 'last_step', "
            "last_totp_step) from "
            "auth.mfa_factors where id::text = $1 and user_id = $2::uuid for update",
            {factorId, a.userId});
    if (f.is_null()) throw authError(404, "mfa_factor_not_found", "Factor not found");
    return f;
  }

  Response factorRoute(const std::string& rest, const std::string& method) {
    size_t slash = rest.find('/');
    std::string factorId = rest.substr(0, slash);
    std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (action.empty() && method == "DELETE") return unenroll(factorId);
    if (action == "challenge" && method == "POST") return challenge(factorId);
    if (action == "verify" && method == "POST") return verifyFactor(factorId);
    throw authError(404, "not_found", "Not found");
  }

  Response challenge(const std::string& factorId) {
    Authed a = requireUser();
    factorOf(a, factorId);
    Json c =
        one("insert into auth.mfa_challenges (factor_id) values ($1::uuid) returning "
            "json_build_object('id', id, "
            "'expires_at', extract(epoch from created_at)::bigint + $2::bigint)",
            {factorId, std::to_string(kChallengeSeconds)});
    return Response::json(200,
                          {{"id", c["id"]}, {"type", "totp"}, {"expires_at", c["expires_at"]}});
  }

  Response verifyFactor(const std::string& factorId) {
    Authed a = requireUser();
    Json f = factorOf(a, factorId);
    Json body = bodyObject(r_);
    Json c =
        one("select json_build_object('verified', verified_at is not null or failed_attempts >= "
            "$3::int, 'age', extract(epoch "
            "from now() - "
            "created_at)::bigint) from auth.mfa_challenges where id::text = $1 and factor_id = "
            "$2::uuid",
            {text(body, "challenge_id"), factorId, std::to_string(kMaxCodeAttempts)});
    if (c.is_null()) throw authError(404, "mfa_factor_not_found", "MFA challenge not found");
    if (c["verified"].get<bool>() || c["age"].get<long long>() > kChallengeSeconds) {
      throw authError(
          422, "mfa_challenge_expired",
          "MFA challenge has expired, verify against another challenge or create a new challenge.");
    }
    auto key = base32Decode(f["secret"].get<std::string>());
    auto step = key ? matchTotp(*key, text(body, "code"), nowSeconds()) : std::nullopt;
    // A code that was already accepted once is refused: it may have been seen by someone else.
    if (!step || (f["last_step"].is_number() && *step <= f["last_step"].get<int64_t>())) {
      run("update auth.mfa_challenges set failed_attempts = failed_attempts + 1 where id::text = "
          "$1",
          {text(body, "challenge_id")});
      pendingError_ = authError(422, "mfa_verification_failed", "Invalid TOTP code entered");
      return Response::empty(422);
    }
    run("update auth.mfa_factors set status = 'verified', last_totp_step = $2::bigint, updated_at "
        "= now() where id = "
        "$1::uuid",
        {factorId, std::to_string(*step)});
    run("update auth.mfa_challenges set verified_at = now() where id::text = $1",
        {text(body, "challenge_id")});
    Json amr = Json::array({{{"method", "totp"}, {"timestamp", nowSeconds()}}});
    run("update auth.sessions set aal = 'aal2', amr = amr || $2::jsonb where id = $1::uuid",
        {a.sessionId, amr.dump()});
    return Response::json(200, sessionResponse(a.sessionId, std::nullopt));
  }

  Response unenroll(const std::string& factorId) {
    Authed a = requireUser();
    Json f = factorOf(a, factorId);
    if (f["status"] == "verified" && a.aal != "aal2") {
      throw authError(422, "insufficient_aal", "AAL2 required to unenroll verified factor");
    }
    run("delete from auth.mfa_factors where id = $1::uuid", {factorId});
    return Response::json(200, {{"id", factorId}});
  }

  AuthConfig c_;
  [[maybe_unused]] const Settings& s_;
  const Request& r_;
  Db& db_;

 public:
  // An error to answer with after the transaction has committed (a revocation must stick).
  std::optional<HttpError> pendingError_;
};

}  // namespace

AuthApi::AuthApi(const Settings& settings)
    : settings_(settings), config_(AuthConfig::from(settings)) {}

bool AuthApi::isBrowserRoute(const Request& r) {
  return r.method == "GET" &&
         (r.subpath == "/authorize" || r.subpath == "/callback" || r.subpath == "/verify" ||
          r.subpath == "/provider-sandbox/authorize");
}

Response AuthApi::route(const Request& request, Db& db) const {
  if (!isBrowserRoute(request)) checkApiKey(request, settings_);
  Caller service = serviceCaller();
  Response response;
  std::optional<HttpError> pending;
  inTransaction(db, &service, [&] {
    Flow flow(config_, settings_, request, db);
    response = flow.dispatch();
    pending = flow.pendingError_;
  });
  if (pending) throw *pending;
  return response;
}

Response AuthApi::handle(const Request& request, Db& db) const {
  Response response;
  try {
    response = route(request, db);
  } catch (const HttpError& e) {
    response = Response::json(e.status, e.body);
  } catch (const PgError& e) {
    // Two requests racing past the existence checks meet the unique indexes instead.
    if (e.sqlstate == "23505" && e.message.find("users_email_key") != std::string::npos) {
      response = Response::json(
          422, {{"code", "user_already_exists"}, {"message", "User already registered"}});
    } else if (e.sqlstate == "23505" &&
               e.message.find("mfa_factors_user_friendly_name_key") != std::string::npos) {
      response =
          Response::json(422, {{"code", "mfa_factor_name_conflict"},
                               {"message", "A factor with this friendly name already exists"}});
    } else {
      // SQLSTATE and message only: the detail may quote values such as an e-mail address.
      base::debugConsole("AuthApi.handle: database error " + e.sqlstate + " " + e.message);
      response =
          Response::json(500, {{"code", "unexpected_failure"}, {"message", "Database error"}});
    }
  }
  response.header("X-Supabase-Api-Version", "2024-01-01");
  return response;
}

}  // namespace backend::auth
