#include "platform/supabase/auth.h"

#include <glib.h>

#include "base/debug_log.h"
#include "platform/http/http_client.h"
#include "platform/supabase/client_core.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/jwt.h"

namespace supabase {
namespace {

using base::Json;

constexpr const char* kSessionMissing = "Auth session missing!";
constexpr const char* kRecoveryMarker = "/PASSWORD_RECOVERY";

std::string str(const Json& obj, const char* key) {
  return base::json::field<std::string>(obj, key).valueOr("");
}

std::int64_t nowSeconds() {
  return base::Clock::current().utcMicros() / 1'000'000;
}

http::Method methodOf(const std::string& m) {
  if (m == "POST") return http::Method::kPost;
  if (m == "PUT") return http::Method::kPut;
  if (m == "DELETE") return http::Method::kDelete;
  if (m == "PATCH") return http::Method::kPatch;
  return http::Method::kGet;
}

// Query and fragment parameters of a link, decoded.
std::map<std::string, std::string> linkParams(const std::string& url) {
  std::map<std::string, std::string> out;
  auto addAll = [&out](const std::string& part) {
    if (part.empty()) return;
    GHashTable* table = g_uri_parse_params(part.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    if (!table) return;
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &k, &v))
      out[static_cast<const char*>(k)] = static_cast<const char*>(v);
    g_hash_table_unref(table);
  };
  const auto hash = url.find('#');
  const std::string beforeHash = url.substr(0, hash);
  const auto question = beforeHash.find('?');
  if (question != std::string::npos) addAll(beforeHash.substr(question + 1));
  if (hash != std::string::npos) addAll(url.substr(hash + 1));
  return out;
}

}  // namespace

// ---- value types ----

Factor Factor::fromJson(const Json& json) {
  Factor f;
  f.id = str(json, "id");
  f.friendlyName = str(json, "friendly_name");
  f.factorType = str(json, "factor_type");
  f.status = str(json, "status");
  f.raw = json;
  return f;
}

User User::fromJson(const Json& json) {
  User u;
  u.id = str(json, "id");
  u.email = str(json, "email");
  u.phone = str(json, "phone");
  u.role = str(json, "role");
  if (json.contains("app_metadata") && json["app_metadata"].is_object())
    u.appMetadata = json["app_metadata"];
  if (json.contains("user_metadata") && json["user_metadata"].is_object())
    u.userMetadata = json["user_metadata"];
  if (json.contains("factors") && json["factors"].is_array())
    for (const auto& f : json["factors"]) u.factors.push_back(Factor::fromJson(f));
  u.raw = json;
  return u;
}

std::optional<Session> Session::fromJson(const Json& json) {
  const std::string access = str(json, "access_token");
  if (access.empty()) return std::nullopt;
  Session s;
  s.accessToken = access;
  s.refreshToken = str(json, "refresh_token");
  s.tokenType = base::json::field<std::string>(json, "token_type").valueOr("bearer");
  s.expiresIn = base::json::field<std::int64_t>(json, "expires_in").valueOr(0);
  auto at = base::json::field<std::int64_t>(json, "expires_at");
  if (at.ok()) {
    s.expiresAt = *at.value;
  } else if (auto exp = decodeJwtPayload(access);
             exp && base::json::field<std::int64_t>(*exp, "exp").ok()) {
    s.expiresAt = *base::json::field<std::int64_t>(*exp, "exp").value;
  } else {
    s.expiresAt = nowSeconds() + s.expiresIn;
  }
  if (json.contains("user") && json["user"].is_object()) s.user = User::fromJson(json["user"]);
  return s;
}

Json Session::toJson() const {
  return Json{{"access_token", accessToken}, {"refresh_token", refreshToken},
              {"token_type", tokenType},     {"expires_in", expiresIn},
              {"expires_at", expiresAt},     {"user", user.raw}};
}

std::optional<std::string> Session::aal() const {
  auto claims = decodeJwtPayload(accessToken);
  if (!claims) return std::nullopt;
  return base::json::field<std::string>(*claims, "aal").value;
}

bool Session::awaitsSecondFactor() const {
  bool verified = false;
  for (const auto& f : user.factors) verified = verified || f.isVerified();
  return verified && aal() != "aal2";
}

const char* authChangeEventName(AuthChangeEvent e) {
  switch (e) {
    case AuthChangeEvent::kSignedIn:
      return "signedIn";
    case AuthChangeEvent::kSignedOut:
      return "signedOut";
    case AuthChangeEvent::kTokenRefreshed:
      return "tokenRefreshed";
    case AuthChangeEvent::kPasswordRecovery:
      return "passwordRecovery";
    case AuthChangeEvent::kUserUpdated:
      return "userUpdated";
    case AuthChangeEvent::kMfaChallengeVerified:
      return "mfaChallengeVerified";
  }
  return "unknown";
}

