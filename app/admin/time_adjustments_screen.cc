#include "app/admin/time_adjustments_screen.h"

#include <cstdio>
#include <utility>

#include "engine/widgets/basic.h"

namespace app {
namespace {

using namespace ui;

class TimeAdjustmentsScreenState : public State<TimeAdjustmentsScreen> {
 public:
  Widget build(BuildContext&) override { return SizedBox({}); }
};

}  // namespace

TimeAdjustmentsScreen::TimeAdjustmentsScreen(std::optional<std::string> sessionId,
                                             std::optional<std::string> jobId,
                                             std::optional<std::int64_t> currentDurationMs,
                                             TimeAdjustmentService* service,
                                             std::function<bool()> isAdmin, ui::Key key)
    : StatefulWidget(std::move(key)),
      sessionId(std::move(sessionId)),
      jobId(std::move(jobId)),
      currentDurationMs(currentDurationMs),
      service(service),
      isAdmin(std::move(isAdmin)) {}

std::shared_ptr<ui::StateBase> TimeAdjustmentsScreen::createState() const {
  return std::make_shared<TimeAdjustmentsScreenState>();
}

std::string TimeAdjustmentsScreen::formatMsToHours(std::int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f h", static_cast<double>(ms) / 3'600'000.0);
  return text;
}

}  // namespace app
