// The tabs of the shell a user sees, and the path each tab opens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/services/identity/role_access_service.h"

namespace app {

// Tab keys in their canonical order.
inline constexpr std::string_view kNavTabKeys[] = {
    "Dashboard", "ClientList", "Jobs",    "PartList",    "Schedule", "Messages",
    "Make",      "Show",       "Finance", "Maintenance", "Support",  "Settings",
};

// The keys in canonical order, each once; unknown keys go last in the order given.
std::vector<std::string> orderNavTabs(const std::vector<std::string>& keys);

// The tabs whose areas the subject can view, in canonical order.
std::vector<std::string> visibleNavTabs(const AccessSubject& who);
// The first visible tab; "Dashboard" when none is.
std::string defaultNavTab(const AccessSubject& who);

// The same for the signed-in user.
std::vector<std::string> visibleNavTabs();
std::string defaultNavTab();

// The route a tab opens; "/Dashboard" for "Today" and for any key that is no tab.
std::string_view pathForTab(std::string_view key);

}  // namespace app
