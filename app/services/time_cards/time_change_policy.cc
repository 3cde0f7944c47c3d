/*
 * Files a change of recorded time by letting administrators through first, then testing everyone
 * else against the review flags and the minute limit.
 */
#include "app/services/time_cards/time_change_policy.h"

namespace app {

TimeChangeFiling TimeChangePolicy::file(long long deltaMinutes, bool isAdmin, bool alwaysReview,
                                        bool needReason, long long thresholdMinutes,
                                        bool forceReview, bool reasonRequiredWhenPending) {
  if (isAdmin) return {.status = "approved", .appliesNow = true, .reasonRequired = false};
  // The limit is inclusive: 15 against 15 applies, 16 waits.
  const bool auto_ = !forceReview && !alwaysReview && deltaMinutes <= thresholdMinutes;
  return {.status = auto_ ? "auto_approved" : "pending",
          .appliesNow = auto_,
          .reasonRequired = needReason || (reasonRequiredWhenPending && !auto_)};
}

}  // namespace app
