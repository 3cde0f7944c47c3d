// The client job planner and the job page's assigned-resources card drawn by the GTK renderer
// under the test X server, in the app's light and dark themes, saved as PNG files in the build
// folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/jobs/client_job_planner/client_job_planner_widget.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_assigned_resources_card.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using List = std::vector<AssignedResource>;

// Puts a file name under the test's own output folder, whose path comes from the build definition
// JOB_PLANNING_OUTPUT_DIR.
std::string out(const std::string& file) {
  return base::testing::buildPath(JOB_PLANNING_OUTPUT_DIR) + "/" + file;
}

// Both themes are handed over and the mode picks one, so the brightness asked for decides the
// look, whatever the desktop's own setting is.
Widget app(Brightness b, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

class JobPlanningGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fonts are registered before a picture is taken, so that the texts can be drawn with the
    // app's own.
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
    // gtk_init_check reports a missing display by returning false where gtk_init would end the
    // process. A fatal failure in SetUp also keeps the test body from running.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  }
};

TEST_F(JobPlanningGuiTest, ThePlannerInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    auto shot = ui::testing::capture(app(b, make<ClientJobPlannerWidget>()),
                                     out("client-job-planner-" + name + ".png"), {720, 820});
    EXPECT_GT(shot.width, 0);
    // More than eight colours is a low bar that a picture of one flat colour cannot pass; it does
    // not check the layout.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

TEST_F(JobPlanningGuiTest, TheAssignedResourcesCardInLightAndDark) {
  // This is a reference to the card's shared overrides, not a copy, so what is set here reaches
  // each card in the process until the last line of the test clears it.
  auto& s = JobAssignedResourcesCardServices::overrides();
  // Answers by job id: "JOB-EMPTY" gets an empty list, which shows the card without resources, and
  // other ids get four entries, each of a different kind.
  s.loadForJob = [](std::string id) {
    return base::Future<List>::ready(id == "JOB-EMPTY" ? List{}
                                                       : List{{1, "Bay 1", "workstation"},
                                                              {3, "Core drill", "specialty_tool"},
                                                              {7, "Unit 7 \u00b7 Ford", "truck"},
                                                              {5, "Ann Lee", "technician"}});
  };
  s.loadCatalog = [] { return base::Future<List>::ready({}); };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // The page background is needed before there is a build context to ask, so the theme is
    // fetched by brightness. It must match the one that app() selects.
    const auto& theme = WexloomTheme::forBrightness(b);
    // Built anew on each pass, since the widget is moved into app() below. The three cards show an
    // editable list, a read-only one and an empty one.
    Widget home = Scaffold(
        {.body = SingleChildScrollView(
             {.padding = EdgeInsets::all(20),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 16,
                   .children = {JobAssignedResourcesCard({.jobId = "JOB014"}),
                                JobAssignedResourcesCard({.jobId = "JOB015", .readOnly = true}),
                                JobAssignedResourcesCard({.jobId = "JOB-EMPTY"})}})}),
         .backgroundColor = theme.primaryBackground()});
    auto shot = ui::testing::capture(
        app(b, std::move(home)), out("job-assigned-resources-card-" + name + ".png"), {720, 520});
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
  // Clears the stubs so that a later test in this process does not get them.
  s = {};
}

}  // namespace
}  // namespace app
