// The sheet that asks for the talk time of a call placed from the app when the user comes back,
// and logs it; and the tracked dial that leads to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/services/call_tracking/call_tracking_service.h"
#include "base/clock.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace ui {
class NavigatorState;
}

namespace app {

// Keeps the call pending and opens the phone link; when the link cannot be opened the call is
// dropped and the reason shown while the view is still mounted.
base::Future<void> dialClientWithLogging(ui::StateBase& view, std::optional<std::int64_t> clientId,
                                         std::optional<std::string> clientName, std::string phone,
                                         std::optional<std::int64_t> jobId = std::nullopt);

class PostCallLogSheet {
 public:
  // Completes when the sheet closes.
  static base::Future<void> show(ui::BuildContext& context,
                                 std::shared_ptr<const PendingCall> call);

  // The minutes the duration field starts with, from the time since the dial.
  static int suggestedMinutes(base::Duration sinceDial);
  // The entered duration, or none when it is not a finite number above 0.
  static std::optional<double> parseDuration(const std::string& text);
};

// Makes the shell's call-resume observer open this sheet on the window's navigator.
void installPostCallLogSheet(ui::GlobalKey<ui::NavigatorState> navigatorKey);

}  // namespace app
