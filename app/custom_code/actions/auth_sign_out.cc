#include "app/custom_code/actions/auth_sign_out.h"

#include "app/services/identity/auth_service.h"

namespace app {

base::Future<void> authSignOut() {
  co_await AuthService::instance().signOut();
}

}  // namespace app
