// Cards and entries of the job page whose areas are not built yet; each names itself.
#pragma once

#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

// The house plan a job belongs to.
ui::Widget JobHousePlanCard(std::string jobId, ui::Key key = {});

}  // namespace app
