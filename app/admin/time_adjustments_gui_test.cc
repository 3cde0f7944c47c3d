// The time adjustments screen drawn by the GTK renderer under the test X server, in the app's
// light and dark themes, as a member with a session and as an administrator reviewing, saved as
// PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/admin/time_adjustments_screen.h"
#include "app/services/time_adjustments/time_adjustment_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Overrides only the list, as the pictures need no button to be pressed. Of the four rows just id
// 4 is pending, so the administrator's pictures hold one pair of review buttons and the member's
// none. Row 1 has an empty reason, which leaves a blank line above its date.
class ShownAdjustments : public TimeAdjustmentService {
 public:
  base::Future<std::vector<Json>> listRequests() override {
    co_return std::vector<Json>{
        {{"id", 4}, {"delta_minutes", 30}, {"status", "pending"}, {"reason", "Left the site late"},
         {"created_at", "2026-12-16T06:10:00.000+00:00"}},
        {{"id", 3}, {"delta_minutes", 12}, {"status", "auto_approved"},
         {"reason", "Forgot to stop the timer"}, {"created_at", "2026-12-15T22:41:07.000+00:00"}},
        {{"id", 2}, {"delta_minutes", 480}, {"status", "rejected"}, {"reason", "Whole day"},
         {"created_at", "2026-12-14T17:02:11.000+00:00"}},
        {{"id", 1}, {"delta_minutes", 5}, {"status", "approved"}, {"reason", ""},
         {"created_at", "2026-12-12T15:00:00.000+00:00"}},
    };
  }
};

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(TIME_ADJUSTMENTS_OUTPUT_DIR), file);
}

TEST(TimeAdjustmentsGuiTest, MemberAndAdminInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check returns false where gtk_init would end the process, so a missing display fails
  // this test with a hint on how to run it.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  ShownAdjustments service;
  // Two roles times two brightnesses give four files, from time-adjustments-member-light.png to
  // time-adjustments-admin-dark.png.
  for (bool admin : {false, true}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name = std::string(admin ? "admin" : "member") + "-" +
                               (b == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name);
      // The member gets a session, so the change form is drawn with 7,920,000 ms as "2.20". The
      // administrator gets none, which leaves the list alone with its review buttons.
      Widget screen = make<TimeAdjustmentsScreen>(
          admin ? std::nullopt : std::optional<std::string>("Xy3kP9qLm2"),
          admin ? std::nullopt : std::optional<std::string>("JOB-1042"),
          admin ? std::nullopt : std::optional<std::int64_t>(7'920'000), &service,
          [admin] { return admin; });
      // Both themes are handed over each time and themeMode picks one, as in an app that can
      // switch.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = screen}),
          out("time-adjustments-" + name + ".png"), {900, 860});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
