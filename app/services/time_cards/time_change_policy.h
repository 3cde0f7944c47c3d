// The one rule that decides whether a change of recorded time applies at once or waits for an
// administrator, and whether the person has to say why.
#pragma once

#include <string>

namespace app {

struct TimeChangeFiling {
  std::string status;  // "approved", "auto_approved" or "pending"
  bool appliesNow = false;
  bool reasonRequired = false;
};

struct TimeChangePolicy {
  // Pure: the caller works out the minutes and reads the company's settings.
  static TimeChangeFiling file(long long deltaMinutes, bool isAdmin, bool alwaysReview,
                               bool needReason, long long thresholdMinutes,
                               bool forceReview = false, bool reasonRequiredWhenPending = false);
};

}  // namespace app
