/*
 * Settles a location in a fixed order: exempt paths, view on its area, then edit on its write
 * area. The first refusal answers with the default tab's path.
 */
#include "app/navigation/route_guard.h"

#include "app/navigation/nav_tabs.h"
#include "app/navigation/route_areas.h"

namespace app {

std::optional<std::string> blockedRouteRedirect(std::string_view location,
                                                const AccessSubject& who) {
  std::string_view path = pathOfLocation(location);
  // Must precede the lookup: the key "/stripe" covers "/stripe/success", which would then need
  // financeStripe.
  if (path.starts_with("/stripe/")) return std::nullopt;
  if (path.empty() || path == "/") return std::nullopt;
  auto area = areaForPath(path);
  if (!area) return std::nullopt;
  // Worked out only on a refusal, so allowed routes never ask for the default tab.
  auto fallback = [&] { return std::string(pathForTab(defaultNavTab(who))); };
  if (!who.can(*area)) return fallback();
  if (auto write = writeAreaForPath(path); write && !who.canEdit(*write)) return fallback();
  return std::nullopt;
}

std::optional<std::string> blockedRouteRedirect(std::string_view location) {
  return blockedRouteRedirect(location, RoleAccessService::instance().current());
}

}  // namespace app
