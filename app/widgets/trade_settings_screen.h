// "Job Quick Picks & IDs": the organization's primary trade, the homeowner verification default,
// job numbering and its quick picks. Quick pick edits are written as they happen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/trade_type.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/resources/assigned_resource.h"
#include "app/services/settings/quick_pick_service.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses the app's own services.
struct TradeSettingsActions {
  std::function<base::Future<std::string>()> primaryTrade;
  std::function<base::Future<std::vector<std::string>>()> quickPicks;
  std::function<base::Future<QuickPickStepsMap>()> customSteps;
  std::function<base::Future<QuickPickResourcesMap>()> customResources;
  std::function<base::Future<bool>()> requireHomeowner;
  std::function<base::Future<JobIdSettings>()> jobIdSettings;  // read afresh
  std::function<base::Future<std::optional<std::string>>(std::vector<std::string>,
                                                         QuickPickResourcesMap, QuickPickStepsMap)>
      saveQuickPicks;
  std::function<base::Future<void>(std::string)> setPrimaryTrade;
  std::function<base::Future<void>()> resetToTradeDefaults;
  std::function<base::Future<std::optional<std::string>>(bool)> setRequireHomeowner;
  std::function<base::Future<std::optional<std::string>>(JobIdSettings)> saveJobIdSettings;
  std::function<base::Future<int>(TradeType)> seedPricebook;
  std::function<base::Future<std::vector<AssignedResource>>()> loadResourceCatalog;
  std::function<bool()> canManage;
};

// The pricebook starter set offered after a change to the trade; none for trades without one.
std::optional<TradeType> pricebookStarterFor(const std::string& trade);

struct TradeSettingsScreenProps {
  ui::Key key;
  TradeSettingsActions actions;
};
// Keys: "trade-settings-loading", "trade-settings-back", "trade-settings-reset",
// "trade-settings-trade", "trade-settings-homeowner", "trade-settings-prefix",
// "trade-settings-digits", "trade-settings-next", "trade-settings-preview",
// "trade-settings-save-ids", "trade-settings-add", "trade-settings-add-field",
// "trade-settings-add-cancel", "trade-settings-add-confirm", per pick "pick_<index>_<name>",
// "quick-pick-row-<name>", "quick-pick-copy-<name>", "quick-pick-edit-<name>" and the chip
// "quick-pick-chip-<name>"; the trade and reset questions "trade-change-*", "trade-reset-*",
// the pricebook offer "trade-pricebook-*".
ui::Widget TradeSettingsScreen(TradeSettingsScreenProps p = {});
// Pushed as a full page; completes when it closes.
base::Future<void> openTradeSettingsScreen(ui::BuildContext& context);

}  // namespace app
