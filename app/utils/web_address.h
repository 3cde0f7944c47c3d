// Which addresses the app hands to the browser or fetches: http and https ones with a host.
#pragma once

#include <string_view>

namespace app {

// "http://" or "https://" in any letter case, followed by a host (not a path, query or fragment).
bool isWebAddress(std::string_view url);

}  // namespace app
