#include "app/auth/oauth/google_auth_service.h"

#include "app/auth/oauth/oauth_browser_launch.h"
#include "app/config/app_config.h"
#include "base/debug_log.h"

namespace app {

GoogleAuthService& GoogleAuthService::instance() {
  static auto* service = new GoogleAuthService();
  return *service;
}

base::Future<bool> GoogleAuthService::signIn() {
  if (AppConfig::isGoogleNativeSignInConfigured()) {
    std::optional<bool> native;
    std::exception_ptr failure;
    try {
      native = co_await signInNative();
    } catch (...) {
      failure = std::current_exception();
    }
    if (native) co_return *native;
    if (failure) {
      base::debugConsole("Native Google sign-in failed, trying browser OAuth: " +
                         base::describeError(failure));
    }
  }
  co_await signInWithBrowserOAuth(OAuthProvider::kGoogle);
  co_return false;
}

base::Future<std::optional<bool>> GoogleAuthService::signInNative() {
  // The desktop has no native Google prompt; builds that have one answer here.
  co_return std::nullopt;
}

}  // namespace app
