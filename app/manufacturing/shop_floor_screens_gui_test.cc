// The build order detail screen (both tabs), the work instructions, the traveler view, the
// shop-floor hub (its three tabs) and the workstation queue drawn by the GTK renderer under the
// test X server, in the app's light and dark themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else
// the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/build_order_detail_screen.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/manufacturing/shop_floor_screens.h"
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

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

// Both service sets below hand out this build whatever id they are asked for. Its figures agree
// with each other: 1840.50 of material and 765 of labor make the 2605.50 of work in progress, and
// against estimates of 1900 and 630, 2530 together, that is the $75.50 over which costedSentence
// reports.
BuildOrder order() {
  BuildOrder o{.id = 7, .bomId = 3, .orderNumber = "BO-2026-0007", .quantity = 2,
               .status = "in_progress", .requiredDate = base::DateTime::local(2027, 1, 15),
               .bomName = "Dump body 12 ft", .materialCost = 1840.5, .laborCost = 765,
               .wipTotal = 2605.5, .estimatedMaterialCost = 1900, .estimatedLaborCost = 630,
               .finishedPartId = 88};
  o.chassisVin = "1FTFW1E50PFA00000";
  o.chassisYear = 2024;
  o.chassisMake = "FORD";
  o.chassisModel = "F-550";
  o.customerName = "Acme Paving";
  o.jobRef = "J-1042";
  return o;
}

std::vector<BuildPhase> phases() {
  // The sequence comes from the id, so phase 3 has sequence 30, and the four phases run 10, 20,
  // 30, 40 with two complete, one in progress and one pending.
  auto p = [](std::int64_t id, std::string name, std::string center, double hours, std::string status) {
    return BuildPhase{.id = id, .buildOrderId = 7, .sequence = int(id) * 10, .name = std::move(name),
                      .description = "Follow the drawing, check square.", .workCenter = std::move(center),
                      .estimatedHours = hours, .status = std::move(status)};
  };
  // This local hides the function out() above for the rest of the body.
  std::vector<BuildPhase> out = {p(1, "Cut rails", "Saw", 2, "complete"), p(2, "Weld frame", "Weld", 6, "complete"),
                                 p(3, "Quality check", "QC", 0.5, "in_progress"), p(4, "Paint", "Booth", 4, "pending")};
  // Index 2 is the quality check and index 0 is the sawing, which took 2.5 hours against an
  // estimate of 2.
  out[2].isQualityGate = true;
  out[0].actualHours = 2.5;
  return out;
}

// Three stock situations for the materials tab. The plate is short (4 needed, 1 available, 3 to
// purchase, with an order-by date ten days before the build's required date), the hinge pin is
// covered, and the bolts are already picked at a recorded unit cost.
std::vector<BuildMaterial> materials() {
  return {BuildMaterial{.id = 3, .partId = 30, .partNumber = "PLT-316", .description = "Steel plate 3/16 in",
                        .requiredQty = 4, .availableQty = 1, .toPurchaseQty = 3, .leadTimeDays = 5,
                        .orderByDate = base::DateTime::local(2027, 1, 5)},
          BuildMaterial{.id = 2, .partId = 20, .partNumber = "HNG-2", .description = "Hinge pin",
                        .requiredQty = 6, .availableQty = 40},
          BuildMaterial{.id = 1, .partId = 10, .partNumber = "BLT-12", .description = "Bolt 1/2 in",
                        .requiredQty = 24, .availableQty = 300, .pickedQty = 24, .status = "picked",
                        .unitCostAtPick = 0.85}};
}

