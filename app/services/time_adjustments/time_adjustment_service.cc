#include "app/services/time_adjustments/time_adjustment_service.h"

namespace app {

TimeAdjustmentService& TimeAdjustmentService::instance() {
  static TimeAdjustmentService* service = new TimeAdjustmentService();
  return *service;
}

std::int64_t TimeAdjustmentService::deltaMinutes(std::int64_t newDurationMs,
                                                 std::int64_t oldDurationMs) {
  const std::int64_t diff =
      newDurationMs > oldDurationMs ? newDurationMs - oldDurationMs : oldDurationMs - newDurationMs;
  return (diff + 59'999) / 60'000;
}

base::Future<std::optional<std::string>> TimeAdjustmentService::submitSessionDurationChange(
    std::string, std::int64_t, std::int64_t, std::string, std::string) {
  co_return std::nullopt;
}

base::Future<std::vector<base::Json>> TimeAdjustmentService::listRequests() {
  co_return std::vector<base::Json>{};
}

base::Future<std::optional<std::string>> TimeAdjustmentService::reviewRequest(bool,
                                                                              std::int64_t) {
  co_return std::nullopt;
}

base::Future<bool> TimeAdjustmentService::applyToSession(const std::string&, std::int64_t) {
  co_return false;
}

}  // namespace app
