// Directions to a job's client: the client and its address are checked on the device; the map
// application is not reached yet.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

inline constexpr const char* kDirectionsNotAvailableYet = "Directions are not available yet.";

// Nothing on success; otherwise the text to show ("Client not found", "No address on file for
// this client.", or the error's text).
base::Future<std::optional<std::string>> openJobDirections(std::string clientId, std::string label);

}  // namespace app
