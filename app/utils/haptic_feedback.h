// Haptic taps of the scanner screens. A desktop has no vibration motor, so each completes at once.
#pragma once

namespace app {

struct HapticFeedback {
  static void lightImpact() {}
};

}  // namespace app
