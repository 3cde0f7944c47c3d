// When a technician sets out for a job or arrives: a text to the customer and an event for the
// office. The result tells the caller whether to offer the text for sending by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

enum class JobStatusMilestone { enRoute, arrived };

struct JobStatusNotifyResult {
  std::string message;  // the customer text, sent or to send by hand
  bool smsSent = false;
  bool officeNotified = false;
};

class JobStatusNotifyService {
 public:
  static JobStatusNotifyService& instance();

  // Raises only when reading whether texts are switched on fails.
  base::Future<JobStatusNotifyResult> announce(std::optional<std::int64_t> clientId,
                                               std::string clientName,
                                               std::optional<std::string> arrivalSuffix,
                                               std::string jobTitle, JobStatusMilestone milestone,
                                               std::optional<std::string> customerPhone,
                                               std::optional<std::string> technicianName);

  static std::string customerMessage(JobStatusMilestone milestone, const std::string& jobTitle,
                                     const std::optional<std::string>& arrivalSuffix);

 private:
  JobStatusNotifyService() = default;
  base::Future<bool> _notifyOffice(JobStatusMilestone milestone, std::string clientName,
                                   std::optional<std::string> arrivalSuffix, std::string jobTitle,
                                   std::optional<std::string> technicianName);
};

}  // namespace app
