// The stand-in for trade settings: it names itself
// and says it is not there yet, in the light and the dark theme, where the sheet places it.
#include <gtest/gtest.h>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/not_available_screen.h"
#include "app/widgets/placeholder_section.h"
#include "app/widgets/trade_settings_screen.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"

namespace app {
namespace {

namespace find = ui::find;

TEST(JobResourcePlaceholders, EachNamesItselfAndSaysItIsNotAvailable) {
  struct Case {
    const char* title;
    const char* sentence;
    std::function<ui::Widget()> make;
  } cases[] = {
      {"Trade settings", kNotAvailableYet, [] { return TradeSettingsScreen(); }},
  };
  for (auto brightness : {ui::Brightness::light, ui::Brightness::dark}) {
    for (const auto& c : cases) {
      ui::WidgetTester t;
      t.pumpWidget(ui::Theme(
          {.data = WexloomTheme::forBrightness(brightness).toThemeData(), .child = c.make()}));
      EXPECT_TRUE(t.exists(find::text(c.title))) << c.title;
      EXPECT_TRUE(t.exists(find::text(c.sentence))) << c.title;
    }
  }
}

}  // namespace
}  // namespace app
