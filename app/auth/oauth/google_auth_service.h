// Google sign-in: the native prompt where the build has one, else the provider's page in our
// web-view window.
#pragma once

#include <optional>

#include "base/future.h"

namespace app {

class GoogleAuthService {
 public:
  static GoogleAuthService& instance();

  // True: signed in here. False: the provider's page opened and the sign-in ends there. Fails with
  // supabase::AuthException when the page could not open.
  base::Future<bool> signIn();

 private:
  // Nothing when the native prompt is not available or was closed.
  base::Future<std::optional<bool>> signInNative();
};

}  // namespace app
