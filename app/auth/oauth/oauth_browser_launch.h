// Sign-in at an outside provider in our web-view window. The window opens on the provider's own
// page; when it heads for the app's return address the window closes and the address goes to
// the sign-in-return hook, which finishes the sign-in in this process.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/future.h"

namespace app {

enum class OAuthProvider { kGoogle, kApple };

// The backend's name of the provider ("google", "apple").
std::string oauthProviderName(OAuthProvider provider);

class OauthBrowserLaunch {
 public:
  // Given the return address the window reached.
  using SignInReturnHook = std::function<base::Future<void>(const std::string& url)>;

  // True when the provider's page opened.
  static base::Future<bool> signIn(OAuthProvider provider);
  // Where the backend's authorize address sends the browser first, or the address itself.
  static base::Future<std::string> resolveProviderUri(std::string url);
  static std::string launchUriFromRedirect(const std::string& url,
                                           const std::optional<std::string>& location, int status);

  // An empty hook restores the default: the backend client handles the link.
  static void setSignInReturnHook(SignInReturnHook hook);

  // The GET that resolves the first redirect gives up after this long.
  static constexpr base::Duration kResolveTimeLimit = std::chrono::seconds(10);
};

// OauthBrowserLaunch::signIn, failing with supabase::AuthException "Could not open Google
// sign-in." (or Apple) when the page did not open.
base::Future<void> signInWithBrowserOAuth(OAuthProvider provider);

}  // namespace app
