// Which area a route path belongs to, and which area its screen writes to.
#pragma once

#include <optional>
#include <string_view>

#include "app/services/identity/app_area.h"

namespace app {

// The area a location needs at least view on; none means the path is open to every signed-in user.
// Only the part before the first "?" counts. A key matches the path itself and the paths under it
// ("/plan" takes "/plan/house/7" but not "/planner"); the longest matching key decides.
std::optional<AppArea> areaForPath(std::string_view location);

// The area a location needs edit on, for the screens that create or change records; same matching.
std::optional<AppArea> writeAreaForPath(std::string_view location);

// The part of a location before its query.
std::string_view pathOfLocation(std::string_view location);

}  // namespace app
