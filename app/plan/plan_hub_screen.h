// "/baltrune-plan": the manufacturing plan hub with its Forecast, Quotes, Capacity and Confirm
// tabs. The Confirm tab lists the outbound e-mails waiting in the plan queue; approvers send or
// reject them there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/controllers.h"
#include "engine/core/widget.h"

namespace app {

class PlanHubScreen : public ui::StatefulWidget {
 public:
  explicit PlanHubScreen(std::optional<std::string> initialTab = std::nullopt, ui::Key key = {});
  std::optional<std::string> initialTab;  // the route's "tab"
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The tab the "tab" parameter names, in any letter case: "quotes" 1, "capacity" 2, "confirm" 3,
// anything else the Forecast tab, 0.
int planHubTabIndex(const std::optional<std::string>& tab);

// The hub's tab bar, 48 high, scrollable.
ui::Widget PlanHubTabs(std::shared_ptr<ui::TabController> controller);

// Keys: "plan-hub-tabs", "plan-hub-back", "plan-confirm-loading", "plan-confirm-empty",
// "plan-confirm-open-forecast", "plan-confirm-list", "plan-confirm-explanation", "plan-confirm-
// refresh", per item id N "plan-item-N", "plan-item-N-approve", "plan-item-N-reject"; the reject
// question's "plan-reject-cancel" and "plan-reject-confirm".

}  // namespace app
