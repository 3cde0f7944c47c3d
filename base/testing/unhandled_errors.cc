/*
 * Routes unhandled errors into messages_ as text; the destructor removes the handler because its
 * lambda holds this.
 */
#include "base/testing/unhandled_errors.h"

#include "base/future.h"

namespace base::testing {

UnhandledErrors::UnhandledErrors() {
  setUnhandledErrorHandler(
      [this](std::exception_ptr e) { messages_.push_back(describeError(e)); });
}

UnhandledErrors::~UnhandledErrors() { setUnhandledErrorHandler({}); }

}  // namespace base::testing