// ---- storage ----

base::Future<std::optional<std::string>> InMemoryAuthStorage::read(const std::string& key) {
  auto it = entries_.find(key);
  return base::Future<std::optional<std::string>>::ready(
      it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second));
}
base::Future<void> InMemoryAuthStorage::write(const std::string& key, const std::string& value) {
  entries_[key] = value;
  return base::readyFuture();
}
base::Future<void> InMemoryAuthStorage::remove(const std::string& key) {
  entries_.erase(key);
  return base::readyFuture();
}

// ---- AuthClient ----

AuthClient::AuthClient(std::shared_ptr<ClientCore> core, AuthOptions options)
    : core_(std::move(core)), options_(std::move(options)) {
  if (!options_.storage) options_.storage = std::make_shared<InMemoryAuthStorage>();
}

AuthClient::~AuthClient() = default;

void AuthClient::dispose() {
  disposed_ = true;
  refreshTimer_.cancel();
  events_.close();
}

std::optional<User> AuthClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

std::string AuthClient::accessTokenOrThrow() const {
  if (!session_ || session_->accessToken.empty()) throw AuthException(kSessionMissing);
  return session_->accessToken;
}

void AuthClient::emit(AuthChangeEvent event) {
  if (!disposed_) events_.add(AuthState{event, session_});
}

base::Future<Json> AuthClient::call(std::string method, std::string path, Json body,
                                    bool withSession) {
  auto self = shared_from_this();
  http::Request request;
  request.method = methodOf(method);
  request.url = "/auth/v1" + path;
  if (withSession) request.headers.emplace_back("Authorization", "Bearer " + accessTokenOrThrow());
  if (!body.is_null()) {
    request.body = body.dump();
    request.contentType = "application/json;charset=UTF-8";
  }
  http::Response response = co_await core_->send(std::move(request));
  if (!response.ok()) throw AuthException::fromResponse(response.status, response.text());
  const std::string text = response.text();
  if (text.empty()) co_return Json();
  auto parsed = base::json::tryParse(text);
  if (!parsed) throw AuthException("The auth server's answer is not JSON", response.status);
  co_return *parsed;
}

base::Future<void> AuthClient::saveSession(Session session) {
  auto self = shared_from_this();
  session_ = std::move(session);
  scheduleRefresh();
  co_await options_.storage->write(options_.storageKey, session_->toJson().dump());
}

base::Future<void> AuthClient::removeSession() {
  auto self = shared_from_this();
  session_.reset();
  refreshTimer_.cancel();
  co_await options_.storage->remove(options_.storageKey);
}

void AuthClient::scheduleRefresh() {
  refreshTimer_.cancel();
  if (!options_.autoRefreshToken || !session_ || session_->refreshToken.empty() || disposed_)
    return;
  const std::int64_t dueMicros = session_->expiresAt * 1'000'000 - options_.refreshMargin.count();
  const base::Duration wait(
      std::max<std::int64_t>(0, dueMicros - base::Clock::current().utcMicros()));
  std::weak_ptr<AuthClient> weak = weak_from_this();
  refreshTimer_ = base::Timer::oneShot(wait, [weak] {
    if (auto self = weak.lock()) self->onRefreshDue();
  });
}

// Each window of the app keeps its own copy of the stored session. When another one has refreshed
// it meanwhile, its newer token is taken: refreshing with this copy's token, which the server
// revoked then, would later count as reuse and end every window's session.
base::Future<AuthResponse> AuthClient::refreshFromNewest() {
  auto self = shared_from_this();
  std::optional<Session> stored;
  try {
    if (auto text = co_await options_.storage->read(options_.storageKey)) {
      if (auto json = base::json::tryParse(*text)) stored = Session::fromJson(*json);
    }
  } catch (...) {
    // An unreadable store: this copy's own token is all there is.
  }
  if (stored && session_ && !stored->refreshToken.empty() && !stored->awaitsSecondFactor() &&
      stored->refreshToken != session_->refreshToken && stored->user.id == session_->user.id) {
    if (stored->expiresAt * 1'000'000 - options_.refreshMargin.count() >
        base::Clock::current().utcMicros()) {
      session_ = std::move(stored);
      scheduleRefresh();
      emit(AuthChangeEvent::kTokenRefreshed);
      co_return AuthResponse{session_, session_->user};
    }
    co_return co_await refreshWith(stored->refreshToken);
  }
  co_return co_await refreshSession();
}

