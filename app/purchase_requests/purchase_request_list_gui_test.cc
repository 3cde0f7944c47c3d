// The purchasing desk drawn by the GTK renderer under the test X server, in the app's light and
// dark themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/purchase_requests/purchase_request_list_widget.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Starts from the app's own services and replaces what the desk calls to load and draw itself: the
// organization check and the four reads. The other members stay the app's, so a case added here
// that presses a button has to replace that button's service first. The flag is captured by value
// because the lambdas run after this function has returned.
PurchaseRequestDeskServices shownServices(bool full) {
  PurchaseRequestDeskServices s = PurchaseRequestDeskServices::app();
  s.canManageOrganization = [] { return true; };
  s.listOpen = [full] {
    std::vector<Json> rows;
    if (full) {
      // Supplier 2 is in the list below, so this card names Zenith Parts. It is pending, which
      // gives it the approve button, and notes that begin with "Purchasing list" label its link
      // "Open cart".
      rows.push_back({{"id", 14}, {"status", "pending_approval"}, {"total_amount", 27.5},
                      {"notes", "Purchasing list · supplier 2"}, {"supplier_id", 2},
                      {"affiliate_url", "https://www.amazon.com/gp/aws/cart/add.html?ASIN.1=B00ABC1234"}});
      // Supplier 31 is not in the list below, so the card falls back to "Supplier #31". Being
      // approved it offers "Create PO", and its link reads "Buy parts".
      rows.push_back({{"id", 12}, {"status", "approved"}, {"total_amount", 1250.5}, {"supplier_id", 31},
                      {"notes", "Buy request · Vehicle / truck\nReason: Second service van"},
                      {"affiliate_url", "https://shop.test/van"}});
      // Neither supplier nor link: the card has no supplier line, and approval is its only button.
      rows.push_back({{"id", 9}, {"status", "pending_approval"}, {"total_amount", 0},
                      {"notes", "From ATP shortages · 2026-12-19"}});
    }
    return base::Future<std::vector<Json>>::ready(rows);
  };
  s.getSuppliers = [] {
    std::vector<SupplierRow> rows;
    rows.emplace_back(Json{{"id", 2}, {"supplier_name", "Zenith Parts"}});
    return base::Future<std::vector<SupplierRow>>::ready(rows);
  };
  s.openDemand = [full] {
    std::vector<HousePurchaseDemandLine> lines;
    if (full)
      for (const char* title : {"2x4 Stud", "Drywall screws", "Tile", "Grout"}) {
        HouseBuyItem item;
        item.title = title;
        item.quantity = 3;
        item.unit = "box";
        item.estimatedCost = 42;
        // The four lines share the house id h1 and so form one card. Its total is 4 x 42 = 168,
        // since an estimated cost covers the whole line whatever its quantity, and its preview
        // names three items, then ", +1 more".
        lines.push_back({item, "h1", "Maple St", std::nullopt});
      }
    return base::Future<std::vector<HousePurchaseDemandLine>>::ready(lines);
  };
  s.loadBuyWeek = [full] {
    std::vector<BuyWeekLine> lines;
    if (full) {
      BuyWeekLine line;
      line.label = "Hydraulic hose 3/8 in";
      line.quantity = 3;
      line.reasons = {"Short for build"};
      line.sources = {"BO-1042"};
      lines.push_back(line);
    }
    return base::Future<std::vector<BuyWeekLine>>::ready(lines);
  };
  return s;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/purchase_requests"), file);
}

TEST(PurchaseRequestDeskGuiTest, TheDeskInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (bool full : {true, false}) {
      SCOPED_TRACE(theme);
      // The widget's state copies the current services when it starts, so the override must be in
      // place before the capture builds it.
      PurchaseRequestDeskServices::setForTesting(shownServices(full));
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = make<PurchaseRequestListWidget>()}),
          out(std::string("purchase-requests-") + (full ? "desk" : "empty") + "-" + theme + ".png"),
          {900, full ? 1100.0 : 500.0});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The override is static and outlives this test; clearing it gives later tests in the same
  // process the app's services again.
  PurchaseRequestDeskServices::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace app
