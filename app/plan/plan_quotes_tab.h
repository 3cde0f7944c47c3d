// The plan hub's Quotes tab: the organization's RFQs, newest first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/widget.h"

namespace app {

// An amount in the simple currency form of the plan screens ($1,234.50).
std::string planCurrencyText(double amount);

ui::Widget PlanQuotesTab(std::function<void(std::int64_t)> onOpenRfq, int refreshSignal,
                         std::function<void()> onOpenForecast);

// Keys: "plan-quotes-loading", "plan-quotes-empty", "plan-quotes-list", per RFQ id "plan-rfq-N".

}  // namespace app