void AuthClient::onRefreshDue() {
  if (disposed_ || !session_) return;
  auto self = shared_from_this();
  auto f = refreshFromNewest();
  f.onComplete([self, f] {
    auto error = f.error();
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const AuthException& e) {
      if (e.status() && *e.status() >= 400 && *e.status() < 500) {
        // The server refused the refresh token: this session is over.
        base::debugConsole(std::string("AuthClient.autoRefresh: ") + e.what());
        auto removed = self->removeSession();
        removed.onComplete([self, removed] {
          (void)removed.error();
          self->emit(AuthChangeEvent::kSignedOut);
        });
        return;
      }
    } catch (...) {
    }
    // No answer (offline, server down): try again shortly with the same token.
    base::debugConsole("AuthClient.autoRefresh: " + base::describeError(error));
    std::weak_ptr<AuthClient> weak = self;
    self->refreshTimer_ = base::Timer::oneShot(self->options_.refreshRetry, [weak] {
      if (auto s = weak.lock()) s->onRefreshDue();
    });
  });
}

base::Future<void> AuthClient::initialize() {
  auto self = shared_from_this();
  auto stored = co_await options_.storage->read(options_.storageKey);
  if (!stored) co_return;
  auto json = base::json::tryParse(*stored);
  std::optional<Session> session = json ? Session::fromJson(*json) : std::nullopt;
  if (!session || session->awaitsSecondFactor()) {
    co_await options_.storage->remove(options_.storageKey);
    co_return;
  }
  if (session->expiresAt * 1'000'000 - options_.refreshMargin.count() >
      base::Clock::current().utcMicros()) {
    session_ = std::move(session);
    scheduleRefresh();
    co_return;
  }
  enum class Outcome { kRefreshed, kRefused, kOffline } outcome = Outcome::kRefreshed;
  try {
    co_await refreshWith(session->refreshToken);
  } catch (const AuthException& e) {
    if (!e.status()) throw;
    base::debugConsole(std::string("AuthClient.initialize: ") + e.what());
    // A server error says nothing of the token: only a refusal ends the session.
    outcome = *e.status() < 500 ? Outcome::kRefused : Outcome::kOffline;
  } catch (const http::HttpError& e) {
    base::debugConsole(std::string("AuthClient.initialize: ") + e.what());
    outcome = Outcome::kOffline;
  }
  if (outcome == Outcome::kRefused) {
    co_await removeSession();
  } else if (outcome == Outcome::kOffline) {
    // Offline at start: keep the stored session and let the refresh timer try again.
    session_ = std::move(session);
    refreshTimer_ = base::Timer::oneShot(options_.refreshRetry, [weak = weak_from_this()] {
      if (auto s = weak.lock()) s->onRefreshDue();
    });
  }
}

base::Future<AuthResponse> AuthClient::signInWithPassword(std::string email, std::string password) {
  auto self = shared_from_this();
  Json body{{"email", email}, {"password", password}};
  Json answer = co_await call("POST", "/token?grant_type=password", std::move(body), false);
  auto session = Session::fromJson(answer);
  if (!session) co_return AuthResponse{std::nullopt, User::fromJson(answer.value("user", Json()))};
  co_await saveSession(*session);
  emit(AuthChangeEvent::kSignedIn);
  co_return AuthResponse{session_, session_->user};
}

base::Future<AuthResponse> AuthClient::signUp(std::string email, std::string password, Json data,
                                              std::string emailRedirectTo) {
  auto self = shared_from_this();
  Json body{
      {"email", email}, {"password", password}, {"data", data.is_null() ? Json::object() : data}};
  std::string path = "/signup";
  if (!emailRedirectTo.empty()) {
    path += "?redirect_to=" + http::encodeComponent(emailRedirectTo);
    // The confirmation link comes back with a code that this device exchanges.
    const std::string verifier = co_await storeNewVerifier(false);
    body["code_challenge"] = codeChallengeS256(verifier);
    body["code_challenge_method"] = "s256";
  }
  Json answer = co_await call("POST", path, body, false);
  auto session = Session::fromJson(answer);
  if (!session) {
    const Json& user = answer.contains("user") ? answer["user"] : answer;
    co_return AuthResponse{std::nullopt, User::fromJson(user)};
  }
  co_await saveSession(*session);
  emit(AuthChangeEvent::kSignedIn);
  co_return AuthResponse{session_, session_->user};
}

