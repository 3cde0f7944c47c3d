// Errors the engine catches while building, updating or running a frame. They go to the handler
// an app installs (to log them, say), else straight to the unhandled-error report; the app keeps
// running either way.
#pragma once

#include <exception>
#include <functional>

namespace ui {

using FrameworkErrorHandler = std::function<void(std::exception_ptr)>;

// Replaces the handler; an empty one restores the default.
void setFrameworkErrorHandler(FrameworkErrorHandler handler);
// What the engine calls at each place it catches an error.
void reportFrameworkError(std::exception_ptr error);
// The console report, for handlers that add to it rather than replace it.
void presentFrameworkErrorDefault(std::exception_ptr error);

}  // namespace ui
