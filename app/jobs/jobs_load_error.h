// A failed load of jobs in place of a list, shared by the jobs page's lists and the job calendar.
#pragma once

#include <string>

#include "engine/core/widget.h"

namespace app {

// "Could not load jobs." and the error's text, keyed keyPrefix + "-error". The next load tries
// again.
ui::Widget JobsLoadError(const std::string& keyPrefix, const std::string& error);

}  // namespace app
