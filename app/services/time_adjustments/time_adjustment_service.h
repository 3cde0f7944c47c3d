// Changes to a job session's recorded duration after the fact, filed under the company's time
// change rule and kept as rows of the backend's time adjustment requests. A request is a plain
// column map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

class TimeAdjustmentService {
 public:
  static TimeAdjustmentService& instance();
  virtual ~TimeAdjustmentService() = default;

  // None on success, else the sentence to show. Backend and database failures reach the caller,
  // except a failed log row of an administrator's own change.
  virtual base::Future<std::optional<std::string>> submitSessionDurationChange(
      std::string jobId, std::int64_t newDurationMs, std::int64_t oldDurationMs,
      std::string reason, std::string sessionId);
  // The organization's requests, newest first; empty without an organization.
  virtual base::Future<std::vector<base::Json>> listRequests();
  // None on success, else the sentence to show.
  virtual base::Future<std::optional<std::string>> reviewRequest(bool approve,
                                                                 std::int64_t requestId);

  // The size of a change in whole minutes, any part of a minute counting as one.
  static std::int64_t deltaMinutes(std::int64_t newDurationMs, std::int64_t oldDurationMs);

 private:
  // Writes the duration to the session on this device, or to the backend's session row when the
  // session is not here. False when neither holds the session.
  base::Future<bool> applyToSession(const std::string& sessionId, std::int64_t newDurationMs);
};

}  // namespace app
