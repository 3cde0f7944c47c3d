#include "engine/core/framework_errors.h"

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
  presentFrameworkErrorDefault(error);
}

void presentFrameworkErrorDefault(std::exception_ptr error) { base::reportUnhandledError(error); }

}  // namespace ui
