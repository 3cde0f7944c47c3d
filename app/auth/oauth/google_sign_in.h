// The Google sign-in client of the desktop build: the authorization code with PKCE in our
// web-view window, the refresh token kept in secure storage (silent sign-in renews the access
// token from it), the incremental grant, and an HTTP client that sends the access token.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/auth/oauth/browser_sign_in.h"
#include "app/backend/supabase/secure_storage.h"
#include "base/future.h"
#include "platform/http/http_client.h"

namespace app {

// Google's addresses; each can be replaced through the environment variable named beside it.
struct GoogleHosts {
  std::string accounts;       // BALTRUNE_GOOGLE_ACCOUNTS_URL: the authorize page
  std::string oauth2;         // BALTRUNE_GOOGLE_OAUTH2_URL: token and revoke
  std::string openId;         // BALTRUNE_GOOGLE_OPENID_URL: user info
  std::string api;            // BALTRUNE_GOOGLE_API_URL: Drive
  std::string photosLibrary;  // BALTRUNE_GOOGLE_PHOTOS_LIBRARY_URL
  std::string photosPicker;   // BALTRUNE_GOOGLE_PHOTOS_PICKER_URL
  std::string driveWeb;       // BALTRUNE_GOOGLE_DRIVE_WEB_URL: pages opened in the browser
  std::string photosWeb;      // BALTRUNE_GOOGLE_PHOTOS_WEB_URL
  // Read at each call, so a test's environment is seen.
  static GoogleHosts current();
};

// Google's scope identifiers are addresses on this base whatever host answers.
inline constexpr char kGoogleScopeBase[] = "https://www.googleapis.com/auth/";

struct GoogleAccount {
  std::string email;
};

class GoogleSignIn;

// Sends requests with the account's access token; a 401 renews the token once from the refresh
// token and sends the request again. Fails with std::runtime_error once the account signed out.
class GoogleAuthClient {
 public:
  base::Future<http::Response> send(http::Request request);

 private:
  friend class GoogleSignIn;
  struct Session;
  explicit GoogleAuthClient(std::shared_ptr<Session> session) : session_(std::move(session)) {}
  std::shared_ptr<Session> session_;
};

class GoogleSignIn {
 public:
  struct Config {
    std::optional<std::string> clientId;  // none: every sign-in gives nothing
    std::vector<std::string> scopes;
    std::string storageKey;  // secure-storage key of this client's session
  };
  explicit GoogleSignIn(Config config);
  ~GoogleSignIn();

  // Where sessions are kept: the keyring unless a test gives another store.
  static void setStorage(std::shared_ptr<SecureStorage> storage);

  // Account choice and consent in the web-view window. Nothing when the person closes the window
  // or cancels.
  base::Future<std::optional<GoogleAccount>> signIn();
  // From the kept refresh token, without showing anything. Nothing when none is kept or Google
  // refuses it (then it is forgotten); a network failure is an error and keeps it.
  base::Future<std::optional<GoogleAccount>> signInSilently();
  // The incremental grant: true when the account holds all these scopes afterwards. Asks the
  // person only for scopes not granted yet.
  base::Future<bool> requestScopes(std::vector<std::string> scopes);
  // Forgets the account on this device.
  base::Future<void> signOut();
  // Revokes the app's access at Google, then signs out.
  base::Future<void> disconnect();

  std::optional<GoogleAccount> currentUser() const;
  const std::set<std::string>& grantedScopes() const;
  // Null when no account is signed in.
  std::shared_ptr<GoogleAuthClient> authClient() const;

  static constexpr char kRedirectUri[] = "baltrune://auth/google";

 private:
  // Nothing when the person closed the window or cancelled.
  base::Future<std::optional<AuthorizationCode>> authorize(
      std::vector<std::string> scopes, std::vector<std::pair<std::string, std::string>> extra);
  base::Future<void> exchange(std::string code, std::string verifier);
  base::Future<void> store();
  static SecureStorage& storage();

  Config config_;
  std::shared_ptr<GoogleAuthClient::Session> session_;
};

}  // namespace app
