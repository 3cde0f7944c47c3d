// The keyboard habits of a tabbed browser, on every page of a window at every width: Ctrl+T, W,
// Tab, Shift+Tab, 1 to 9 and K (the search palette), with Control on every platform.
#pragma once

#include "engine/core/widget.h"

namespace app {

ui::Widget WorkspaceShortcuts(ui::Widget child);

}  // namespace app
