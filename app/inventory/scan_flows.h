// What the photo-reading flows of the scanning screens share: the progress card shown while a
// photo is read, and the photo's recognised text.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/utils/scanner_orientation_lock.h"
#include "base/future.h"
#include "base/run_loop.h"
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

// The card held by a flow: close() takes it down; a flow ended where it waits, as a page's task
// is when the page goes, takes it down on the next turn of the loop.
class ScanBusyCard {
 public:
  ScanBusyCard(ui::BuildContext& context, std::string message)
      : close_(showScanBusyDialog(context, std::move(message))) {}
  ScanBusyCard(const ScanBusyCard&) = delete;
  ScanBusyCard& operator=(const ScanBusyCard&) = delete;
  ~ScanBusyCard() {
    if (close_) base::postTask(std::move(close_));
  }
  void close() {
    if (auto c = std::exchange(close_, nullptr)) c();
  }

 private:
  std::function<void()> close_;
};

// The text recognised in the picture file, trimmed; empty for a picture that cannot be read.
// Fails when recognition itself fails (no recognizer data), so the flows can say so.
base::Future<std::string> recognizedText(std::string path);

}  // namespace app
