/*
 * Dials through PhoneCallLauncher and holds at most one pending call in a process-wide object.
 * setPending stores it, and either consume method moves it out, so one stored call is handed over
 * once.
 */
#include "app/services/call_tracking/call_tracking_service.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/services/clients/phone_call_launcher.h"
#include "base/debug_log.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

CallTrackingService& CallTrackingService::instance() {
  static auto* service = new CallTrackingService();
  return *service;
}

base::Future<std::optional<std::string>> CallTrackingService::dialPhone(std::string phone) {
  co_return co_await PhoneCallLauncher::dial(std::move(phone));
}

void CallTrackingService::setPending(PendingCall call) {
  pending_ = std::make_shared<const PendingCall>(std::move(call));
}

std::shared_ptr<const PendingCall> CallTrackingService::consumePending() {
  return std::exchange(pending_, nullptr);
}

std::shared_ptr<const PendingCall> CallTrackingService::consumePendingIfReady() {
  if (!pending_) return nullptr;
  const auto elapsed = base::DateTime::now().difference(pending_->dialedAt);
  // The cast cuts toward zero: 3.999 s counts as 3 and stays pending, 4.0 s passes. A wall clock
  // set back gives a negative count, which also waits.
  if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() <= 3) return nullptr;
  return consumePending();
}

}  // namespace app
