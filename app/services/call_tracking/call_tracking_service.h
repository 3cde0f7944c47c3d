// The call the user placed from the app and has not logged yet, held in this window's memory
// until the app takes it back on returning to the foreground.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"

namespace app {

struct PendingCall {
  std::string phone;  // as the caller passed it
  std::optional<std::int64_t> clientId;
  std::optional<std::string> clientName;
  std::optional<std::int64_t> jobId;
  base::DateTime dialedAt;  // just before the phone link was opened
};

class CallTrackingService {
 public:
  static CallTrackingService& instance();

  // Opens "tel:" with the number's digits and "+"; none on success, else the sentence to show.
  // The pending call is left as it is.
  base::Future<std::optional<std::string>> dialPhone(std::string phone);

  // Keeps the call as pending, in place of any call still pending.
  void setPending(PendingCall call);
  bool pending() const { return pending_ != nullptr; }
  // The pending call, which is then forgotten; null without one.
  std::shared_ptr<const PendingCall> consumePending();
  // Like consumePending, but only once more than 3 whole seconds have passed since the dial:
  // a call back sooner is the user still in the dialler, not back from the talk.
  std::shared_ptr<const PendingCall> consumePendingIfReady();

 private:
  std::shared_ptr<const PendingCall> pending_;
};

}  // namespace app
