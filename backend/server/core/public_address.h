// The address the server is reached at, for links it hands out.
#pragma once

#include <string>

#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"

namespace backend {

// The address the request was sent to, believed only for this machine or the configured host
// name, else the configured host and port.
std::string publicBaseUrl(const Request& request, const Settings& settings);

}  // namespace backend
