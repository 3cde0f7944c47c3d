// The question an account change asks when it would drop changes that never reached the backend.
#pragma once

#include <cstdint>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Names how many changes go; true only on "Drop and switch".
base::Future<bool> confirmDroppingUnsyncedChanges(ui::BuildContext& context, std::int64_t count);

std::string unsyncedChangesText(std::int64_t count);

}  // namespace app
