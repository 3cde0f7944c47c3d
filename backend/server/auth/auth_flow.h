#pragma once

// Internal to the /auth/v1 module: the work of one request, whose routes are defined by sign-in
// flow in the auth_*.cc files of this folder.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/server/auth/auth_api.h"
#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"
#include "base/json.h"

namespace backend::auth::internal {

using base::Json;

constexpr int kMaxCodeAttempts = 5;  // wrong codes before a code or challenge is spent

int64_t nowSeconds();

// An error in the form the auth clients read: {"code": "...", "message": "..."}.
HttpError authError(int status, const std::string& code, const std::string& message,
                    Json extra = Json::object());

Json bodyObject(const Request& r);
std::string text(const Json& body, const char* key);
std::string lower(std::string s);
std::string checkedEmail(const Json& body);
// Throws 422 weak_password when `password` may not be set.
void checkPasswordStrength(const std::string& password, size_t minLength);
std::string withParams(const std::string& address, const std::string& params, char separator);

// One request's work; all database statements run in the caller's transaction.
class Flow {
 public:
  Flow(const AuthConfig& c, const Settings& s, const Request& r, Db& db);

  Response dispatch();

 private:
  // --- plumbing (auth_flow.cc) -----------------------------------------------------------------

  Json one(const std::string& sql, const std::vector<Param>& params = {});
  void run(const std::string& sql, const std::vector<Param>& params = {}) { db_.exec(sql, params); }
  Json userJson(const std::string& userId);

  // `wanted` when the allow-list (or the site URL) takes it, else the site URL. Addresses kept
  // with a flow are checked again when used: the list may have changed since.
  std::string allowedRedirect(const std::string& wanted) const;
  std::string redirectParam() const;

  Json newSession(const std::string& userId, const std::string& method);
  Json sessionResponse(const std::string& sessionId, std::optional<long long> parent);

  struct Authed {
    std::string userId, sessionId, aal;
    Json claims;
  };
  Authed requireUser();

  void sendMail(const std::string& to, const std::string& kind, const std::string& subject,
                const std::string& body, const std::string& link);
  std::optional<std::string> pkceFlow(const Json& body, const std::string& providerType,
                                      const std::string& method,
                                      const std::optional<std::string>& userId,
                                      const std::string& redirectTo);
  std::pair<std::string, std::string> oneTimeToken(const std::string& userId,
                                                   const std::string& type,
                                                   const std::string& linkType,
                                                   const std::string& redirectTo,
                                                   const std::optional<std::string>& flowId);
  std::string createUser(const std::string& email, const std::optional<std::string>& hash,
                         const Json& metadata, const std::string& provider, bool confirmed);
  Response errorRedirect(const std::string& to, const std::string& error, const std::string& code,
                         const std::string& description);
  Response tokenRedirect(const std::string& to, const Json& session, const std::string& type);

  // --- routes ----------------------------------------------------------------------------------

  // auth_api.cc
  Response health();
  Response settingsInfo();
  Response token();

  // auth_password.cc: sign-up and password sign-in
  Response signup();
  Response passwordGrant(const Json& body);

  // auth_session.cc: refresh and sign-out
  Response refreshGrant(const Json& body);
  Response logout();

  // auth_oauth.cc: outside providers and the PKCE code exchange
  Response pkceGrant(const Json& body);
  Response authorize();
  Response providerSandbox();
  Response callback();
  Response externalCallback(const std::string& state, const std::string& code,
                            const ExternalProvider& provider, const std::string& redirectTo);
  Response finishProviderSignIn(const Json& flow);
  std::string oauthUser(const std::string& provider, const std::string& email);

  // auth_email.cc: recovery, e-mailed codes and links, and their verification
  Response recover();
  Response otp();
  Json consumeToken(const std::string& tokenType, const std::string& column,
                    const std::string& hash, const std::optional<std::string>& email);
  Response verifyLink();
  Response verifyCode();

  // auth_mfa.cc: TOTP factors
  Response enroll();
  Json factorOf(const Authed& a, const std::string& factorId);
  Response factorRoute(const std::string& rest, const std::string& method);
  Response challenge(const std::string& factorId);
  Response verifyFactor(const std::string& factorId);
  Response unenroll(const std::string& factorId);

  // auth_user.cc: the signed-in user's own record
  Response getUser();
  Response putUser();

  AuthConfig c_;
  [[maybe_unused]] const Settings& s_;
  const Request& r_;
  Db& db_;

 public:
  // An error to answer with after the transaction has committed (a revocation must stick).
  std::optional<HttpError> pendingError_;
};

}  // namespace backend::auth::internal
