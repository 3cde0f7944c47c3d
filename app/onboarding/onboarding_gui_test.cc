// Both steps of the setup wizard drawn by the GTK renderer under the test X server, in the app's
// light and dark themes, saved as PNG files in the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/onboarding/onboarding_wizard.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return base::testing::buildPath(ONBOARDING_OUTPUT_DIR) + "/" + file;
}

// Both themes are supplied and the mode is set outright, so the picture does not depend on the
// desktop's own light or dark setting.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(OnboardingGuiTest, BothStepsInLightAndDark) {
  // Fonts are registered before the first capture, so that the pictures can use the app's
  // typefaces.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Unlike gtk_init, this returns false when there is no display, so the test fails with a hint
  // instead of ending the process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The step marker returns a future that is already complete, so the wizard can move on without a
  // backend.
  OnboardingWizardActions actions{.markStep = [](int) { return base::readyFuture(); }};
  auto toSecondStep = [](Element& root) {
    auto buttons = findAll(root, find::ancestor(find::text("Continue"), find::byKind("Button")));
    ASSERT_FALSE(buttons.empty());
    // Calls the button's tap handler directly, since a capture has no pointer input.
    static_cast<RenderElement*>(buttons.back())->propsAs<ButtonProps>()->gestures.onTap();
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    for (int step : {1, 2}) {
      SCOPED_TRACE(name + " step " + std::to_string(step));
      // Each picture starts from a new wizard; for step 2 the callback presses Continue first, for
      // step 1 there is none.
      auto shot = ui::testing::capture(
          themed(b, make<OnboardingWizardWidget>(actions)),
          out("onboarding-step" + std::to_string(step) + "-" + name + ".png"), {900, 700},
          step == 2 ? std::function<void(Element&)>(toSecondStep) : nullptr);
      EXPECT_GT(shot.width, 0);
      // A blank page would have very few colours, so at least 9 are required.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
