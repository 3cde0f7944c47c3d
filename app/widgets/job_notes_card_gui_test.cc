// The notes card drawn by the GTK renderer under the test X server: saved notes and the editor, in
// the app's light and dark themes, saved as PNG files in the build folder for a developer to look
// at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_notes_card.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;

// Full path of a picture in the build folder; JOB_NOTES_CARD_OUTPUT_DIR has to be defined by the
// build.
std::string out(const std::string& file) {
  return base::testing::buildPath(JOB_NOTES_CARD_OUTPUT_DIR) + "/" + file;
}

// Draws two cards in one picture per theme: JOB014 has both notes and shows them as text, while
// JOB015 has none and therefore opens in its editor.
TEST(JobNotesCardGuiTest, NotesAndTheEditorInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // GTK needs a display; without one the test stops here with a hint instead of failing later
  // while drawing.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The card without notes asks for them once. An immediate empty answer keeps its editor open and
  // needs no backend or sign-in.
  JobNotesCardServices::overrides().hydrateNotes = [](std::string) {
    return base::Future<HydratedNotes>::ready({});
  };
  // One pass per theme, giving job-notes-card-light.png and job-notes-card-dark.png.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    const auto& theme = WexloomTheme::forBrightness(b);
    Widget home =
        Scaffold({.body = SingleChildScrollView(
                      {.padding = EdgeInsets::all(20),
                       .child = Column(
                           {.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .children =
                                {
                                    jobNotesCard({.jobId = "JOB014",
                                                  .accessNotes = "Gate code 4411. Dog in the yard.",
                                                  .dispatcherNotes =
                                                      "Customer prefers a call before arrival."}),
                                    SizedBox({.height = 16}),
                                    jobNotesCard({.jobId = "JOB015"}),
                                }})}),
                  .backgroundColor = theme.primaryBackground()});
    // Both themes are handed over and themeMode picks one, while the scaffold background above is
    // taken from the same brightness by hand, so the two must agree.
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = std::move(home)}),
        out("job-notes-card-" + name + ".png"), {720, 720});
    EXPECT_GT(shot.width, 0);
    // This catches a blank or single-colour picture, nothing finer; whether the card looks right
    // is left to whoever opens the file.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
  // Process-wide state, cleared so that later tests in this program get the app's own services
  // again.
  JobNotesCardServices::overrides() = {};
}

}  // namespace
}  // namespace app
