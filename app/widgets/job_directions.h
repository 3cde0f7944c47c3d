// Directions to a job's client: the client and its address are read from the device, the address
// is placed on the map, and the directions open in the device's default navigation app (Google
// Maps without one), never through the picker.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// Nothing when the directions were opened; otherwise the text to show ("Client not found", "No
// address on file for this client.", a message of the directions step, or the error's text).
base::Future<std::optional<std::string>> openJobDirections(std::string clientId, std::string label);

}  // namespace app
