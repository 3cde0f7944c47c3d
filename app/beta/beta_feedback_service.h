// Reviews of the app sent by signed-in users: one backend row each, then a usage event.
#pragma once

#include <string>

#include "base/future.h"

namespace app {

class BetaFeedbackService {
 public:
  static constexpr const char* kTable = "beta_feedback";
  static constexpr const char* kScreenContext = "beta_feedback_screen";
  static constexpr const char* kSubmittedEvent = "beta_feedback_submitted";

  // The process-wide service, created on first use.
  static BetaFeedbackService& instance();

  // Stores one row for the signed-in user and the current organization (null without one), the
  // texts trimmed, and then records the usage event. A refused insert raises the backend's error
  // and records no event; a failed event does not fail the submission.
  base::Future<void> submit(std::string appVersion, std::string whatWorksWell,
                            std::string couldImprove, std::string notAppreciated, int rating,
                            bool willingToInterview);
};

}  // namespace app
