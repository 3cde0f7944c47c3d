#pragma once

#include <map>
#include <string>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/public_address.h"
#include "backend/server/core/settings.h"

namespace backend::auth {

// Settings read from Settings::values (config file or OSKENDEL_* environment):
//   site-url                   public address of the server (iss claim, e-mail links);
//                              default: the request's Host
//   auth-confirm-email         true: sign-up waits for the e-mailed confirmation (default false)
//   auth-min-password-length   default 6
//   auth-refresh-reuse-seconds a rotated refresh token still works this long (default 10)
//   auth-otp-exp               lifetime of e-mailed codes and links in seconds (default 3600)
//   auth-external-providers    comma-separated sign-in providers (default "google,apple")
//   auth-redirect-allow        comma-separated addresses a redirect may go to, besides
//                              site-url, compared by scheme, host and port (see
//                              redirect_allow.h); default "baltrune://,oskendel://,
//                              http://localhost,http://127.0.0.1"
//   auth-mfa-issuer            issuer named in authenticator apps (default "Baltrune")
//   auth-rate-limit-window     length in seconds of the windows attempts are counted in (300)
//   auth-rate-limit-FLOW-address, auth-rate-limit-FLOW-account
//                              attempts allowed per window from one client address and for one
//                              account (e-mail address, or the signed-in user for factors) in
//                              FLOW: sign-in, sign-up, recover, otp (sending and checking
//                              e-mailed codes), factor (challenges and their codes); 0 is no
//                              limit. Over it: 429 over_request_rate_limit.
//   auth-provider-sandbox      the local stand-in of the outside sign-in providers
//                              (/auth/v1/provider-sandbox); default on only when the server
//                              listens on a loopback address
//   auth-provider-NAME-authorize-url, -token-url, -userinfo-url, -client-id, -client-secret
//                              an outside provider NAME (one of auth-external-providers) reached
//                              by the authorization-code flow; the first three and the client id
//                              are needed together. A provider without them goes to the sandbox.
struct ExternalProvider {
  std::string authorizeUrl, tokenUrl, userinfoUrl, clientId, clientSecret;
};

struct AuthConfig {
  std::string siteUrl;
  std::string jwtSecret;
  long long jwtExpirySeconds = 3600;
  bool confirmEmail = false;
  size_t minPasswordLength = 6;
  long long refreshReuseSeconds = 10;
  long long otpExpirySeconds = 3600;
  std::vector<std::string> providers;
  std::vector<std::string> redirectAllow;
  std::string mfaIssuer;
  int bcryptCost = 10;
  bool providerSandbox = false;
  std::map<std::string, ExternalProvider> external;  // by provider name
  // Attempts allowed per window, by flow; 0 is no limit.
  struct RateLimit {
    long long perAddress = 0, perAccount = 0;
  };
  long long rateWindowSeconds = 300;
  std::map<std::string, RateLimit> rateLimits;
  // A bcrypt hash of a password nobody knows, at bcryptCost: checked for addresses without an
  // account. Made by AuthApi.
  std::string dummyHash;

  // Throws std::runtime_error when a provider's settings are incomplete.

  static AuthConfig from(const Settings& settings);
};

// The server's public address for links and the token issuer is the configured one, else
// publicBaseUrl (backend/server/core/public_address.h).

// The /auth/v1 routes. `request.subpath` is the part after "/auth/v1".
class AuthApi {
 public:
  explicit AuthApi(const Settings& settings);
  Response handle(const Request& request, Db& db) const;

  // Routes opened by a browser rather than by a client holding the API key.
  static bool isBrowserRoute(const Request& request);

 private:
  Response route(const Request& request, Db& db) const;
  // Counts the attempt when the request is one of the limited flows; throws 429 when over.
  void limitAttempts(const Request& request, Db& db) const;
  Settings settings_;
  AuthConfig config_;
};

}  // namespace backend::auth
