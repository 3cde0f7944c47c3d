// Pictures of storefront screens for a developer to look at, painted by the engine's layout in
// both themes (BALTRUNE_SHOTS_DIR, else a temporary folder). Test-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace app::testing {

inline ui::AppProps themedApp(ui::Brightness brightness) {
  return {
      .theme = WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
      .darkTheme = WexloomTheme::forBrightness(ui::Brightness::dark).toThemeData(),
      .themeMode = brightness == ui::Brightness::dark ? ui::ThemeMode::dark : ui::ThemeMode::light};
}

inline void writeShot(ui::WidgetTester& t, const std::string& name, ui::Brightness brightness) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  const std::string path =
      folder + "/" + name + (brightness == ui::Brightness::dark ? "-dark" : "-light") + ".png";
  EXPECT_TRUE(ui::EngineLayout::of(t.binding())->tree().writePng(path)) << path;
}

}  // namespace app::testing
