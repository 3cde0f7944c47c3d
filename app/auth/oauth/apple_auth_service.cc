#include "app/auth/oauth/apple_auth_service.h"

#include "app/auth/oauth/oauth_browser_launch.h"

namespace app {

AppleAuthService& AppleAuthService::instance() {
  static auto* service = new AppleAuthService();
  return *service;
}

base::Future<bool> AppleAuthService::signIn() {
  co_await signInWithBrowserOAuth(OAuthProvider::kApple);
  co_return false;
}

}  // namespace app
