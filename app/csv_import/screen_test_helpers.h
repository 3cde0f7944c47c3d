// What the two import screens' headless tests share: the themed app around a screen, taps and
// reads by key, and pictures written next to the test program.
#pragma once

#include <string>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace app::testing {

inline void openThemed(ui::WidgetTester& t, ui::Widget home, ui::Brightness b) {
  using namespace ui;
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                    .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                    .home = std::move(home)}));
  t.pumpAndSettle();
}
inline void tapKey(ui::WidgetTester& t, const std::string& key) {
  ui::Finder f = ui::find::byKey(ui::ValueKey(key));
  t.ensureVisible(f);
  t.tap(f);
  t.pumpAndSettle();
}
// Every text under the keyed widget, joined without separators.
inline std::string textOf(ui::WidgetTester& t, const std::string& key) {
  std::string text;
  for (ui::Element* e : t.findAll(
           ui::find::descendant(ui::find::byKey(ui::ValueKey(key)), ui::find::byKind("Text"))))
    text += static_cast<ui::RenderElement*>(e)->propsAs<ui::RawTextProps>()->text;
  return text;
}
inline bool keyExists(ui::WidgetTester& t, const std::string& key) {
  return t.exists(ui::find::byKey(ui::ValueKey(key)));
}
inline bool buttonEnabled(ui::WidgetTester& t, const std::string& key) {
  return t
      .props<ui::ButtonProps>(
          ui::find::descendant(ui::find::byKey(ui::ValueKey(key)), ui::find::byKind("Button")))
      .enabled;
}
inline void picture(ui::WidgetTester& t, const std::string& name) {
  EXPECT_TRUE(ui::EngineLayout::of(t.binding())
                  ->tree()
                  .writePng(base::testing::buildPath("app/csv_import") + "/" + name + ".png"));
}

}  // namespace app::testing
