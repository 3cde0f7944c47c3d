// The router's access guard for signed-in users.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/services/identity/role_access_service.h"

namespace app {

// Where to send the subject instead of `location`, or none to let it open: the default tab's path
// when the route's area cannot be viewed, or its write area cannot be edited. The payment return
// pages under "/stripe/", the root and paths without an area always open. The answer may be the
// location itself, which the router then lets open.
std::optional<std::string> blockedRouteRedirect(std::string_view location,
                                                const AccessSubject& who);
// The same for the signed-in user.
std::optional<std::string> blockedRouteRedirect(std::string_view location);

}  // namespace app
