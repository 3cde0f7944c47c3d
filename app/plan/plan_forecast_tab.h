// The plan hub's Forecast tab: the buy list, the product lines with their goals for the year,
// the RFQ for ticked parts, the goal editor and the plan settings dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/widget.h"

namespace app {

ui::Widget PlanForecastTab(std::function<void(std::int64_t)> onOpenRfq,
                           std::function<void()> onOpenQuotes);

// A goal as the editor shows it: empty for none, 120 as "120", 12.5 as "12.5".
std::string planGoalText(const std::optional<double>& units);

// Keys: "plan-forecast-loading", "plan-forecast-error", "plan-forecast-retry",
// "plan-forecast-buy-only", "plan-forecast-empty", per BOM id "plan-line-N", per part id
// "plan-part-N", "plan-forecast-settings", "plan-forecast-goals", "plan-forecast-quiet",
// "plan-forecast-rfq"; the supplier dialog's "plan-rfq-supplier-N", "plan-rfq-cancel",
// "plan-rfq-create"; the goal editor's "plan-goal-line", "plan-goal-units", "plan-goal-cancel",
// "plan-goal-save"; the settings dialog's "plan-settings-bypass", "plan-settings-win",
// "plan-settings-safety", "plan-settings-crew", "plan-settings-hours", "plan-settings-margin",
// "plan-settings-quiet", "plan-settings-cancel", "plan-settings-save".

}  // namespace app
