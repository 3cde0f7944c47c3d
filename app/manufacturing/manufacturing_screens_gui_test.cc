// The build order list, the release screen, the chassis receive screen and the quality inspection
// screen drawn by the GTK renderer under the test X server, in the app's light and dark themes,
// saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/build_order_screen.h"
#include "app/manufacturing/chassis_receive_screen.h"
#include "app/quality/quality_inspection_screen.h"
#include "app/services/foundation/network_access_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Answers the network check without a backend: no organization rights, and a default-built rule in
// a future that is already complete, so there is nothing outside the test to wait for.
class OpenNetwork : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    return base::Future<CompanyWifiRule>::ready(CompanyWifiRule{});
  }
};

// Builds one list row from the few values that differ between rows. The id feeds two more: id 14
// gives bomId 54 and, as the prefix ends in two zeros, the order number "BO-2026-0014". A bom of
// nullopt leaves the row without a BOM name.
BuildOrder order(std::int64_t id, std::string status, std::optional<std::string> bom, double qty,
                 std::optional<base::DateTime> due) {
  BuildOrder b{.id = id, .bomId = 40 + id, .orderNumber = "BO-2026-00" + std::to_string(id),
               .quantity = qty, .status = std::move(status), .requiredDate = due};
  b.bomName = std::move(bom);
  return b;
}

// Installs canned data for the screens drawn below. The three screen service sets start as copies
// of the app's own and have just the functions assigned here replaced, so another function a
// screen calls still goes to the app's version. The replacements outlive this call, so the test
// has to take them out again at its end.
void fakeServices() {
  BuildOrderScreenServices b = BuildOrderScreenServices::app();
  // Five orders in five different statuses. Order 11 has no BOM name, and orders 12 and 10 have no
  // due date, so the picture also shows how rows with those gaps are drawn.
  b.listBuildOrders = [] {
    return base::Future<std::vector<BuildOrder>>::ready(
        {order(14, "planned", "Dump body 12 ft", 2, base::DateTime::local(2027, 1, 15)),
         order(13, "in_progress", "Service body", 1, base::DateTime::local(2026, 12, 30)),
         order(12, "complete", "Flatbed", 1, std::nullopt),
         order(11, "draft", std::nullopt, 3, base::DateTime::local(2027, 2, 1)),
         order(10, "cancelled", "Crane body", 1, std::nullopt)});
  };
  // The id 7 has to match the bomId that the release shot is opened with.
  b.listBoms = [] {
    return base::Future<std::vector<AssemblyBom>>::ready(
        {AssemblyBom{.id = 7, .name = "Dump body 12 ft", .assemblyNumber = "DB-12", .revision = "C",
                     .description = "Steel, 12 ft bed", .estimatedHours = 38.5}});
  };
  // The BOM id is ignored. Two options share the group "Cab" with only the first included by
  // default, while the tarp kit has no group and no part number, just a description.
  b.getLinesForBom = [](std::int64_t) {
    return base::Future<std::vector<BomLine>>::ready(
        {BomLine{.id = 71, .partNumber = "CAB-S", .quantity = 1, .isOptional = true,
                 .optionCode = "CAB-S", .optionGroup = "Cab", .defaultIncluded = true},
         BomLine{.id = 72, .partNumber = "CAB-XL", .quantity = 1, .isOptional = true,
                 .optionCode = "CAB-XL", .optionGroup = "Cab", .defaultIncluded = false},
         BomLine{.id = 73, .description = "Tarp kit", .quantity = 2, .isOptional = true,
                 .defaultIncluded = false}});
  };
  BuildOrderScreenServices::setForTesting(b);

  ChassisScreenServices c = ChassisScreenServices::app();
  c.listBuildOrders = [] {
    return base::Future<std::vector<BuildOrder>>::ready({order(14, "planned", "Dump body 12 ft", 2, {})});
  };
  // The first lot has a year, make and model and no build order; the second is tied to build order
  // 13 and has none of the three.
  c.listChassisStock = [] {
    return base::Future<std::vector<ChassisStockItem>>::ready(
        {ChassisStockItem{.lotId = 1, .partId = 2, .serialNumber = "1FTFW1E50PFA00000",
                          .qtyOnHand = 1, .year = 2023, .make = "Ford", .model = "F-550"},
         ChassisStockItem{.lotId = 2, .partId = 2, .serialNumber = "3C7WRTCL5NG123456",
                          .qtyOnHand = 1, .buildOrderId = 13, .orderNumber = "BO-2026-0013"}});
  };
  c.historyConfig = [] { return base::Future<VinHistoryConfig>::ready(VinHistoryConfig{}); };
  ChassisScreenServices::setForTesting(c);

  QualityScreenServices q = QualityScreenServices::app();
  // The argument is ignored, so the same four rows come back whatever is asked for. They carry
  // build order 42, the one the inspection shot is opened with.
  q.listInspections = [](std::optional<std::int64_t>) {
    const auto row = [](std::int64_t id, const char* status, const char* notes) {
      return base::Json{{"id", id}, {"inspection_type", "in_process"}, {"status", status},
                        {"quantity_inspected", 2}, {"build_order_id", 42}, {"notes", notes},
                        {"parts", nullptr}};
    };
    return base::Future<std::vector<base::Json>>::ready(
        {row(5, "pending", "CAB-S · Steel cab"), row(4, "failed", "Hydraulic hose"),
         row(3, "conditional", "Option LT · Light bar"), row(2, "passed", "Welds, rear frame")});
  };
  QualityScreenServices::setForTesting(q);
  NetworkAccessService::instance().setBackend(std::make_shared<OpenNetwork>());
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

TEST(ManufacturingScreensGuiTest, ListReleaseChassisAndInspectionsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // A failed assert returns from the test here, before fakeServices() has replaced anything, so
  // there is nothing to put back.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  fakeServices();
  struct Shot {
    std::string name;
    // A function and not a finished widget, so that each theme gets a newly built screen.
    std::function<Widget()> screen;
    Size size;
  } shots[] = {
      {"build-orders", [] { return make<BuildOrderListScreen>(); }, {900, 640}},
      {"release", [] { return make<ReleaseBuildOrderScreen>(ReleaseBuildOrderArgs{.bomId = 7}); },
       {900, 1300}},
      {"chassis-receive", [] { return make<ChassisReceiveScreen>(std::nullopt); }, {900, 1500}},
      {"quality-inspection", [] { return make<QualityInspectionScreen>(42); }, {900, 560}},
  };
  // App is given both themes each time and themeMode picks one. Four screens in two themes make
  // eight files, such as "release-dark.png".
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      // Names the screen and theme in a failure message, for example "release dark", since the
      // checks below are shared by all eight pictures.
      SCOPED_TRACE(s.name + " " + theme);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size);
      EXPECT_GT(shot.width, 0);
      // Nine or more colours are needed to pass. The check does not end the test, so the remaining
      // pictures are still taken and the services below are still put back.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // Takes the fakes out again, so that a later test in the same process does not read them.
  BuildOrderScreenServices::setForTesting(std::nullopt);
  ChassisScreenServices::setForTesting(std::nullopt);
  QualityScreenServices::setForTesting(std::nullopt);
  NetworkAccessService::instance().setBackend(nullptr);
}

}  // namespace
}  // namespace app
