// Pictures of the engineering change screens, light and dark, laid out by the engine: the change
// order list, dialog and detail, the change request list, raise sheet and detail, and the CAD
// import page with a diff. Written to $BALTRUNE_SHOTS_DIR, else the test's temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/manufacturing/cad_bom_import_screen.h"
#include "app/manufacturing/eco_list_screen.h"
#include "app/manufacturing/ecr_list_screen.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/engineering/ecr_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/files/private_temp.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// Shares the picture steps between the screens: show() puts a screen under an App, until() pumps
// until the backend data has reached it, and picture() writes the laid out tree to a file.
class EngineeringChangePictures : public app::testing::OwnerBackendTest {
 protected:
  EngineeringChangePictures() : OwnerBackendTest({.tag = "eco-pictures", .organization = "Shop"}) {}

  void TearDown() override {
    // The hub is a local of the test body and is gone by now, so the app must stop pointing at it
    // before the base class tears down.
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  // Both themes are handed over on each call and themeMode picks between them, so the dark picture
  // goes through the app's own theme choice.
  void show(WidgetTester& t, Widget screen, Brightness b) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                      .home = std::move(screen)}));
  }
  // The finder's description names the wait.
  void until(WidgetTester& t, const Finder& f) {
    t.pumpUntil([&] { return t.exists(f); }, f.description);
  }
  void picture(WidgetTester& t, const std::string& name, Brightness b) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    // A variable that is set but empty counts as unset. With /tmp/shots in it, the change order
    // list in dark goes to /tmp/shots/eco-list-dark.png.
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    const std::string path =
        folder + "/" + name + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
};

TEST_F(EngineeringChangePictures, TheScreensLightAndDark) {
  auto& boms = BuildOrderService::instance();
  auto& ecos = EcoService::instance();
  // Inserted by SQL and read back as text, because value() hands over a string; the services take
  // the id as a number.
  const std::int64_t bom = std::stoll(value(
      "insert into public.assembly_boms (organization_id, name, is_active) values ($1::uuid, "
      "'Service body 11ft', true) returning id::text",
      {org_}));
  wait(boms.addLine(bom, "Side cabinet", "CAB-11", 2, {}));
  wait(boms.addLine(bom, "Hinge", "HNG-4", 8, {}));
  wait(boms.addLine(bom, "Latch", "LAT-2", 4, {}));
  // This order fills the detail picture with two kinds of line: HNG-4 goes from 8 to 10 and BRC-9
  // is new. The one without a description further down just gives the list a second row.
  const auto eco = wait(ecos.createEco("Stronger cabinet hinges", "Field reports of sagging doors.", bom));
  wait(ecos.addLine("change_qty", eco.id, "HNG-4", 10, {.description = "Hinge", .oldQtyPer = 8}));
  wait(ecos.addLine("add", eco.id, "BRC-9", 4, {.description = "Hinge brace"}));
  wait(ecos.createEco("Remove the old latch", std::nullopt, bom));
  auto& ecrs = EcrService::instance();
  wait(ecrs.create({.title = "Mounting holes are 4mm out", .partNumber = "CAB-11",
                    .reason = EcrReason::doesNotFit, .severity = EcrSeverity::high}));
  // Kept because its id opens the detail screen; the request before it is needed in the list
  // alone.
  const auto open = wait(ecrs.create({.title = "Latch sticks in cold weather",
                                      .description = "Drivers have to kick it open below -10 °C.",
                                      .partNumber = "LAT-2", .machineSerial = "SB-2026-014",
                                      .reason = EcrReason::quality}));

  // The hub has to be in place before the import page asks for a file through its channel.
  MessageHub hub;
  setAppEndpoint(&hub.app());
  MethodChannel chooser{"baltrune/file_selector", &hub.platform()};
  const std::string file = files::PrivateTempDir::instance().path() + "/service-body.csv";
  // Against the lines added above, the file keeps CAB-11 at 2, raises HNG-4 from 8 to 10, adds
  // BRC-9 and leaves out LAT-2, so there are differences to draw. The stream is a temporary, so
  // the file is written and closed at the end of this statement.
  std::ofstream(file) << "Part Number,Description,Quantity,Revision\nCAB-11,Side cabinet,2,C\n"
                         "HNG-4,Hinge,10,\nBRC-9,Hinge brace,4,A\n";
  chooser.setMethodCallHandler([file](const MethodCall&) -> base::Future<base::Json> {
    co_return base::Json::array({file});
  });

  // The data above is made once and serves both passes. Each block has its own tester, so a screen
  // starts afresh and an open dialog or sheet does not reach the next picture.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    {
      WidgetTester t({.size = {1000, 720}});
      show(t, std::make_shared<EcoListScreen>(), b);
      until(t, find::text(eco.ecoNumber + " · Stronger cabinet hinges"));
      picture(t, "eco-list", b);
      t.tap(find::byKey(ValueKey("eco-add")));
      until(t, find::text("New engineering change"));
      // Typed but not saved: a saved order would add a row to the dark pass's list.
      t.enterText(find::byKey(ValueKey("eco-title")), "Longer bolts on the tailgate");
      t.pumpAndSettle();
      picture(t, "eco-new-dialog", b);
    }
    {
      WidgetTester t({.size = {1000, 720}});
      show(t, std::make_shared<EcoDetailScreen>(eco.id), b);
      until(t, find::text("Stronger cabinet hinges"));
      picture(t, "eco-detail", b);
    }
    {
      WidgetTester t({.size = {1000, 720}});
      show(t, std::make_shared<EcrListScreen>(), b);
      until(t, find::text("Latch sticks in cold weather"));
      picture(t, "ecr-list", b);
      t.tap(find::byKey(ValueKey("ecr-raise")));
      until(t, find::text("Raise a change request"));
      t.pumpAndSettle();
      picture(t, "ecr-raise-sheet", b);
    }
    {
      WidgetTester t({.size = {1000, 720}});
      show(t, std::make_shared<EcrDetailScreen>(open.id), b);
      until(t, find::text("Raised"));
      picture(t, "ecr-detail", b);
    }
    {
      WidgetTester t({.size = {1000, 900}});
      show(t, std::make_shared<CadBomImportScreen>(), b);
      until(t, find::byKey(ValueKey("cad-upload")));
      t.tap(find::byKey(ValueKey("cad-upload")));
      // Matches part of the text, so the number of changes in front of it is left open.
      until(t, find::textContaining("change(s) vs current BOM"));
      picture(t, "cad-import", b);
    }
  }
}

}  // namespace
}  // namespace app
