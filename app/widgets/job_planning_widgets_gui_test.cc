// The special tools card and the job sheet's planned materials drawn by the GTK renderer under
// the test X server, light and dark, with the pick-part sheet open on the second picture; saved
// as PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_planned_materials_section.h"
#include "app/widgets/job_special_tools_card.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Presses the button under `key`, as a click would.
void press(Element& root, const std::string& key) {
  // The key sits on the outer widget, so the search goes down from there to the Button element
  // that holds the tap handler.
  auto buttons =
      findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("Button")));
  // A failed ASSERT leaves only this function. The caller goes on and takes its picture, but the
  // test is already marked as failed.
  ASSERT_FALSE(buttons.empty()) << key;
  auto* button = static_cast<RenderElement*>(buttons.front())->propsAs<ButtonProps>();
  // Checks the handler as well as the element, since a disabled button may have none and calling
  // an empty std::function throws.
  ASSERT_TRUE(button && button->gestures.onTap) << key;
  button->gestures.onTap();
}

// Gives the widgets one job and three parts to draw, with the company tools supplied in place, so
// the pictures do not depend on a backend.
class JobPlanningWidgetsGuiTest : public ::testing::Test {
 protected:
  // The fonts are registered once, before the first test of the suite.
  static void SetUpTestSuite() { registerAppFonts(appFontsDir(base::testing::sourceDir())); }

  void SetUp() override {
    // Unlike gtk_init, gtk_init_check returns false when no display can be opened instead of
    // ending the program. The failed ASSERT then keeps the test body from running.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    prefs::Preferences::setInstanceForTesting(prefs_);
    SupaLoom::reinitialize("anon", "http://127.0.0.1:9");  // nothing listens there
    // The future is already complete, so the tool list is there without a wait. Its one tool has
    // the same name as the first need of JOB7.
    JobSpecialToolsCardServices::overrides().loadCompanyTools = [] {
      return base::Future<std::vector<CompanyToolChoice>>::ready(
          {{"Ridge Threader 300", 1, 9, "Ridge", "300", "T-1"}});
    };
    // The two needs differ in kind, one pointing to a company tool by its ids and one rented, so
    // the card draws both.
    local_.db()
        .insert("local_jobs",
                {{"job_id", "JOB7"},
                 {"title", "Boiler"},
                 {"special_tools",
                  R"([{"name":"Ridge Threader 300","tool_asset_id":1,"resource_id":9},)"
                  R"({"name":"Scissor lift","rented_from":"Sunbelt Rentals"}])"},
                 {"synced", 1}})
        .get();
    // The rows cover the looks of a sheet entry: P-1 has everything, P-2 has no price and shows
    // $4.50 from its cost, and P-3 has only a number, so its second line is blank and its price
    // reads $0.00.
    local_.db()
        .rawInsert(
            "INSERT INTO local_parts (id, part_id, part_number, description, price, cost, "
            "quantity, synced, organization_id) VALUES "
            "(501, 'P-1', 'PN-1', 'Ball valve 3/4\"', 12.5, 6, 10, 1, 'org-1'), "
            "(502, 'P-2', 'GK-20', 'Gasket kit', NULL, 4.5, 3, 1, 'org-1'), "
            "(503, 'P-3', 'FL-7', NULL, NULL, NULL, 1, 1, 'org-1')")
        .get();
  }

  void TearDown() override {
    // The overrides are static and outlive the fixture, so they are emptied here.
    JobSpecialToolsCardServices::overrides() = {};
    SupaLoom::dispose();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  // Shows the tools card twice for the same job, editable and read-only, above a plan of two
  // lines. The handlers do nothing, as the pictures only need the lists they are given.
  Widget page(Brightness b) {
    const auto& theme = WexloomTheme::forBrightness(b);
    Widget body = SingleChildScrollView(
        {.padding = EdgeInsets::all(20),
         .child =
             Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .spacing = 20,
                     .children = {
                         JobSpecialToolsCard({.jobId = "JOB7"}),
                         JobSpecialToolsCard({.jobId = "JOB7", .readOnly = true}),
                         JobPlannedMaterialsSection(
                             {.key = ValueKey("planned"),
                              .plannedMaterials = {{501, "PN-1", "Ball valve 3/4\"", 2, 12.5},
                                                   {502, "GK-20", "Gasket kit", 1.5, 4.5}},
                              .specialToolNeeds = {{"Core drill", std::nullopt, std::nullopt,
                                                    "Home Depot"}},
                              .onChanged = [](std::vector<PlannedMaterialDraft>) {},
                              .onSpecialToolNeedsChanged = [](std::vector<SpecialToolNeed>) {}}),
                     }})});
    // The app gets both themes and themeMode selects one. The background colour is taken from b
    // directly, because there is no build context here to look the theme up from.
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .localizationsDelegates = AppLocalizations::delegates(),
                .home = Scaffold(
                    {.body = std::move(body), .backgroundColor = theme.primaryBackground()})});
  }

  testing::ManagedDatabase local_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(JobPlanningWidgetsGuiTest, SpecialToolsAndPlannedMaterialsInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    // Adds the theme's name to a failure, as both rounds run the same checks.
    SCOPED_TRACE(name);
    auto shot = ui::testing::capture(page(b), out("job-planning-" + name + ".png"), {720, 1280});
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";

    // The page is built anew for this picture. The callback presses "Add part" on the live tree
    // and then lets frames run, so that the sheet can open before the picture is taken.
    auto sheet = ui::testing::capture(page(b), out("job-planning-pick-part-" + name + ".png"),
                                      {720, 1000}, [](Element& root) {
                                        press(root, "planned-add-part");
                                        ui::testing::spinFrames(10);
                                      });
    EXPECT_GT(sheet.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
