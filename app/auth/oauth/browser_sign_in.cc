#include "app/auth/oauth/browser_sign_in.h"

#include <glib.h>

#include <memory>
#include <optional>

#include "base/secure_random.h"
#include "platform/http/http_client.h"
#include "platform/supabase/jwt.h"
#include "plugins/webview_window/webview_window.h"

namespace app {

namespace {

// One window's wait for its return address.
struct ReturnWatch {
  std::string prefix;
  base::Completer<std::string> result;
  std::optional<std::int64_t> windowId;

  void onNavigation(std::int64_t id, const std::string& url) {
    if (result.isCompleted() || !BrowserSignIn::isUnder(url, prefix)) return;
    result.complete(url);
    auto closing = plugins::WebViewWindows::instance().close(id);
    closing.onComplete([closing] { (void)closing.error(); });  // closed by the person already
  }
  void onClose() {
    if (!result.isCompleted()) result.completeError(std::make_exception_ptr(BrowserSignInClosed()));
  }
};

std::string randomState() {
  std::string bytes(24, '\0');
  base::secureRandomBytes(bytes.data(), bytes.size());
  return supabase::base64UrlEncode(bytes);
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

bool BrowserSignIn::isUnder(const std::string& url, const std::string& prefix) {
  if (prefix.empty() || url.rfind(prefix, 0) != 0) return false;
  if (url.size() == prefix.size()) return true;
  const char next = url[prefix.size()];
  return next == '?' || next == '#';
}

std::map<std::string, std::string> BrowserSignIn::queryOf(const std::string& url) {
  std::map<std::string, std::string> out;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return out;
  const char* query = g_uri_get_query(uri);
  if (!query || !*query) query = g_uri_get_fragment(uri);
  if (query && *query) out = http::decodeQuery(query);
  g_uri_unref(uri);
  return out;
}

base::Future<std::string> BrowserSignIn::open(std::string url, std::string returnPrefix) {
  auto watch = std::make_shared<ReturnWatch>();
  watch->prefix = std::move(returnPrefix);
  auto result = watch->result.future();
  plugins::WebViewWindowListener listener{
      [watch](std::int64_t id, const std::string& at) { watch->onNavigation(id, at); },
      [watch](std::int64_t) { watch->onClose(); }};
  co_await plugins::WebViewWindows::instance().open({.url = url}, std::move(listener));
  co_return co_await result;
}

std::string authorizationUrl(const AuthorizationRequest& request, const std::string& codeVerifier,
                             const std::string& state) {
  std::vector<std::pair<std::string, std::string>> params = {
      {"client_id", request.clientId},
      {"redirect_uri", request.redirectUri},
      {"response_type", "code"},
      {"scope", joined(request.scopes)},
      {"code_challenge", supabase::codeChallengeS256(codeVerifier)},
      {"code_challenge_method", "S256"},
      {"state", state},
  };
  params.insert(params.end(), request.extraParams.begin(), request.extraParams.end());
  const char joiner = request.authorizeUrl.find('?') == std::string::npos ? '?' : '&';
  return request.authorizeUrl + joiner + http::encodeQuery(params);
}

base::Future<AuthorizationCode> authorizeWithPkce(AuthorizationRequest request) {
  const std::string verifier = supabase::generateCodeVerifier();
  const std::string state = randomState();
  const std::string back =
      co_await BrowserSignIn::open(authorizationUrl(request, verifier, state), request.redirectUri);
  auto params = BrowserSignIn::queryOf(back);
  // The state first: an answer we did not ask for says nothing, not even its error.
  if (params["state"] != state) {
    throw AuthorizationError("state_mismatch", "The sign-in answer did not match the request.");
  }
  if (!params["error"].empty()) {
    const std::string described = params["error_description"];
    throw AuthorizationError(params["error"], described.empty() ? params["error"] : described);
  }
  if (params["code"].empty()) {
    throw AuthorizationError("no_code", "The sign-in answer held no code.");
  }
  co_return AuthorizationCode{params["code"], verifier, request.redirectUri};
}

}  // namespace app
