#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace base {

// One diagnostic line ("Class.method: error") to the debug console (stderr). Not stored anywhere.
void debugConsole(std::string_view line);

// Tests redirect the console to see what was written; an empty function restores stderr.
void setDebugConsoleSink(std::function<void(std::string_view)> sink);

}  // namespace base
