// Signs the user out from the profile menu; the caller then goes to the login page.
#pragma once

#include "base/future.h"

namespace app {

// Fails with the auth service's sign-out failure.
base::Future<void> authSignOut();

}  // namespace app
