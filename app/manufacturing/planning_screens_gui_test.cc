// Material planning, the buy week and the manufacturing reports drawn by the GTK renderer under
// the test X server with stand-in reads, in the app's light and dark themes, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/make_buy_week_screen.h"
#include "app/manufacturing/manufacturing_reports_screen.h"
#include "app/manufacturing/mrp_planning_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Wraps a fixed value as a screen's loader. The value is captured by copy and handed out again on
// each call, so a screen that reads twice gets the same rows both times.
template <typename T>
std::function<base::Future<T>()> ready(T value) {
  return [value] { return base::Future<T>::ready(value); };
}

MrpPlanningSources mrpSources() {
  AssemblyBom frame;
  frame.id = 4;
  frame.name = "Dump body 12 ft";
  return {.requirements = ready(std::vector<MrpRequirementLine>{
              {.partId = 1, .partNumber = "HYD-CYL-4", .description = "Hoist cylinder", .gross = 4,
               .onHand = 1, .onOrder = 1, .netShort = 2, .needBy = base::DateTime::local(2027, 1, 12)},
              {.partId = 2, .partNumber = "PLT-316", .description = "Floor plate 3/16", .gross = 12,
               .onHand = 6, .netShort = 6, .needBy = base::DateTime::local(2027, 1, 8)},
              {.partId = 3, .partNumber = "LED-STOP", .gross = 8, .onHand = 20}}),
          .onOrder = ready(std::vector<PartsOnOrderLine>{
              {.poNumber = "PO-81234", .partLabel = "HYD-CYL-4", .description = "Hoist cylinder",
               .ordered = 2, .received = 1, .expectedDelivery = base::DateTime::local(2026, 12, 1),
               .supplierName = "Hydra Supply"}}),
          .boms = ready(std::vector<AssemblyBom>{frame}),
          .whatIf = [](std::int64_t, double) {
            // The what-if and the purchase request must be callable but answer with nothing, since
            // the capture draws the screen as it first opens and presses no button.
            return base::Future<std::vector<MrpRequirementLine>>::ready({});
          },
          .request = [] { return base::Future<std::optional<std::int64_t>>::ready(std::nullopt); }};
}

// One shortage is 6 days overdue with an order-by date, the other has neither, so the picture
// holds both kinds of card. The other two reports stay empty because no tab is changed before the
// capture.
ManufacturingReportsSources reportSources() {
  return {.shortages = ready(std::vector<ShortageAgingLine>{
              {.partId = 1, .partNumber = "HYD-CYL-4", .description = "Hoist cylinder", .shortQty = 2,
               .onHand = 1, .orderByDate = base::DateTime::local(2026, 12, 14), .daysOverdue = 6,
               .source = "Build order", .buildOrder = "BO-2026-0014"},
              {.partId = 2, .partNumber = "PLT-316", .shortQty = 6, .source = "Build order",
               .buildOrder = "BO-2026-0013"}}),
          .yields = ready(std::vector<ScrapYieldRow>{}),
          .throughput = ready(std::vector<BuildThroughputRow>{})};
}

// The lines go through BuyWeekEngine::merge as plain needs, so the picture shows the engine's own
// result and not hand-made output lines. No request handler is set, as nothing is sent here.
MakeBuyWeekSources buyWeekSources() {
  return {.load = ready(BuyWeekEngine::merge(
              {{.key = "p:1", .label = "HYD-CYL-4", .quantity = 4, .onHand = 1,
                .reason = "Builds + Quotes", .partId = 1, .dueThisWeek = true},
               {.key = "n:tarp", .label = "Tarp kit", .quantity = 2, .reason = "BO-2026-0014",
                .estimatedCost = 180}}))};
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

// Draws three screens in two themes, six pictures in all. The fonts are registered before the
// first capture, because text drawn earlier could not use them.
TEST(PlanningScreensGuiTest, PlanningBuyWeekAndReportsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display by returning false where gtk_init would end the
  // process, so the test can fail with a hint on how to run it.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  struct Shot {
    std::string name;
    // A function and not a finished widget, so each theme gets a new screen with its own sources.
    std::function<Widget()> screen;
    Size size;
  } shots[] = {
      {"mrp-planning", [] { return make<MrpPlanningScreen>(mrpSources()); }, {900, 560}},
      {"manufacturing-reports", [] { return make<ManufacturingReportsScreen>(reportSources()); },
       {900, 560}},
      {"buy-week", [] { return make<MakeBuyWeekScreen>(buyWeekSources()); }, {900, 560}},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are passed every time and themeMode picks one, so the desktop's own light or
      // dark setting has no say. Files are named by screen and theme, such as "buy-week-dark.png".
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size);
      EXPECT_GT(shot.width, 0);
      // A width alone would pass for an empty window; more than 8 distinct colours means that
      // something was drawn on the background.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
