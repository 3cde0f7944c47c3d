// "/plan/house/:houseId": one house on its Overview, Phases, Money and Ops tabs, with the bar that
// sends the house to the crew. Every read and write goes through the house plan services; after
// each write the whole house is read back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/flip_plan.h"
#include "engine/core/widget.h"

namespace app {

struct PlanPublishResult;

class HousePlanScreen : public ui::StatefulWidget {
 public:
  explicit HousePlanScreen(std::string houseId, ui::Key key = {});
  std::string houseId;
  std::shared_ptr<ui::StateBase> createState() const override;

  // The id goes in as it is.
  static std::string pathFor(const std::string& houseId) { return "/plan/house/" + houseId; }
};

// The back arrow of the plan screens: pops when there is a page under this one, else goes to the
// houses home.
ui::Widget housePlanBackButton(ui::BuildContext& context, ui::Key key);

// A plan page's scaffold: the back arrow, the title and the body on the page colour.
ui::Widget housePlanPage(ui::BuildContext& context, ui::Key backKey, const std::string& title,
                         ui::Widget body);

// A failed load's text with "Retry" under it; keys prefix + "-error" and prefix + "-retry".
ui::Widget housePlanLoadError(ui::BuildContext& context, const std::string& text,
                              const std::string& keyPrefix, std::function<void()> onRetry);

// "Sent to crew: 2 new jobs, 0 updated, 3 materials." (materials only when some were linked).
std::string houseSendMessage(const PlanPublishResult& result);
// The line under "Send to crew": whom the jobs go to.
std::string houseSendCaption(const HouseRecord& house,
                             const std::optional<HouseClientRef>& homeowner);

// Keys: "house-back", "house-tabs", "house-loading", "house-missing", "house-address",
// "house-homeowner-card", "house-homeowner-change", "house-homeowner-remove", "house-progress",
// "house-progress-text", "house-open-phases", "house-open-money", "house-open-ops", "house-send",
// "house-send-caption"; the Phases tab's "house-seed", "house-add-phase", "house-slip",
// "house-view", "house-phases-empty", per phase id N "house-phase-N" with "-remove", "-status",
// "-days", "-crew", "-budget", "-actual", "-block", "-job"; the prompts' "house-prompt-field",
// "house-prompt-cancel", "house-prompt-save", "house-prompt-error"; the block dialog's
// "house-block-reason", "house-block-until", "house-block-clear", "house-block-cancel",
// "house-block-save"; the crew sheet's per technician id N "house-crew-N" and "house-crew-save";
// the slip dialog's "house-slip-days", "house-slip-cancel", "house-slip-save"; the template
// sheet's per template id T "house-template-T"; the Money tab's "house-budget-card",
// "house-budget-title", "house-budget-progress", per figure "house-money-" and its label in lower
// case with dashes ("house-money-draws-paid"), "house-buy-add", "house-buy-empty",
// "house-buy-send" with its question's "house-buy-send-cancel" and "house-buy-send-confirm", and
// per buy item id N "house-buy-N" with "-bought", "-line", "-subtitle", "-delete".

}  // namespace app
