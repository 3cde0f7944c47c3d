// Sign-in pages of outside services (Google, Microsoft) in our web-view window, finished in this
// process: the window opens on an address and the first address it heads for under the return
// prefix is the result. On top of it, the authorization-code flow with PKCE and a random state.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/future.h"

namespace app {

// The person closed the sign-in window before it reached the return address.
class BrowserSignInClosed : public std::runtime_error {
 public:
  BrowserSignInClosed() : std::runtime_error("The sign-in window was closed.") {}
};

// The provider's answer at the return address was not a usable code: an "error" parameter
// (`code` holds it, "access_denied" when the person refused), a missing code, or a state that is
// not the one sent (`code` "state_mismatch").
class AuthorizationError : public std::runtime_error {
 public:
  AuthorizationError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

class BrowserSignIn {
 public:
  // Completes with the first address under `returnPrefix` that the window heads for, and closes
  // the window. Fails with BrowserSignInClosed when the window closes first, and with
  // ui::PlatformException when it cannot open.
  static base::Future<std::string> open(std::string url, std::string returnPrefix);

  // `url` is `prefix` itself, or it with a query or fragment: "baltrune://auth/callbackx" is not
  // under "baltrune://auth/callback".
  static bool isUnder(const std::string& url, const std::string& prefix);

  // The query parameters of an address, decoded; the fragment's when there is no query.
  static std::map<std::string, std::string> queryOf(const std::string& url);
};

struct AuthorizationRequest {
  std::string authorizeUrl;  // the provider's authorize endpoint
  std::string clientId;
  std::string redirectUri;
  std::vector<std::string> scopes;  // sent joined by blanks
  std::vector<std::pair<std::string, std::string>> extraParams;
};

struct AuthorizationCode {
  std::string code;
  std::string codeVerifier;  // for the token request
  std::string redirectUri;
};

// The address that `request` opens, with the challenge of `codeVerifier` and `state`.
std::string authorizationUrl(const AuthorizationRequest& request, const std::string& codeVerifier,
                             const std::string& state);

// Opens the authorize page with a fresh verifier and state and reads the code at the return
// address. Fails with BrowserSignInClosed, AuthorizationError, or ui::PlatformException.
base::Future<AuthorizationCode> authorizeWithPkce(AuthorizationRequest request);

}  // namespace app
