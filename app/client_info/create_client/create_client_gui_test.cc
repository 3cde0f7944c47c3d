// The client form drawn by the GTK renderer under the test X server, in the app's light and dark
// themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at:
// the page "/CreateClient" and the edit sheet of a company.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/client_info/create_client/create_client_sheet.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_OUTPUT_DIR), file);
}

// Hands over both themes and sets the mode from `b`, so the picture follows the test's choice and
// not the desktop's setting.
Widget themed(Brightness b, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(CreateClientGuiTest, TheNewClientPageAndACompanysEditSheetInLightAndDark) {
  // Done before the first capture, so that the text can be drawn in the app's own fonts.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display instead of ending the process as gtk_init would; the
  // assertion then stops the test, since nothing could be drawn.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // A business with contact, address and notes filled in, so that the edit sheet has text to show.
  // The phone is ten bare digits.
  const GetClientRow company(sqlite::Row({{"id", 7},
                                          {"client_id", "cli_shot00000001"},
                                          {"client_type", "business"},
                                          {"company_name", "Downtown Builders LLC"},
                                          {"first_name", "Pat"},
                                          {"last_name", "Moreno"},
                                          {"phone", "5125550142"},
                                          {"email", "pat@downtownbuilders.example"},
                                          {"street", "418 Congress Ave"},
                                          {"city", "Austin"},
                                          {"state", "TX"},
                                          {"zip", "78701"},
                                          {"notes", "Side gate code 2210. Prefers mornings."}}));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // Part of both file names, so that the dark pass does not overwrite the light pictures.
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    auto page = ui::testing::capture(themed(b, make<CreateClientWidget>()),
                                     out("create-client-page-" + name + ".png"), {900, 1000});
    // At least 9 colours are needed to pass. This only expects, so after a miss the sheet and the
    // other theme are still drawn for inspection.
    EXPECT_GT(page.colours, 8u) << "the picture looks blank or flat";
    // The sheet sits at the bottom with a height of 920 in a picture 1000 high, which leaves 80 of
    // the page visible above it.
    auto sheet = ui::testing::capture(
        themed(b, Scaffold({.body = Align({.alignment = Alignments::bottomCenter,
                                           .child = SizedBox(
                                               {.height = 920,
                                                .child = make<CreateClientSheet>(company)})})})),
        out("edit-client-sheet-" + name + ".png"), {900, 1000});
    EXPECT_GT(sheet.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
