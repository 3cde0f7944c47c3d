// Asking a client for an online review after a job: at once by text message, e-mail or (asked
// by hand) the desktop's share route, or queued for the backend's marketing pass when the
// organization delays them. Holds no state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/time.h"

namespace app {

struct ReviewRequestRow {
  std::int64_t clientId = 0;
  std::string status;
  std::optional<std::string> channel;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0, true);
  std::optional<base::DateTime> sendAfter;
  std::optional<std::string> errorMessage;
  std::optional<std::string> clientName;
};

// Hands a text to the person, who sends it on; fails when the hand-off did not happen.
using ShareText = std::function<base::Future<void>(std::string text, std::string subject)>;

class ReviewRequestService {
 public:
  static ReviewRequestService& instance();

  // None when the request went out, else the sentence to show. Backend errors of its own reads
  // reach the caller.
  base::Future<std::optional<std::string>> sendForJob(std::int64_t jobId);
  // After a job is marked invoiced; never raises, tells nobody.
  base::Future<void> _maybeAutoSchedule(std::int64_t jobId);
  // Up to 50, newest first; none without an organization.
  base::Future<std::vector<ReviewRequestRow>> listRecent();

  static ReviewRequestRow rowOf(const base::Json& row);

  // The desktop's route by default: a new message in the mail composer.
  void setShareText(ShareText share);

  static constexpr const char* kShareSubject = "Thank you for your business";
  static constexpr int kListLimit = 50;

 private:
  ReviewRequestService();
  base::Future<std::optional<std::string>> _deliverNow(bool manual, std::int64_t clientId,
                                                       std::int64_t jobId, std::string message,
                                                       std::string organizationId,
                                                       std::string reviewUrl);
  base::Future<std::optional<std::string>> _orgName(std::string organizationId);

  ShareText share_;
};

}  // namespace app
