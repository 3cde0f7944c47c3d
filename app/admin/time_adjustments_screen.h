// Changing a job session's recorded duration (directly for an administrator, by request for
// anyone else) and the organization's list of such requests, which administrators review here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

class TimeAdjustmentService;

class TimeAdjustmentsScreen : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null; `isAdmin` reads the signed-in user's role when empty.
  explicit TimeAdjustmentsScreen(std::optional<std::string> sessionId = std::nullopt,
                                 std::optional<std::string> jobId = std::nullopt,
                                 std::optional<std::int64_t> currentDurationMs = std::nullopt,
                                 TimeAdjustmentService* service = nullptr,
                                 std::function<bool()> isAdmin = {}, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::optional<std::string> sessionId;
  std::optional<std::string> jobId;
  std::optional<std::int64_t> currentDurationMs;
  TimeAdjustmentService* service;
  std::function<bool()> isAdmin;

  // Milliseconds as hours with two decimals and " h" (7,920,000 gives "2.20 h"). Not the job
  // cards' "2h 12m" form of the same name.
  static std::string formatMsToHours(std::int64_t ms);
};

// The route's screen from the values the route read ("sessionId", "jobId", "currentDurationMs");
// a value of another type counts as absent.
ui::Widget makeTimeAdjustmentsScreen(
    const std::vector<std::pair<std::string, std::optional<base::Json>>>& args);

// Keys: the hours field "time-adjust-hours", the reason field "time-adjust-reason", the button
// "time-adjust-submit"; per request "time-adjust-request-" + id with "time-adjust-approve-" + id
// and "time-adjust-decline-" + id; the load error's "time-adjustments-retry".

}  // namespace app
