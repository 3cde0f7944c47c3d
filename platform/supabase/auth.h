// The authentication client: password sign-in and sign-up, sessions that refresh themselves and
// persist through a pluggable store, PKCE for browser sign-in and recovery links, user updates,
// TOTP factors and assurance levels, and a stream of auth state changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/json.h"
#include "base/stream.h"

namespace supabase {

struct ClientCore;

struct Factor {
  std::string id;
  std::string friendlyName;
  std::string factorType;  // "totp", ...
  std::string status;      // "verified" or "unverified"
  base::Json raw;

  static Factor fromJson(const base::Json& json);
  bool isVerified() const { return status == "verified"; }
};

struct User {
  std::string id;
  std::string email;
  std::string phone;
  std::string role;
  base::Json appMetadata = base::Json::object();
  base::Json userMetadata = base::Json::object();
  std::vector<Factor> factors;
  base::Json raw = base::Json::object();

  static User fromJson(const base::Json& json);
};

struct Session {
  std::string accessToken;
  std::string refreshToken;
  std::string tokenType = "bearer";
  std::int64_t expiresIn = 0;
  std::int64_t expiresAt = 0;  // seconds since the epoch
  User user;

  // From a token answer; nullopt when it holds no access token.
  static std::optional<Session> fromJson(const base::Json& json);
  base::Json toJson() const;
  // The access token's "aal" claim ("aal1", "aal2"), if any.
  std::optional<std::string> aal() const;
  // Signed in with a password while the account has a verified factor: the code is still due.
  bool awaitsSecondFactor() const;
};

struct AuthResponse {
  std::optional<Session> session;
  std::optional<User> user;
};

enum class AuthChangeEvent {
  kSignedIn,
  kSignedOut,
  kTokenRefreshed,
  kPasswordRecovery,
  kUserUpdated,
  kMfaChallengeVerified,
};
const char* authChangeEventName(AuthChangeEvent e);

struct AuthState {
  AuthChangeEvent event;
  std::optional<Session> session;
};

// Where the session and the PKCE code verifier live between runs and across processes. The app
// plugs in its shared preference store.
class AuthStorage {
 public:
  virtual ~AuthStorage() = default;
  virtual base::Future<std::optional<std::string>> read(const std::string& key) = 0;
  virtual base::Future<void> write(const std::string& key, const std::string& value) = 0;
  virtual base::Future<void> remove(const std::string& key) = 0;
};

class InMemoryAuthStorage : public AuthStorage {
 public:
  base::Future<std::optional<std::string>> read(const std::string& key) override;
  base::Future<void> write(const std::string& key, const std::string& value) override;
  base::Future<void> remove(const std::string& key) override;
  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
};

struct AuthOptions {
  std::shared_ptr<AuthStorage> storage;  // in memory when not given
  std::string storageKey = "supabase.auth.token";
  bool autoRefreshToken = true;
  bool detectSessionInUrl = true;
  // The session is refreshed this long before it expires.
  base::Duration refreshMargin = std::chrono::seconds(60);
  // After a refresh that failed for want of a network, the next try comes this much later.
  base::Duration refreshRetry = std::chrono::seconds(10);
};

struct UserAttributes {
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::optional<base::Json> data;  // user metadata to merge
};

struct MfaListFactorsResponse {
  std::vector<Factor> all;
  std::vector<Factor> totp;  // verified TOTP factors
};
struct MfaEnrollResponse {
  std::string id;
  std::string type;
  std::string friendlyName;
  std::string qrCode;  // an SVG or data URI, as the server gives it
  std::string secret;
  std::string uri;  // otpauth://...
};
struct MfaChallengeResponse {
  std::string id;
  std::int64_t expiresAt = 0;
};
struct AuthenticatorAssuranceLevel {
  std::optional<std::string> currentLevel;
  std::optional<std::string> nextLevel;
};

class AuthClient;

// The multi-factor calls, reached as auth.mfa().
class AuthMfa {
 public:
  explicit AuthMfa(std::shared_ptr<AuthClient> auth) : auth_(std::move(auth)) {}
  // Refreshes the session first, so it fails without one.
  base::Future<MfaListFactorsResponse> listFactors() const;
  base::Future<MfaEnrollResponse> enroll(std::string issuer, std::string friendlyName,
                                         std::string factorType = "totp") const;
  base::Future<MfaChallengeResponse> challenge(std::string factorId) const;
  // On success the client holds the new (aal2) session.
  base::Future<Session> verify(std::string factorId, std::string challengeId,
                               std::string code) const;
  base::Future<void> unenroll(std::string factorId) const;
  AuthenticatorAssuranceLevel getAuthenticatorAssuranceLevel() const;

 private:
  std::shared_ptr<AuthClient> auth_;
};

class AuthClient : public std::enable_shared_from_this<AuthClient> {
 public:
  AuthClient(std::shared_ptr<ClientCore> core, AuthOptions options);
  ~AuthClient();

  // Restores the stored session (refreshing it when it has expired). A session still waiting for
  // its second factor is dropped, not restored.
  base::Future<void> initialize();
  void dispose();

  const std::optional<Session>& currentSession() const { return session_; }
  std::optional<User> currentUser() const;
  base::Stream<AuthState> onAuthStateChange() const { return events_.stream(); }

  base::Future<AuthResponse> signInWithPassword(std::string email, std::string password);
  // No session while the address waits for confirmation.
  base::Future<AuthResponse> signUp(std::string email, std::string password,
                                    base::Json data = base::Json::object(),
                                    std::string emailRedirectTo = "");
  // Ends the session here in every case; the server's 401/403/404 (already gone) is not an error.
  base::Future<void> signOut();
  // With the given token, else the current session's.
  base::Future<AuthResponse> refreshSession(std::optional<std::string> refreshToken = {});
  // A session from a refresh token (an empty one fails with "Refresh token cannot be empty").
  base::Future<AuthResponse> setSession(std::string refreshToken);
  base::Future<User> getUser();
  base::Future<User> updateUser(UserAttributes attributes);
  base::Future<void> resetPasswordForEmail(std::string email, std::string redirectTo = "");

  // The browser address of a provider's sign-in (PKCE); the verifier goes to the storage.
  base::Future<std::string> getOAuthSignInUrl(std::string provider, std::string redirectTo = "",
                                              std::string scopes = "");
  base::Future<AuthResponse> exchangeCodeForSession(std::string authCode);
  // Finishes a sign-in or recovery whose callback link arrived; false for other links.
  base::Future<bool> handleIncomingLink(std::string url);

  AuthMfa mfa() { return AuthMfa(shared_from_this()); }

 private:
  friend class AuthMfa;
  std::string verifierKey() const { return options_.storageKey + "-code-verifier"; }
  base::Future<base::Json> call(std::string method, std::string path, base::Json body,
                                bool withSession);
  base::Future<AuthResponse> refreshWith(std::string refreshToken);
  base::Future<std::string> storeNewVerifier(bool recovery);
  base::Future<void> saveSession(Session session);
  base::Future<void> removeSession();
  void emit(AuthChangeEvent event);
  void scheduleRefresh();
  void onRefreshDue();
  base::Future<AuthResponse> refreshFromNewest();
  std::string accessTokenOrThrow() const;

  std::shared_ptr<ClientCore> core_;
  AuthOptions options_;
  std::optional<Session> session_;
  base::StreamController<AuthState> events_;
  base::Timer refreshTimer_;
  base::SingleFlight<AuthResponse> refreshFlight_;
  bool disposed_ = false;
};

}  // namespace supabase
