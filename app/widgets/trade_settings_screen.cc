#include "app/widgets/trade_settings_screen.h"

#include "app/widgets/not_available_screen.h"

namespace app {

ui::Widget TradeSettingsScreen(TradeSettingsScreenProps p) {
  return NotAvailableScreen({.key = std::move(p.key), .screen = "TradeSettingsScreen"});
}

}  // namespace app
