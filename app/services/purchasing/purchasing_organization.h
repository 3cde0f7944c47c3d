// The organization a purchasing write belongs to.
#pragma once

#include <string>

#include "base/future.h"

namespace app {

inline constexpr const char* kPurchasingNoOrganization =
    "Organization not found. Sign out and back in, then try again.";

// The current organization's id, reloading the context once when none is known; fails with
// kPurchasingNoOrganization when there is still none.
base::Future<std::string> purchasingOrganization();

}  // namespace app
