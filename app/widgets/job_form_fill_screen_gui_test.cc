// The form fill screen drawn by the GTK renderer under the test X server, with answers of every
// kind and a signature section, in the app's light and dark themes, saved as PNG files for a
// developer to look at (BALTRUNE_SHOTS_DIR, else the build folder).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_form_fill_screen.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// The folder name is a macro that the build must define for this target.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(JOB_FORMS_OUTPUT_DIR), file);
}

// The help text comes last, so a question with help but no options passes an empty list, as the
// pressure question does.
JobFormField question(std::string key, std::string label, JobFormFieldType type,
                      bool required = false, std::vector<std::string> options = {},
                      std::optional<std::string> help = std::nullopt) {
  JobFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.type = type;
  f.required = required;
  f.options = std::move(options);
  f.help = std::move(help);
  return f;
}

// Checks only that each picture has a width and more than eight colours; layout and wording are
// left to the person who looks at the files.
TEST(JobFormFillScreenGuiTest, AFormWithAnswersInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Stops the test here, as nothing can be drawn without a display.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  JobFormTemplate form;
  form.id = "boiler";
  form.name = "Boiler inspection";
  form.description = "Yearly safety check of the boiler and its relief valve.";
  form.requireSignature = true;
  // The draft below answers these questions by key, so a key changed in one place only would draw
  // that field as unanswered.
  form.fields = {
      question("tech", "Technician", JobFormFieldType::text, true),
      question("pressure", "System pressure (psi)", JobFormFieldType::number, false, {},
               "Read with the pump off"),
      question("visit", "Visit date", JobFormFieldType::date),
      question("outcome", "Outcome", JobFormFieldType::select, true, {"Passed", "Failed"}),
      question("checked", "Checked", JobFormFieldType::multiselect, false,
               {"Flue", "Relief valve", "Pump", "Expansion tank"}),
      question("safe", "Area left safe", JobFormFieldType::checkbox, true),
      question("notes", "Notes", JobFormFieldType::textarea),
      question("pics", "Photos", JobFormFieldType::photo),
  };
  JobFormSubmission draft;
  draft.templateId = "boiler";
  // Each value has the JSON type its input reads: a real number for the pressure, an array for the
  // chips and a boolean for the checkbox. Another type would be drawn as unanswered in the chips
  // and the checkbox. Photos have no answer, since their row only shows a hint.
  draft.responses = {{"tech", "Sam Ortiz"},
                     {"pressure", 12.5},
                     {"visit", "2026-12-15"},
                     {"outcome", "Passed"},
                     {"checked", {"Flue", "Pump"}},
                     {"safe", true},
                     {"notes", "Flue clear, valve lifts at 30 psi."}};
  // A name without signature data makes the screen draw the empty pad rather than the preview.
  draft.signatureName = "Ana Ruiz";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // Both themes are passed each time and the mode picks one. The name in the file keeps the
    // second picture from overwriting the first.
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = std::make_shared<JobFormFillScreen>(7, form, draft)}),
        out("job-form-fill-" + name + ".png"), {720, 1500});
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
