#include "app/widgets/trade_settings_screen.h"

#include "app/widgets/not_available_screen.h"
#include "engine/core/navigator.h"

namespace app {

ui::Widget TradeSettingsScreen(TradeSettingsScreenProps p) {
  return NotAvailableScreen({.key = std::move(p.key), .screen = "TradeSettingsScreen"});
}

base::Future<void> openTradeSettingsScreen(ui::BuildContext& context) {
  (void)co_await ui::Navigator::of(context, true).push(ui::PageRoute([](ui::BuildContext&) {
    return TradeSettingsScreen();
  }));
}

}  // namespace app
