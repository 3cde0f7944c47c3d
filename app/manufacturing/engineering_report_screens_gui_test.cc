// The legacy MRP import page with a preview, the change savings page with a result and the change
// dashboard, on local backend data, drawn by the GTK renderer under the test X server in the
// light and dark themes and saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/change_savings_screen.h"
#include "app/manufacturing/engineering_change_dashboard_screen.h"
#include "app/manufacturing/zoziv_import_screen.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/element.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/cards.h"
#include "platform/files/private_temp.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Puts the pictures in one place for the whole suite, by default under the build folder of this
// package.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

// Taps the list row keyed `key`.
void tapRow(Element& root, const std::string& key) {
  // The key may sit on the tile itself or on a widget around it, so both the keyed elements and
  // the list tiles below them are tried.
  std::vector<Element*> found = findAll(root, find::byKey(ValueKey(key)));
  for (Element* e :
       findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("ListTile"))))
    found.push_back(e);
  for (Element* e : found) {
    RenderElement* r = e->asRender();
    // Elements that draw nothing, or are not a tile with a tap handler, are passed over. The first
    // that fits is tapped and the search ends, because a second tap would untick the row again.
    const auto* tile = r ? r->propsAs<ListTilePrimitiveProps>() : nullptr;
    if (!tile || !tile->gestures.onTap) continue;
    tile->gestures.onTap();
    ui::testing::spinFrames(10);
    return;
  }
  // Tells a page still loading from an empty list and from a row that is there but cannot be
  // tapped.
  ADD_FAILURE() << "no row " << key << "; loading "
                << !findAll(root, find::byKey(ValueKey("savings-loading"))).empty() << ", empty "
                << !findAll(root, find::byKey(ValueKey("savings-empty"))).empty() << ", keyed "
                << findAll(root, find::byKey(ValueKey(key))).size() << ", tiles "
                << findAll(root, find::byKind("ListTile")).size();
}

// Tries up to 200 rounds of two frames and then returns without failing. For the savings rows,
// tapRow is what reports one that never came.
void waitFor(Element& root, const std::string& key) {
  for (int i = 0; i < 200 && findAll(root, find::byKey(ValueKey(key))).empty(); ++i)
    ui::testing::spinFrames(2);
}

// Keeps the hub and the file chooser channel for the whole test, since the import page asks for
// its file while the picture is being made.
class EngineeringReportScreensGuiTest : public app::testing::OwnerBackendTest {
 protected:
  EngineeringReportScreensGuiTest() : OwnerBackendTest({.tag = "ecr-gui", .organization = "Shots"}) {}
  void TearDown() override {
    // The app lets go of hub_ while it still exists; members are destroyed after TearDown.
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }
  MessageHub hub_;
  // Takes its platform side from hub_, which therefore has to be declared first.
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
};

