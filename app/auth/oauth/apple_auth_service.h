// Apple sign-in: always the provider's page in our web-view window.
#pragma once

#include "base/future.h"

namespace app {

class AppleAuthService {
 public:
  static AppleAuthService& instance();

  // False once the provider's page opened; fails with supabase::AuthException when it could not.
  base::Future<bool> signIn();
};

}  // namespace app
