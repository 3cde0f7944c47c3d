#include "app/auth/oauth/google_sign_in.h"

#include <stdexcept>

#include "app/auth/oauth/browser_sign_in.h"
#include "app/config/app_config.h"
#include "base/debug_log.h"
#include "base/json.h"

namespace app {

namespace {

std::shared_ptr<SecureStorage>& storageSlot() {
  static auto* slot = new std::shared_ptr<SecureStorage>();
  return *slot;
}

std::set<std::string> scopeSet(const std::string& text) {
  std::set<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The error code of a refused token or revoke request; the body itself may echo what was sent.
std::string errorOf(const http::Response& response) {
  auto body = base::Json::parse(response.text(), nullptr, false);
  std::string code = body.is_object() && body.contains("error") && body["error"].is_string()
                         ? body["error"].get<std::string>()
                         : "";
  return std::to_string(response.status) + (code.empty() ? "" : " " + code);
}

}  // namespace

GoogleHosts GoogleHosts::current() {
  return {
      .accounts =
          AppConfig::serviceAddress("BALTRUNE_GOOGLE_ACCOUNTS_URL", "https://accounts.google.com"),
      .oauth2 =
          AppConfig::serviceAddress("BALTRUNE_GOOGLE_OAUTH2_URL", "https://oauth2.googleapis.com"),
      .openId = AppConfig::serviceAddress("BALTRUNE_GOOGLE_OPENID_URL",
                                          "https://openidconnect.googleapis.com"),
      .api = AppConfig::serviceAddress("BALTRUNE_GOOGLE_API_URL", "https://www.googleapis.com"),
      .photosLibrary = AppConfig::serviceAddress("BALTRUNE_GOOGLE_PHOTOS_LIBRARY_URL",
                                                 "https://photoslibrary.googleapis.com"),
      .photosPicker = AppConfig::serviceAddress("BALTRUNE_GOOGLE_PHOTOS_PICKER_URL",
                                                "https://photospicker.googleapis.com"),
      .driveWeb =
          AppConfig::serviceAddress("BALTRUNE_GOOGLE_DRIVE_WEB_URL", "https://drive.google.com"),
      .photosWeb =
          AppConfig::serviceAddress("BALTRUNE_GOOGLE_PHOTOS_WEB_URL", "https://photos.google.com"),
  };
}

struct GoogleAuthClient::Session {
  std::string clientId;
  bool signedIn = false;
  std::string accessToken;
  std::string refreshToken;
  std::string email;
  std::set<std::string> scopes;
  http::HttpClient http;

  base::Future<http::Response> postForm(std::string url,
                                        std::vector<std::pair<std::string, std::string>> form) {
    return http.post(std::move(url), http::encodeQuery(form), "application/x-www-form-urlencoded");
  }

