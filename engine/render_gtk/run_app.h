// For app libraries (which never include GTK): show the app's root widget in the window that
// started it.
#pragma once

#include "engine/channels/app_entry.h"
#include "engine/core/widget.h"

namespace ui {

// Shows app in the engine view the launch names; returns false (and shows nothing) when it names
// none. The engine lives until the process ends.
bool runApp(const AppLaunch& launch, Widget app);
// The same in this process's first engine view, looked up among the windows.
bool runApp(Widget app);

}  // namespace ui
