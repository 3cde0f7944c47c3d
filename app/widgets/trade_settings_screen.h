// "Job Quick Picks & IDs": the trade and quick-pick settings. Stands in until the screen is
// built; it names itself and says so.
#pragma once

#include "engine/core/widget.h"

namespace app {

struct TradeSettingsScreenProps {
  ui::Key key;
};
ui::Widget TradeSettingsScreen(TradeSettingsScreenProps p = {});

}  // namespace app