// Starts from the app's own services and replaces the calls listed here; a call not listed keeps
// the app's behaviour. The answers are futures that are ready at once, so a screen has its data
// without waiting on a backend.
void fakeServices() {
  BuildOrderDetailServices d = BuildOrderDetailServices::app();
  d.getBuildOrder = [](std::int64_t) { return base::Future<BuildOrder>::ready(order()); };
  d.getMaterials = [](std::int64_t) { return base::Future<std::vector<BuildMaterial>>::ready(materials()); };
  d.getPhases = [](std::int64_t) { return base::Future<std::vector<BuildPhase>>::ready(phases()); };
  d.costedSentence = [](std::int64_t) { return base::Future<std::string>::ready("Came in $75.50 over the BOM."); };
  BuildOrderDetailServices::setForTesting(d);

  ShopFloorScreenServices s = ShopFloorScreenServices::app();
  // Reuses the two fakes set on d above, so d has to be filled first. Both families of screens
  // then show the same build.
  s.getBuildOrder = d.getBuildOrder;
  s.getPhases = d.getPhases;
  s.listAllBoms = [] {
    return base::Future<std::vector<AssemblyBom>>::ready({AssemblyBom{.id = 3, .name = "Dump body 12 ft", .revision = "C"}});
  };
  s.getOperationsForBom = [](std::int64_t) { return base::Future<std::vector<BomOperation>>::ready({}); };
  s.buildTraveler = [](std::int64_t) {
    TravelerDocument doc{.order = order(), .materials = materials()};
    // Listed with sequence 20 before 10, so the order of the list and the order of the sequence
    // differ.
    doc.operations = {BomOperation{.id = 1, .sequence = 20, .name = "Weld frame", .estimatedHours = 3,
                                   .workCenter = "Weld", .travelerNotes = "Tack corners first",
                                   .setupMinutes = 20, .runMinutesPerUnit = 45},
                      BomOperation{.id = 2, .sequence = 10, .name = "Cut rails", .estimatedHours = 1, .workCenter = "Saw"}};
    return base::Future<std::optional<TravelerDocument>>::ready(doc);
  };
  s.snapshotEstimates = [](std::int64_t) { return base::readyFuture(); };
  s.shopLoad = [] {
    // The fields are work center, hours and count of operations. General has one operation with no
    // hours, the zero case.
    return base::Future<std::vector<ShopLoadLine>>::ready(
        {{"Weld", 42, 7}, {"Paint", 18.5, 4}, {"Saw", 6, 3}, {"General", 0, 1}});
  };
  s.woVariance = [] {
    // The costs run estimated then actual, material before labor. The first build is 59.50 under
    // on material and 135 over on labor; the second is 220 over on material and 30 under on labor,
    // so both signs appear in each column.
    return base::Future<std::vector<WoVarianceLine>>::ready(
        {{7, "BO-2026-0007", 1900, 1840.5, 630, 765}, {5, "BO-2026-0005", 800, 1020, 270, 240}});
  };
  s.listOpenWorkstationQueue = [] {
    std::vector<WorkstationQueueItem> q;
    // Finished phases stay out of the queue, which leaves the quality check and the paint step.
    // The item pushed afterwards belongs to build 5, so the queue spans two builds.
    for (const auto& p : phases())
      if (!p.isComplete()) q.push_back({p, order()});
    q.push_back({BuildPhase{.id = 9, .buildOrderId = 5, .sequence = 10, .name = "Fit cab guard", .workCenter = "Weld"},
                 BuildOrder{.id = 5, .orderNumber = "BO-2026-0005", .bomName = "Service body"}});
    return base::Future<std::vector<WorkstationQueueItem>>::ready(q);
  };
  ShopFloorScreenServices::setForTesting(s);
}

// Taps the index-th tab of the tab bar keyed `key` and lets it settle.
void tab(Element& root, const std::string& key, std::size_t index) {
  // Finds the tabs by the gesture detectors beneath the keyed bar, so the index counts detectors
  // in the order findAll returns them.
  auto tabs = ui::findAll(root, ui::find::descendant(ui::find::byKey(ValueKey(key)),
                                                           ui::find::byKind("GestureDetector")));
  // A fatal failure here returns from this helper alone; the test is marked failed but carries on
  // with its capture. The check also keeps the index below from running past the end.
  ASSERT_GT(tabs.size(), index);
  // Calls the handler directly, with no pointer event, so the position of the tab in the window
  // does not matter.
  static_cast<RenderElement*>(tabs[index])->propsAs<GestureDetectorPrimitiveProps>()->gestures.onTap();
  ui::testing::spinFrames(20);
}

// Eight screens in two themes give sixteen pictures, named like "traveler-view-dark.png".
TEST(ShopFloorScreensGuiTest, DetailInstructionsTravelerHubAndQueueInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check returns false when there is no display, where gtk_init would end the process.
  // Stopping here comes before any fake is set, so there is nothing to undo.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
  fakeServices();
  // The screen is a factory so that each capture builds a fresh widget. The last field holds a
  // step to perform on the running screen, such as changing tab, and is empty where the first view
  // is the one wanted.
  struct Shot {
    std::string name;
    std::function<Widget()> screen;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"build-detail-materials", [] { return make<BuildOrderDetailScreen>(7); }, {1000, 1400}, {}},
      {"build-detail-routing", [] { return make<BuildOrderDetailScreen>(7); }, {1000, 1400},
       [](Element& root) { tab(root, "build-detail-tabs", 1); }},
      {"work-instructions", [] { return make<WorkInstructionsScreen>(0, 7); }, {900, 800}, {}},
      {"traveler-view", [] { return make<TravelerPrintScreen>(7); }, {900, 900}, {}},
      {"shop-floor-capacity", [] { return make<ShopFloorHubScreen>(); }, {900, 600}, {}},
      {"shop-floor-variance", [] { return make<ShopFloorHubScreen>(); }, {900, 600},
       [](Element& root) { tab(root, "shop-floor-tabs", 1); }},
      {"shop-floor-genealogy", [] { return make<ShopFloorHubScreen>(); }, {900, 600},
       [](Element& root) { tab(root, "shop-floor-tabs", 2); }},
      {"workstations", [] { return make<WorkstationQueueScreen>(); }, {900, 700}, {}},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are handed over on each turn and themeMode picks one, so the app's own switch
      // between them is exercised too.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      // A rough check that something was drawn: text and controls bring more than eight colours, a
      // plain fill does not. No reference picture is compared.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // These overrides are shared by the whole process, so left in place they would also answer for a
  // later test in the same binary.
  BuildOrderDetailServices::setForTesting(std::nullopt);
  ShopFloorScreenServices::setForTesting(std::nullopt);
  NetworkAccessService::instance().setBackend(nullptr);
}

}  // namespace
}  // namespace app
