/*
 * Opens a provider's sign-in page in a web-view window and passes the return address on. signIn
 * gets the authorize address from the backend client, resolves its first redirect and opens the
 * window on the result. Its true means only that the window opened: the sign-in is finished later,
 * from the window's navigation events, and a failure there is logged, not returned. The return
 * hook is shared by the whole process.
 */
#include "app/auth/oauth/oauth_browser_launch.h"

#include <glib.h>

#include <memory>

#include "app/auth/oauth/browser_sign_in.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "base/debug_log.h"
#include "engine/channels/method_channel.h"
#include "platform/http/http_client.h"
#include "platform/supabase/errors.h"
#include "plugins/webview_window/webview_window.h"

namespace app {

namespace {

OauthBrowserLaunch::SignInReturnHook& returnHook() {
  static OauthBrowserLaunch::SignInReturnHook hook;
  return hook;
}

base::Future<void> handleLinkByClient(std::string url) {
  co_await SupaLoom::client()->auth().handleIncomingLink(url);
}

base::Future<void> finishSignIn(std::string url) {
  try {
    // Works on a copy, so replacing the hook while this one is awaited does not destroy the
    // function being run.
    auto hook = returnHook();
    co_await (hook ? hook(url) : handleLinkByClient(url));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OauthBrowserLaunch.signIn: the return failed: ") + e.what());
  }
}

bool isSignInReturn(const std::string& url) {
  return BrowserSignIn::isUnder(url, AppConfig::oauthRedirectTo());
}

// Watches one sign-in window for the app's return address.
struct SignInWindow {
  bool returned = false;

  void onNavigation(std::int64_t windowId, const std::string& url) {
    if (returned || !isSignInReturn(url)) return;
    // Set before the close and the hand-over, so a repeated report of the address is dropped and
    // the hook runs once per window.
    returned = true;
    auto closing = plugins::WebViewWindows::instance().close(windowId);
    closing.onComplete([closing] { (void)closing.error(); });  // closed by the person already
    auto done = finishSignIn(url);
    // Nobody awaits this future; the callback holds a copy of it until it completes and takes up
    // any error left.
    done.onComplete([done] { (void)done.error(); });
  }
};

base::Future<bool> openSignInWindow(std::string url) {
  // Shared with the listener, because navigations arrive after this coroutine has returned.
  auto window = std::make_shared<SignInWindow>();
  plugins::WebViewWindowListener listener{
      [window](std::int64_t id, const std::string& at) { window->onNavigation(id, at); },
      [window](std::int64_t) {}};
  try {
    // Only a PlatformException becomes false; other exceptions reach the caller.
    co_await plugins::WebViewWindows::instance().open({.url = url}, std::move(listener));
  } catch (const ui::PlatformException& e) {
    base::debugConsole("OauthBrowserLaunch.signIn: could not open the sign-in window: " +
                       e.message());
    co_return false;
  }
  co_return true;
}

}  // namespace

std::string oauthProviderName(OAuthProvider provider) {
  // Any value but kGoogle comes out as "apple", so a further provider needs its own branch.
  return provider == OAuthProvider::kGoogle ? "google" : "apple";
}

void OauthBrowserLaunch::setSignInReturnHook(SignInReturnHook hook) {
  returnHook() = std::move(hook);
}

base::Future<bool> OauthBrowserLaunch::signIn(OAuthProvider provider) {
  std::string url = co_await SupaLoom::client()->auth().getOAuthSignInUrl(
      oauthProviderName(provider), AppConfig::oauthRedirectTo());
  std::string target = co_await resolveProviderUri(url);
  co_return co_await openSignInWindow(target);
}

base::Future<std::string> OauthBrowserLaunch::resolveProviderUri(std::string url) {
  http::HttpClient client;  // goes with this call, whatever its outcome
  std::string failure;
  try {
    http::Request request;
    request.method = http::Method::kGet;
    request.url = url;
    // The Location header is the result wanted here; following it would fetch the provider's page
    // instead.
    request.followRedirects = false;
    request.timeLimit = kResolveTimeLimit;
    http::Response response = co_await client.send(std::move(request));
    co_return launchUriFromRedirect(url, response.header("location"), response.status);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("OauthBrowserLaunch: could not resolve provider URL: " + failure);
  // Still usable: the window can load the backend's address and follow the redirect itself.
  co_return url;
}

std::string OauthBrowserLaunch::launchUriFromRedirect(const std::string& url,
                                                      const std::optional<std::string>& location,
                                                      int status) {
  // A 302 with an https Location gives that Location; a 200, or a 302 with an empty one, gives the
  // address passed in.
  if (status < 300 || status > 399 || !location || location->empty()) return url;
  GUri* parsed = g_uri_parse(location->c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return url;  // relative ones too: they stay on the backend
  const char* scheme = g_uri_get_scheme(parsed);
  // The scheme string belongs to the parsed address, so it is compared before the unref. Case is
  // ignored, and a custom scheme such as the app's own does not count as web.
  const bool web = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 ||
                              g_ascii_strcasecmp(scheme, "http") == 0);
  g_uri_unref(parsed);
  return web ? *location : url;
}

base::Future<void> signInWithBrowserOAuth(OAuthProvider provider) {
  if (!co_await OauthBrowserLaunch::signIn(provider)) {
    throw supabase::AuthException(provider == OAuthProvider::kGoogle
                                      ? "Could not open Google sign-in."
                                      : "Could not open Apple sign-in.");
  }
}

}  // namespace app
