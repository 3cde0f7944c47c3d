// The checklist editor drawn by the GTK renderer under the test X server, live on a saved job
// with ticked, noted and reading steps, in the app's light and dark themes, saved as PNG files in
// the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_tasks_editor.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;

// Joins the build path of the directory the build defines for this test with a slash and the given
// name, so "job-tasks-editor-dark.png" comes back as a full path. The caller supplies the
// extension.
std::string out(const std::string& file) {
  return base::testing::buildPath(JOB_TASKS_EDITOR_OUTPUT_DIR) + "/" + file;
}

// Fills just these five fields and leaves the rest of JobTask at its defaults. A nullopt note
// stands for a step on which nothing was written.
JobTask step(std::string id, std::string title, bool done, std::optional<std::string> notes) {
  JobTask t;
  t.taskId = std::move(id);
  t.localJobId = "JOB014";
  t.title = std::move(title);
  t.isDone = done;
  t.notes = std::move(notes);
  return t;
}

TEST(JobTasksEditorGuiTest, ALiveChecklistInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process, and the ASSERT then leaves the test before a capture is tried.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  const std::vector<JobTask> steps = {
      step("a", "Inspect belts and hoses", true, "Belt worn at the tensioner"),
      step("b", "Record odometer", false, std::nullopt),
      step("c", "Replace serpentine belt", false, std::nullopt),
      step("d", "Next oil due", false, std::nullopt),
      step("e", "Customer walkthrough", false, std::nullopt),
  };
  // The fakes must be in place before the editor is built, since it loads its steps and chips
  // through them.
  auto& s = JobTasksEditorServices::overrides();
  s.hydrateTasksFromCloud = [](std::string) { return base::Future<int>::ready(0); };
  // The lambda holds its own copy of the steps, so both passes of the loop load the same list.
  s.listForJob = [steps](std::string) { return base::Future<std::vector<JobTask>>::ready(steps); };
  s.primaryTrade = [] { return base::Future<std::string>::ready("automotive"); };
  s.stepsForPick = [](std::string, std::string) {
    return base::Future<std::vector<std::string>>::ready(
        {"Inspect", "Diagnose", "Repair", "Replace", "Test drive", "Cleanup"});
  };
  s.canEditJobPhotos = [] { return true; };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    const auto& theme = WexloomTheme::forBrightness(b);
    // The page colour is taken from the theme of this pass, because the Scaffold is given it as a
    // plain value and not through themeMode.
    Widget home = Scaffold(
        {.body = SingleChildScrollView(
             {.padding = EdgeInsets::all(20),
              .child = jobTasksEditor({.jobId = "JOB014", .jobTitle = "Belt replacement"})}),
         .backgroundColor = theme.primaryBackground()});
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = std::move(home)}),
        out("job-tasks-editor-" + name + ".png"), {720, 640});
    EXPECT_GT(shot.width, 0);
    // More than eight colours cannot come from a bare background, so this catches a picture in
    // which the checklist was not drawn.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
  // The overrides outlive the test, so they are emptied for whatever runs next in this process.
  JobTasksEditorServices::overrides() = {};
}

}  // namespace
}  // namespace app
