// What the photo-reading flows of the scanning screens share: the progress card shown while a
// photo is read, and the photo's recognised text.
#pragma once

#include <functional>
#include <string>

#include "app/utils/scanner_orientation_lock.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Pins the display to portrait for a capture flow and lets go however the flow ends.
struct ScannerPortraitPin {
  ScannerPortraitPin() { base::unawaited(ScannerOrientationLock::lockPortrait()); }
  ~ScannerPortraitPin() { base::unawaited(ScannerOrientationLock::unlock()); }
  ScannerPortraitPin(const ScannerPortraitPin&) = delete;
  ScannerPortraitPin& operator=(const ScannerPortraitPin&) = delete;
};

// A spinner and one line, which neither a tap outside nor the back key closes.

// Opens the card on the root navigator; the function returned takes it down (once; later calls
// and calls after it was closed otherwise do nothing).
std::function<void()> showScanBusyDialog(ui::BuildContext& context, std::string message);

// The text recognised in the picture file, trimmed; empty for a picture that cannot be read.
// Fails when recognition itself fails (no recognizer data), so the flows can say so.
base::Future<std::string> recognizedText(std::string path);

}  // namespace app
