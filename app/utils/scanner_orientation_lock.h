// Orientation requests of the scanner screens. A desktop window has no orientation to lock, so both
// complete at once.
#pragma once

#include "base/future.h"

namespace app {

struct ScannerOrientationLock {
  static base::Future<void> lockPortrait() { return base::readyFuture(); }
  static base::Future<void> unlock() { return base::readyFuture(); }
};

}  // namespace app