  // A new access token from the refresh token: false when Google refuses it.
  static base::Future<bool> renew(std::shared_ptr<Session> self) {
    if (self->refreshToken.empty()) co_return false;
    http::Response response = co_await self->postForm(GoogleHosts::current().oauth2 + "/token",
                                                      {{"grant_type", "refresh_token"},
                                                       {"refresh_token", self->refreshToken},
                                                       {"client_id", self->clientId}});
    if (!response.ok()) {
      base::debugConsole("GoogleSignIn: the refresh was refused: " + errorOf(response));
      co_return false;
    }
    auto body = base::Json::parse(response.text(), nullptr, false);
    if (!body.is_object() || !body.contains("access_token") || !body["access_token"].is_string()) {
      co_return false;
    }
    self->accessToken = body["access_token"].get<std::string>();
    if (body.contains("refresh_token") && body["refresh_token"].is_string()) {
      self->refreshToken = body["refresh_token"].get<std::string>();
    }
    if (body.contains("scope") && body["scope"].is_string()) {
      self->scopes = scopeSet(body["scope"].get<std::string>());
    }
    co_return true;
  }
};

base::Future<http::Response> GoogleAuthClient::send(http::Request request) {
  auto session = session_;
  if (!session->signedIn) throw std::runtime_error("The Google account is signed out.");
  auto withToken = [&session](http::Request r) {
    r.headers.emplace_back("Authorization", "Bearer " + session->accessToken);
    return r;
  };
  http::Response response = co_await session->http.send(withToken(request));
  if (response.status != 401 || !session->signedIn) co_return response;
  if (!co_await Session::renew(session)) co_return response;
  co_return co_await session->http.send(withToken(std::move(request)));
}

GoogleSignIn::GoogleSignIn(Config config)
    : config_(std::move(config)), session_(std::make_shared<GoogleAuthClient::Session>()) {
  session_->clientId = config_.clientId.value_or("");
}

GoogleSignIn::~GoogleSignIn() = default;

void GoogleSignIn::setStorage(std::shared_ptr<SecureStorage> storage) {
  storageSlot() = std::move(storage);
}

SecureStorage& GoogleSignIn::storage() {
  if (!storageSlot()) storageSlot() = std::make_shared<ChannelSecureStorage>();
  return *storageSlot();
}

std::optional<GoogleAccount> GoogleSignIn::currentUser() const {
  if (!session_->signedIn) return std::nullopt;
  return GoogleAccount{session_->email};
}

const std::set<std::string>& GoogleSignIn::grantedScopes() const {
  return session_->scopes;
}

std::shared_ptr<GoogleAuthClient> GoogleSignIn::authClient() const {
  if (!session_->signedIn) return nullptr;
  return std::shared_ptr<GoogleAuthClient>(new GoogleAuthClient(session_));
}

base::Future<void> GoogleSignIn::exchange(std::string code, std::string verifier) {
  auto session = session_;
  const GoogleHosts hosts = GoogleHosts::current();
  http::Response response =
      co_await session->postForm(hosts.oauth2 + "/token", {{"grant_type", "authorization_code"},
                                                           {"code", code},
                                                           {"code_verifier", verifier},
                                                           {"client_id", session->clientId},
                                                           {"redirect_uri", kRedirectUri}});
  if (!response.ok()) {
    throw std::runtime_error("Google refused the sign-in code: " + errorOf(response));
  }
  auto body = base::Json::parse(response.text(), nullptr, false);
  if (!body.is_object() || !body.contains("access_token") || !body["access_token"].is_string()) {
    throw std::runtime_error("Google's token answer held no access token.");
  }
  const std::string access = body["access_token"].get<std::string>();
  http::Request info;
  info.url = hosts.openId + "/v1/userinfo";
  info.headers.emplace_back("Authorization", "Bearer " + access);
  http::Response who = co_await session->http.send(std::move(info));
  auto account = base::Json::parse(who.text(), nullptr, false);
  if (!who.ok() || !account.is_object() || !account.contains("email") ||
      !account["email"].is_string()) {
    throw std::runtime_error("Google did not say which account signed in (" +
                             std::to_string(who.status) + ").");
  }
  session->accessToken = access;
  if (body.contains("refresh_token") && body["refresh_token"].is_string()) {
    session->refreshToken = body["refresh_token"].get<std::string>();
  }
  if (body.contains("scope") && body["scope"].is_string()) {
    session->scopes = scopeSet(body["scope"].get<std::string>());
  }
  session->email = account["email"].get<std::string>();
  session->signedIn = true;
}

base::Future<void> GoogleSignIn::store() {
  base::Json kept = {
      {"refresh_token", session_->refreshToken},
      {"email", session_->email},
      {"scopes", std::vector<std::string>(session_->scopes.begin(), session_->scopes.end())}};
  co_await storage().write(config_.storageKey, kept.dump());
}

base::Future<std::optional<AuthorizationCode>> GoogleSignIn::authorize(
    std::vector<std::string> scopes, std::vector<std::pair<std::string, std::string>> extra) {
  extra.insert(
      extra.begin(),
      {{"access_type", "offline"}, {"prompt", "consent"}, {"include_granted_scopes", "true"}});
  try {
    co_return co_await authorizeWithPkce(
        {.authorizeUrl = GoogleHosts::current().accounts + "/o/oauth2/v2/auth",
         .clientId = config_.clientId.value_or(""),
         .redirectUri = kRedirectUri,
         .scopes = std::move(scopes),
         .extraParams = std::move(extra)});
  } catch (const BrowserSignInClosed&) {
  } catch (const AuthorizationError& e) {
    if (e.code() != "access_denied") throw;
  }
  co_return std::nullopt;
}

base::Future<std::optional<GoogleAccount>> GoogleSignIn::signIn() {
  if (!config_.clientId) co_return std::nullopt;
  auto code = co_await authorize(config_.scopes, {});
  if (!code) co_return std::nullopt;
  co_await exchange(code->code, code->codeVerifier);
  co_await store();
  co_return currentUser();
}

base::Future<std::optional<GoogleAccount>> GoogleSignIn::signInSilently() {
  if (!config_.clientId) co_return std::nullopt;
  if (session_->signedIn) co_return currentUser();
  auto kept = co_await storage().read(config_.storageKey);
  if (!kept) co_return std::nullopt;
  auto json = base::Json::parse(*kept, nullptr, false);
  if (!json.is_object() || !json.contains("refresh_token") || !json["refresh_token"].is_string()) {
    co_await storage().remove(config_.storageKey);
    co_return std::nullopt;
  }
  auto session = session_;
  session->refreshToken = json["refresh_token"].get<std::string>();
  session->email = json.value("email", "");
  if (json.contains("scopes") && json["scopes"].is_array()) {
    for (const auto& s : json["scopes"])
      if (s.is_string()) session->scopes.insert(s.get<std::string>());
  }
  bool renewed = false;
  try {
    renewed = co_await GoogleAuthClient::Session::renew(session);
  } catch (...) {
    session->refreshToken.clear();  // kept in storage for the next try
    throw;
  }
  if (!renewed) {
    session->refreshToken.clear();
    session->scopes.clear();
    co_await storage().remove(config_.storageKey);
    co_return std::nullopt;
  }
  session->signedIn = true;
  if (!json.contains("refresh_token") ||
      json["refresh_token"].get<std::string>() != session->refreshToken) {
    co_await store();  // Google rotated it
  }
  co_return currentUser();
}

base::Future<bool> GoogleSignIn::requestScopes(std::vector<std::string> scopes) {
  if (!session_->signedIn || !config_.clientId) co_return false;
  std::vector<std::string> missing;
  for (const auto& s : scopes)
    if (!session_->scopes.count(s)) missing.push_back(s);
  if (missing.empty()) co_return true;
  auto code = co_await authorize(missing, {{"login_hint", session_->email}});
  if (!code) co_return false;
  co_await exchange(code->code, code->codeVerifier);
  co_await store();
  for (const auto& s : scopes)
    if (!session_->scopes.count(s)) co_return false;
  co_return true;
}

base::Future<void> GoogleSignIn::signOut() {
  auto old = session_;
  old->signedIn = false;
  old->accessToken.clear();
  old->refreshToken.clear();
  session_ = std::make_shared<GoogleAuthClient::Session>();
  session_->clientId = config_.clientId.value_or("");
  co_await storage().remove(config_.storageKey);
}

base::Future<void> GoogleSignIn::disconnect() {
  auto session = session_;
  const std::string token =
      session->refreshToken.empty() ? session->accessToken : session->refreshToken;
  if (!token.empty()) {
    try {
      http::Response response =
          co_await session->postForm(GoogleHosts::current().oauth2 + "/revoke", {{"token", token}});
      if (!response.ok()) base::debugConsole("GoogleSignIn.disconnect: " + errorOf(response));
    } catch (const std::exception& e) {
      base::debugConsole(std::string("GoogleSignIn.disconnect: ") + e.what());
    }
  }
  co_await signOut();
}

}  // namespace app
