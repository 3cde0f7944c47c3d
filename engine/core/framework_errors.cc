#include "engine/core/framework_errors.h"

#include "base/debug_log.h"
#include "base/future.h"

namespace ui {

namespace {
FrameworkErrorHandler& handler() {
  static FrameworkErrorHandler h;
  return h;
}
}  // namespace

void setFrameworkErrorHandler(FrameworkErrorHandler h) { handler() = std::move(h); }

void reportFrameworkError(std::exception_ptr error) {
  if (handler()) {
    try {
      handler()(error);
      return;
    } catch (...) {
      // A failing handler must not hide the error it was given.
    }
  }
  base::reportUnhandledError(error);
}

void presentFrameworkErrorDefault(std::exception_ptr error) {
  base::debugConsole("Framework error: " + base::describeError(error));
}

}  // namespace ui
