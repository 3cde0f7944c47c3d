// "Job Quick Picks & IDs": the trade and quick-pick settings. Stands in until the screen is
// built; it names itself and says so.
#pragma once

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/widget.h"

namespace app {

struct TradeSettingsScreenProps {
  ui::Key key;
};
ui::Widget TradeSettingsScreen(TradeSettingsScreenProps p = {});
// Pushed as a full page; completes when it closes.
base::Future<void> openTradeSettingsScreen(ui::BuildContext& context);

}  // namespace app