base::Future<void> AuthClient::signOut() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  if (session_ && !session_->accessToken.empty()) {
    try {
      co_await call("POST", "/logout?scope=global", Json(), true);
    } catch (const AuthException& e) {
      const int status = e.status().value_or(0);
      if (status != 401 && status != 403 && status != 404) failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  co_await removeSession();
  emit(AuthChangeEvent::kSignedOut);
  if (failure) std::rethrow_exception(failure);
}

base::Future<AuthResponse> AuthClient::refreshWith(std::string refreshToken) {
  auto self = shared_from_this();
  return refreshFlight_.run([self, refreshToken]() -> base::Future<AuthResponse> {
    return [](std::shared_ptr<AuthClient> self, std::string token) -> base::Future<AuthResponse> {
      Json body{{"refresh_token", token}};
      Json answer =
          co_await self->call("POST", "/token?grant_type=refresh_token", std::move(body), false);
      auto session = Session::fromJson(answer);
      if (!session) throw AuthException("The refresh answer holds no session");
      co_await self->saveSession(*session);
      self->emit(AuthChangeEvent::kTokenRefreshed);
      co_return AuthResponse{self->session_, self->session_->user};
    }(self, refreshToken);
  });
}

base::Future<AuthResponse> AuthClient::refreshSession(std::optional<std::string> refreshToken) {
  std::string token = refreshToken ? *refreshToken : (session_ ? session_->refreshToken : "");
  if (token.empty())
    return base::Future<AuthResponse>::failed(
        std::make_exception_ptr(AuthException(kSessionMissing)));
  return refreshWith(std::move(token));
}

base::Future<AuthResponse> AuthClient::setSession(std::string refreshToken) {
  if (refreshToken.empty())
    return base::Future<AuthResponse>::failed(
        std::make_exception_ptr(AuthException("Refresh token cannot be empty")));
  return refreshWith(std::move(refreshToken));
}

base::Future<User> AuthClient::getUser() {
  auto self = shared_from_this();
  Json answer = co_await call("GET", "/user", Json(), true);
  co_return User::fromJson(answer);
}

base::Future<User> AuthClient::updateUser(UserAttributes attributes) {
  auto self = shared_from_this();
  Json body = Json::object();
  if (attributes.email) body["email"] = *attributes.email;
  if (attributes.password) body["password"] = *attributes.password;
  if (attributes.data) body["data"] = *attributes.data;
  Json answer = co_await call("PUT", "/user", body, true);
  User user = User::fromJson(answer);
  if (session_) {
    Session updated = *session_;
    updated.user = user;
    co_await saveSession(std::move(updated));
  }
  emit(AuthChangeEvent::kUserUpdated);
  co_return user;
}

base::Future<std::string> AuthClient::storeNewVerifier(bool recovery) {
  auto self = shared_from_this();
  std::string verifier = generateCodeVerifier();
  co_await options_.storage->write(verifierKey(), verifier + (recovery ? kRecoveryMarker : ""));
  co_return verifier;
}

base::Future<void> AuthClient::resetPasswordForEmail(std::string email, std::string redirectTo) {
  auto self = shared_from_this();
  const std::string verifier = co_await storeNewVerifier(true);
  std::string path = "/recover";
  if (!redirectTo.empty()) path += "?redirect_to=" + http::encodeComponent(redirectTo);
  Json body{{"email", email},
            {"code_challenge", codeChallengeS256(verifier)},
            {"code_challenge_method", "s256"}};
  co_await call("POST", path, std::move(body), false);
}

base::Future<std::string> AuthClient::getOAuthSignInUrl(std::string provider,
                                                        std::string redirectTo,
                                                        std::string scopes) {
  auto self = shared_from_this();
  const std::string verifier = co_await storeNewVerifier(false);
  std::vector<std::pair<std::string, std::string>> params = {{"provider", provider}};
  if (!redirectTo.empty()) params.emplace_back("redirect_to", redirectTo);
  if (!scopes.empty()) params.emplace_back("scopes", scopes);
  params.emplace_back("code_challenge", codeChallengeS256(verifier));
  params.emplace_back("code_challenge_method", "s256");
  co_return core_->url + "/auth/v1/authorize?" + http::encodeQuery(params);
}

base::Future<AuthResponse> AuthClient::exchangeCodeForSession(std::string authCode) {
  auto self = shared_from_this();
  auto stored = co_await options_.storage->read(verifierKey());
  if (!stored || stored->empty())
    throw AuthException("Code verifier could not be found in local storage.");
  std::string verifier = *stored;
  bool recovery = false;
  const std::string marker = kRecoveryMarker;
  if (verifier.size() > marker.size() &&
      verifier.compare(verifier.size() - marker.size(), marker.size(), marker) == 0) {
    recovery = true;
    verifier.resize(verifier.size() - marker.size());
  }
  Json body{{"auth_code", authCode}, {"code_verifier", verifier}};
  Json answer = co_await call("POST", "/token?grant_type=pkce", std::move(body), false);
  co_await options_.storage->remove(verifierKey());
  auto session = Session::fromJson(answer);
  if (!session) throw AuthException("The code exchange answer holds no session");
  co_await saveSession(*session);
  emit(recovery ? AuthChangeEvent::kPasswordRecovery : AuthChangeEvent::kSignedIn);
  co_return AuthResponse{session_, session_->user};
}

base::Future<bool> AuthClient::handleIncomingLink(std::string url) {
  auto self = shared_from_this();
  if (!options_.detectSessionInUrl) co_return false;
  auto params = linkParams(url);
  // A code counts only while this device waits for one: other services (a photo provider's
  // sign-in, for one) send codes to the app's links too.
  auto pending = co_await options_.storage->read(verifierKey());
  const bool waiting = pending && !pending->empty();
  if (params.count("error_description") && waiting) {
    co_await options_.storage->remove(verifierKey());
    throw AuthException(params["error_description"], std::nullopt, params["error_code"]);
  }
  if (params.count("code") && waiting) {
    co_await exchangeCodeForSession(params["code"]);
    co_return true;
  }
  co_return false;
}

// ---- AuthMfa ----

base::Future<MfaListFactorsResponse> AuthMfa::listFactors() const {
  auto auth = auth_;
  co_await auth->refreshSession();
  User user = co_await auth->getUser();
  MfaListFactorsResponse out;
  for (const auto& f : user.factors) {
    out.all.push_back(f);
    if (f.factorType == "totp" && f.isVerified()) out.totp.push_back(f);
  }
  co_return out;
}

base::Future<MfaEnrollResponse> AuthMfa::enroll(std::string issuer, std::string friendlyName,
                                                std::string factorType) const {
  auto auth = auth_;
  Json body{{"factor_type", factorType}, {"issuer", issuer}};
  if (!friendlyName.empty()) body["friendly_name"] = friendlyName;
  Json answer = co_await auth->call("POST", "/factors", body, true);
  MfaEnrollResponse out;
  out.id = str(answer, "id");
  out.type = str(answer, "type");
  out.friendlyName = str(answer, "friendly_name");
  if (answer.contains("totp") && answer["totp"].is_object()) {
    out.qrCode = str(answer["totp"], "qr_code");
    out.secret = str(answer["totp"], "secret");
    out.uri = str(answer["totp"], "uri");
  }
  co_return out;
}

base::Future<MfaChallengeResponse> AuthMfa::challenge(std::string factorId) const {
  auto auth = auth_;
  Json answer = co_await auth->call(
      "POST", "/factors/" + http::encodeComponent(factorId) + "/challenge", Json::object(), true);
  MfaChallengeResponse out;
  out.id = str(answer, "id");
  out.expiresAt = base::json::field<std::int64_t>(answer, "expires_at").valueOr(0);
  co_return out;
}

base::Future<Session> AuthMfa::verify(std::string factorId, std::string challengeId,
                                      std::string code) const {
  auto auth = auth_;
  Json body{{"challenge_id", challengeId}, {"code", code}};
  Json answer = co_await auth->call(
      "POST", "/factors/" + http::encodeComponent(factorId) + "/verify", std::move(body), true);
  auto session = Session::fromJson(answer);
  if (!session) throw AuthException("The verify answer holds no session");
  co_await auth->saveSession(*session);
  auth->emit(AuthChangeEvent::kMfaChallengeVerified);
  co_return *auth->session_;
}

base::Future<void> AuthMfa::unenroll(std::string factorId) const {
  auto auth = auth_;
  co_await auth->call("DELETE", "/factors/" + http::encodeComponent(factorId), Json(), true);
}

AuthenticatorAssuranceLevel AuthMfa::getAuthenticatorAssuranceLevel() const {
  const auto& session = auth_->currentSession();
  if (!session) return {};
  AuthenticatorAssuranceLevel level;
  level.currentLevel = session->aal();
  level.nextLevel = level.currentLevel;
  for (const auto& f : session->user.factors)
    if (f.isVerified()) level.nextLevel = "aal2";
  return level;
}

}  // namespace supabase