TEST_F(EngineeringReportScreensGuiTest, ImportSavingsAndDashboardInLightAndDark) {
  // Registered before anything is drawn, so that the text in the pictures uses the app's fonts.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display there is nothing to draw on, so the test ends here instead of failing at
  // each picture.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The rows carry what a real export may hold: inch marks inside an unquoted cell, dollar signs
  // before the costs and costing methods in mixed case.
  const std::string csv =
      "Part Number,Description,Qty On Hand,Unit Cost,Costing Method\n"
      "HB-100,Hydraulic hose 3/8\" x 48\",12,$18.40,FIFO\n"
      "PL-220,Steel plate 10 ga,4,$96.00,average\n"
      "BR-12,Bracket weldment,30,$7.25,standard\n"
      "LT-7,LED marker light,48,$4.10,fifo\n";
  const std::string path = files::PrivateTempDir::instance().path() + "/items.csv";
  std::ofstream(path, std::ios::binary) << csv;
  setAppEndpoint(&hub_.app());
  // Gives the same file on each call, so both the light and the dark run can press the button.
  chooser_.setMethodCallHandler([path](const MethodCall&) -> base::Future<base::Json> {
    co_return base::Json::array({path});
  });

  auto& ecos = EcoService::instance();
  // CL-9, used by the hose order below, gets no part record here, so no cost is set up for it.
  for (const auto& [number, cost] : std::vector<std::pair<std::string, std::string>>{
           {"HB-100", "18.40"}, {"PL-220", "96"}, {"PL-180", "71.50"}, {"BR-12", "7.25"}})
    sql("insert into public.parts (organization_id, part_number, standard_cost) values ($1::uuid, "
        "$2, $3::float8)",
        {org_, number, cost});
  // Takes out 2 × 96 = 192 and puts back 2 × 71.50 = 143, so this order alone saves 49 per
  // machine.
  const auto plate = wait(ecos.createEco("Thinner side plate", std::nullopt, std::nullopt));
  wait(ecos.addLine("remove", plate.id, "PL-220", 2, {.description = "Steel plate 10 ga"}));
  wait(ecos.addLine("add", plate.id, "PL-180", 2, {.description = "Steel plate 12 ga"}));
  const auto hose = wait(ecos.createEco("Shorter hose run", std::nullopt, std::nullopt));
  // The hose count goes from 3 to 2; the old quantity is passed along because the line's own
  // figure is the new one.
  wait(ecos.addLine("change_qty", hose.id, "HB-100", 2, {.oldQtyPer = 3}));
  wait(ecos.addLine("add", hose.id, "CL-9", 4, {.description = "Hose clamp"}));
  const std::string plateKey = "savings-eco-" + std::to_string(plate.id);
  const std::string hoseKey = "savings-eco-" + std::to_string(hose.id);
  // `screen` is a function because each theme needs a widget of its own, and `during` brings the
  // page to the state worth drawing.
  struct Shot {
    std::string name;
    std::function<Widget()> screen;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"zoziv-import", [] { return make<ZozivImportScreen>(); }, {900, 1000},
       [](Element& root) {
         ui::testing::pressButton(root, "zoziv-choose");
         waitFor(root, "zoziv-preview-0");
       }},
      {"change-savings", [] { return make<ChangeSavingsScreen>(); }, {900, 1300},
       [&](Element& root) {
         // tapRow looks once and does not wait, so the list has to be there first.
         waitFor(root, plateKey);
         tapRow(root, plateKey);
         tapRow(root, hoseKey);
         if (!findAll(root, find::byKey(ValueKey("savings-result"))).empty()) return;
         ui::testing::pressButton(root, "savings-price");
         waitFor(root, "savings-result");
         ui::testing::spinFrames(10);
       }},
      {"engineering-change-dashboard", [] { return make<EngineeringChangeDashboardScreen>(); },
       {900, 1100},
       [](Element& root) {
         waitFor(root, "ecd-trend");
         ui::testing::spinFrames(40);
       }},
  };
  // The dashboard's orders come after the savings pictures, whose list they would fill.
  const auto dashboardData = [&] {
    const std::string now = base::DateTime::now().toUtc().toIso8601String();
    // Thirty orders, nine days apart, reach back 270 days and so fill several months. Arrays in
    // PostgreSQL start at 1, hence the 1 + g % 4: g = 1 gives applied, 2 rejected, 3 draft and 4
    // applied again.
    sql("insert into public.engineering_change_orders (organization_id, eco_number, status, "
        "created_at) select $1::uuid, '', (array['applied', 'applied', 'rejected', 'draft'])[1 + g % 4], "
        "$2::timestamptz - make_interval(days => g * 9) from generate_series(1, 30) g",
        {org_, now});
    // Twenty requests, thirteen days apart, reach back 260 days; g = 1 is converted, 2 rejected
    // and 3 open.
    sql("insert into public.engineering_change_requests (organization_id, ecr_number, status, "
        "created_at) select $1::uuid, '', (array['open', 'converted', 'rejected'])[1 + g % 3], "
        "$2::timestamptz - make_interval(days => g * 13) from generate_series(1, 20) g",
        {org_, now});
  };
  for (const Shot& s : shots) {
    // Stands outside the theme loop, so the rows are added once and both pictures show the same
    // figures.
    if (s.name == "engineering-change-dashboard") dashboardData();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string theme = b == Brightness::dark ? "dark" : "light";
      SCOPED_TRACE(s.name + " " + theme);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
