// For app libraries (which never include GTK): show the app's root widget in the window that
// started it.
#pragma once

#include "engine/core/widget.h"

namespace ui {

// Shows app in this process's engine view; returns false (and shows nothing) when the process
// has no engine view. The engine lives until the process ends.
bool runApp(Widget app);

}  // namespace ui
