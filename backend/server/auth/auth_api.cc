// The /auth/v1 entry points: settings, the routes of each request, the answer to an error.
#include "backend/server/auth/auth_api.h"

#include <regex>
#include <stdexcept>

#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/password.h"
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/redirect_allow.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/caller.h"
#include "base/debug_log.h"

namespace backend::auth {

// Turns settings into the configuration of the auth routes and takes each request from arrival to
// answer. AuthApi builds the configuration once, in its constructor, and the const handlers only
// read it. handle calls route, which checks the API key, counts the attempt, then runs
// Flow::dispatch inside one transaction. Failures travel up as exceptions, and handle turns
// HttpError and PgError into JSON answers.
AuthConfig AuthConfig::from(const Settings& s) {
  AuthConfig c;
  // All trailing slashes go, so "host//" becomes "host" and a path that starts with a slash can
  // follow it. An unset address stays empty.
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
  c.rateWindowSeconds = std::stoll(s.value("auth-rate-limit-window").value_or("300"));
  // Zero means "no limit" for the attempt counts below, not for the window.
  if (c.rateWindowSeconds <= 0) throw std::runtime_error("auth-rate-limit-window must be positive");
  // Everyone on this machine shares one address, tests and demo included: the defaults per
  // address are wide, those per account narrow.
  const struct {
    const char* flow;
    long long perAddress, perAccount;
  } kDefaultLimits[] = {{"sign-in", 1000, 30},
                        {"sign-up", 1000, 10},
                        {"recover", 300, 10},
                        {"otp", 1000, 30},
                        {"factor", 1000, 30}};
  for (const auto& d : kDefaultLimits) {
    // The fallback depends on whether the setting is present, not on its value: without
    // auth-rate-limit-sign-in-address the limit is 1000, while a configured "0" is kept and lifts
    // the limit.
    auto get = [&](const char* who, long long fallback) {
      auto v = s.value(std::string("auth-rate-limit-") + d.flow + "-" + who);
      return v ? std::stoll(*v) : fallback;
    };
    c.rateLimits[d.flow] = {get("address", d.perAddress), get("account", d.perAccount)};
  }
  // The provider stand-in signs anyone in as any address: only on a server this machine alone
  // reaches, unless a setting says otherwise.
  c.providerSandbox = s.flag("auth-provider-sandbox", isLoopbackHost(s.host));
  for (const auto& name : c.providers) {
    auto get = [&](const char* what) {
      return s.value("auth-provider-" + name + "-" + what).value_or("");
    };
    // Filled by position: the order must match the fields of ExternalProvider. All five are
    // strings, so a swap would still compile.
    ExternalProvider p{get("authorize-url"), get("token-url"), get("userinfo-url"),
                       get("client-id"), get("client-secret")};
    // A client secret alone does not count as configuring the provider, and a missing one is not
    // an error. With only authorize-url and client-id set, this is true and the check below
    // throws.
    bool any = !p.authorizeUrl.empty() || !p.tokenUrl.empty() || !p.userinfoUrl.empty() ||
               !p.clientId.empty();
    if (!any) continue;
    if (p.authorizeUrl.empty() || p.tokenUrl.empty() || p.userinfoUrl.empty() ||
        p.clientId.empty()) {
      throw std::runtime_error("auth-provider-" + name +
                               ": authorize-url, token-url, userinfo-url and client-id go "
                               "together");
    }
    c.external[name] = std::move(p);
  }
  return c;
}

namespace internal {

// Matches path and method together, so a known path with the wrong method ends in the same 404 as
// an unknown one.
Response Flow::dispatch() {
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
  // "/factors/" is 9 characters long, so "/factors/abc/verify" reaches factorRoute as
  // "abc/verify". The method goes along because it is not checked here.
  if (p.rfind("/factors/", 0) == 0) return factorRoute(p.substr(9), m);
  throw authError(404, "not_found", "Not found");
}

// The grant type is read from the query string, not from the body; the body is parsed once and
// handed to the chosen grant.
Response Flow::token() {
  std::string grant = r_.queryValue("grant_type").value_or("");
  Json body = bodyObject(r_);
  if (grant == "password") return passwordGrant(body);
  if (grant == "refresh_token") return refreshGrant(body);
  if (grant == "pkce") return pkceGrant(body);
  throw authError(400, "unsupported_grant_type", "unsupported_grant_type");
}

Response Flow::health() {
  return Response::json(
      200, {{"version", "1"}, {"name", "oskendel_backend auth"}, {"description", "auth"}});
}

Response Flow::settingsInfo() {
  Json external = {{"email", true}, {"phone", false}};
  // Reports every configured name, whether it has its own endpoints or not.
  for (const auto& p : c_.providers) external[p] = true;
  return Response::json(200, {{"external", external},
                              {"disable_signup", false},
                              {"mailer_autoconfirm", !c_.confirmEmail},
                              {"phone_autoconfirm", false}});
}

}  // namespace internal

AuthApi::AuthApi(const Settings& settings)
    : settings_(settings), config_(AuthConfig::from(settings)) {
  // Hashing at the configured cost makes a check against this hash take the same bcrypt work as
  // one against a hash stored at that cost. It is made once here, since each hashing is slow by
  // design.
  config_.dummyHash = hashPassword(randomToken(16), config_.bcryptCost);
}

// The method matters: GET /verify, opened from a mailed link, passes without a key, while POST
// /verify still needs one.
bool AuthApi::isBrowserRoute(const Request& r) {
  return r.method == "GET" &&
         (r.subpath == "/authorize" || r.subpath == "/callback" || r.subpath == "/verify" ||
          r.subpath == "/provider-sandbox/authorize");
}

Response AuthApi::route(const Request& request, Db& db) const {
  if (!isBrowserRoute(request)) checkApiKey(request, settings_);
  // Runs before the transaction below opens, so the count is not part of the work that a failing
  // flow rolls back.
  limitAttempts(request, db);
  Caller service = serviceCaller();
  Response response;
  // Carries an error out of the lambda, because flow is destroyed when the lambda returns. An
  // exception thrown inside would undo the flow's writes; an error parked in pendingError_ lets
  // them commit first.
  std::optional<HttpError> pending;
  inTransaction(db, &service, [&] {
    internal::Flow flow(config_, settings_, request, db);
    response = flow.dispatch();
    pending = flow.pendingError_;
  });
  // Thrown only after the transaction has ended. It replaces the response that dispatch returned,
  // and handle builds the answer from it.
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
  // Set after the try block, so successes and the errors converted above carry it alike.
  response.header("X-Supabase-Api-Version", "2024-01-01");
  return response;
}

}  // namespace backend::auth
