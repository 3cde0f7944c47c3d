// The administration screen's Reporting tab: a fixed menu of the report screens.
#pragma once

#include "engine/core/widget.h"

namespace app {

ui::Widget AdminReportingTab();

}  // namespace app
