// The machine list, a machine's history, its compose and ship dialogs and a build's machine
// updates drawn by the GTK renderer under the test X server, in the app's light and dark themes,
// saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/machine_screens.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/element.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

// Fills the make, model and year, so the history page draws its chassis line as "2024 FORD F-550".
// The same record leads the machine list.
MachineRecord dumpBody() {
  return MachineRecord::fromMap({{"id", "m1"},
                                 {"organization_id", "o"},
                                 {"display_name", "Dump body 12 ft"},
                                 {"chassis_vin", "1FTFW1E50PFA00000"},
                                 {"machine_serial", "DB-0412"},
                                 {"customer_name", "Acme Paving"},
                                 {"chassis_year", 2024},
                                 {"chassis_make", "FORD"},
                                 {"chassis_model", "F-550"},
                                 {"status", "in_service"}});
}

// Listed newest first because the history page does not sort: the pictures show the updates in
// exactly this order. Each has a different stage.
std::vector<MachineProcessUpdate> history() {
  auto u = [](std::string id, std::string stage, std::string process, std::string title,
              std::string notes, std::string at) {
    return MachineProcessUpdate::fromMap({{"id", id},
                                          {"organization_id", "o"},
                                          {"lifecycle_stage", stage},
                                          {"process_type", process},
                                          {"title", title},
                                          {"notes", notes},
                                          {"created_at", at}});
  };
  return {u("u3", "service", "shipping", "Shipped", "Machine shipped · via FastFreight · tracking 1Z99",
            "2027-02-03T16:20:00Z"),
          u("u2", "inspection_final", "inspection", "Final walk-round", "Lights, hoist and tarp checked",
            "2027-01-28T10:05:00Z"),
          u("u1", "build", "welding", "Weld bay 2", "Sub-frame tacked and squared", "2027-01-20T14:40:00Z")};
}

// Sets every member, because the installed table replaces the real one as a whole and an empty
// member would throw when called. The futures are already completed, so the screens fill without a
// network or a backend.
void fakeServices() {
  MachineScreenServices s;
  s.listMachines = [](std::string) {
    // The three machines carry different identifying fields: a full record, one with a serial and
    // customer only, and one with just a chassis VIN. The pictures thus show how titles and
    // subtitles cope with missing values.
    std::vector<MachineRecord> list{dumpBody()};
    list.push_back(MachineRecord::fromMap({{"id", "m2"},
                                           {"organization_id", "o"},
                                           {"machine_serial", "TR-88"},
                                           {"customer_name", "Hill Farms"},
                                           {"status", "in_build"}}));
    list.push_back(MachineRecord::fromMap(
        {{"id", "m3"}, {"organization_id", "o"}, {"chassis_vin", "3c6ur5dl1pg000001"}, {"status", "warranty"}}));
    return base::Future<std::vector<MachineRecord>>::ready(list);
  };
  s.getMachine = [](std::string) { return base::Future<std::optional<MachineRecord>>::ready(dumpBody()); };
  s.listForMachine = [](std::string) { return base::Future<std::vector<MachineProcessUpdate>>::ready(history()); };
  s.listForBuildOrder = [](std::int64_t) { return base::Future<std::vector<MachineProcessUpdate>>::ready({}); };
  // The second build has no BOM name on purpose of contrast: its row reads "BOM #3" while the
  // first shows the name.
  s.listBuilds = [](std::string) {
    return base::Future<std::vector<BuildOrder>>::ready(
        {BuildOrder{.id = 7, .bomId = 3, .orderNumber = "BO-2027-0007", .status = "complete",
                    .bomName = "Dump body 12 ft"},
         BuildOrder{.id = 4, .bomId = 3, .orderNumber = "BO-2026-0004", .status = "cancelled"}});
  };
  s.getBuildOrder = [](std::int64_t id) {
    return base::Future<BuildOrder>::ready(BuildOrder{.id = id, .bomId = 3, .orderNumber = "BO-2027-0009"});
  };
  s.ensureForBuildOrder = [](BuildOrder) { return base::Future<std::optional<MachineRecord>>::ready(std::nullopt); };
  // No value means success here and in shipMachine; a string would be shown as the error.
  s.createUpdate = [](NewMachineUpdate) { return base::Future<std::optional<std::string>>::ready(std::nullopt); };
  s.reloadWorkflowSettings = [] { return base::Future<OrgWorkflowSettings>::ready(OrgWorkflowSettings{}); };
  s.shipMachine = [](std::optional<std::int64_t>, std::string, std::map<std::string, std::string>) {
    return base::Future<std::optional<std::string>>::ready(std::nullopt);
  };
  s.statusLink = [](std::string) { return base::Future<std::string>::ready("https://example.test/machine/t"); };
  s.pickImage = [](bool) { return base::Future<std::optional<images::EncodedImage>>::ready(std::nullopt); };
  MachineScreenServices::setForTesting(s);
}

TEST(MachineScreensGuiTest, ListHistoryDialogsAndBuildUpdatesInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // A fatal assertion leaves the test at once. It stands before the process-wide replacements
  // below, so a missing display leaves none of them installed.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
  // The owner role makes canPostMachineUpdates() true. Without it the history page has no
  // "machine-history-add" button, and the compose picture could not be taken.
  AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "o", .role = "owner"});
  fakeServices();
  // The screen is a factory and not a finished widget because each entry is drawn twice, once per
  // theme, and each capture starts from a new one. An empty during means that the page is pictured
  // as it first settles.
  struct Shot {
    std::string name;
    std::function<Widget()> screen;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"machine-list", [] { return make<MachineListScreen>(); }, {900, 600}, {}},
      {"machine-history", [] { return make<MachineHistoryScreen>("m1"); }, {900, 1100}, {}},
      {"machine-history-compose", [] { return make<MachineHistoryScreen>("m1"); }, {900, 900},
       [](Element& root) {
         // Inside this lambda a failed assertion returns from the lambda only, so the capture
         // still finishes and the remaining pictures are still taken. The frames run afterwards
         // give the dialog time to open before the picture.
         ASSERT_TRUE(ui::testing::pressButton(root, "machine-history-add"));
         ui::testing::spinFrames(20);
       }},
      {"machine-process-updates", [] { return make<MachineProcessUpdatesScreen>(9, "BO-2027-0009"); },
       {900, 600}, {}},
      {"machine-process-updates-compose",
       [] { return make<MachineProcessUpdatesScreen>(9, "BO-2027-0009"); }, {900, 800},
       [](Element& root) {
         ASSERT_TRUE(ui::testing::pressButton(root, "process-updates-send"));
         ui::testing::spinFrames(20);
       }},
  };
  // Five screens in two themes make ten files, named like "machine-list-light.png" and
  // "machine-list-dark.png".
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      // Adds the screen and theme to any failure message, since the same checks run for all ten
      // pictures.
      SCOPED_TRACE(s.name + " " + theme);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      // A page that failed to draw has very few distinct colours. Exactly 8 still fails; 9 is the
      // least that passes. Both checks are non-fatal, so one bad picture does not stop the others
      // or skip the cleanup below.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The replacements live in process-wide objects, so they are removed here to keep them from
  // leaking into later tests in the same program.
  MachineScreenServices::setForTesting(std::nullopt);
  AuthService::instance().setOrganizationContext(std::nullopt);
  NetworkAccessService::instance().setBackend(nullptr);
}

}  // namespace
}  // namespace app
