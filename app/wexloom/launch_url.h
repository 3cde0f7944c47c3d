// Opens an address with the desktop's handler.
#pragma once

#include <string>

#include "base/future.h"

namespace app {

// Fails with std::runtime_error "Could not launch " + url + ": " + the failure, also when the
// text is not an absolute address.
base::Future<void> launchURL(std::string url);

}  // namespace app
