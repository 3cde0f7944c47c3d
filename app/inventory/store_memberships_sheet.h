// The company's store memberships, edited on this device: a member switch per known store, its
// discount and free shipping, and the store's own sign-in page.
#pragma once

#include <optional>
#include <vector>

#include "app/services/online_lookup/store_memberships.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// The saved list after "Save memberships"; none when the sheet is closed without saving.
base::Future<std::optional<std::vector<ShopMembership>>> showStoreMemberships(
    ui::BuildContext& context);

}  // namespace app
