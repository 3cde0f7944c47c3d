// The part sourcing page (both tabs) and the RFQ list and detail on local backend data, drawn by
// the GTK renderer under the test X server in the light and dark themes and saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/part_sourcing_screen.h"
#include "app/manufacturing/rfq_screens.h"
#include "app/services/rfq/rfq_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/element.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/tabs.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Joins a picture's file name to the shots directory. The name must differ per shot and theme,
// which is why the caller builds it from both.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

// Polls for at most 200 rounds of two frames, so 400 frames, and stops as soon as the finder
// matches. Running out of rounds is not reported here: the caller goes on, and a missing widget
// shows up in its next step or in the picture.
void waitFor(Element& root, const Finder& f) {
  for (int i = 0; i < 200 && findAll(root, f).empty(); ++i) ui::testing::spinFrames(2);
}

// Taps the list tile keyed `key`.
void tapTile(Element& root, const std::string& key) {
  // The tile arrives with backend data, so it is awaited first. The handler may sit on the keyed
  // element itself or on a ListTile below it, so both are collected, keyed elements first.
  waitFor(root, find::byKey(ValueKey(key)));
  std::vector<Element*> found = findAll(root, find::byKey(ValueKey(key)));
  for (Element* e : findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("ListTile"))))
    found.push_back(e);
  for (Element* e : found) {
    // Elements without a render object, or whose render object holds other props, give null here
    // and are passed over, as are tiles with no tap handler. The first usable handler is called
    // directly, without a pointer event, and the search ends there so that one call makes one tap.
    const auto* tile = e->asRender() ? e->asRender()->propsAs<ListTilePrimitiveProps>() : nullptr;
    if (!tile || !tile->gestures.onTap) continue;
    tile->gestures.onTap();
    ui::testing::spinFrames(10);
    return;
  }
  // This failure is not fatal, so the remaining steps still run and the picture is still taken,
  // showing what was on screen instead of the tile.
  ADD_FAILURE() << "no tile " << key;
}

// Opens the tab at the zero-based `index` by calling the tap handler of the matching detector
// inside the TabBar. The size check comes first because the next line indexes without one; being
// an ASSERT, it leaves this helper but not the test that called it.
void openTab(Element& root, std::size_t index) {
  const auto tabs = findAll(root, find::descendant(find::byKind("TabBar"), find::byKind("GestureDetector")));
  ASSERT_GT(tabs.size(), index);
  tabs[index]->asRender()->propsAs<GestureDetectorPrimitiveProps>()->gestures.onTap();
  ui::testing::spinFrames(20);
}

// Runs the pictures against a backend with its own organization, whose id org_ is bound into the
// inserts. The rows are written once and all shots read them.
class SourcingScreensGuiTest : public app::testing::OwnerBackendTest {
 protected:
  SourcingScreensGuiTest() : OwnerBackendTest({.tag = "sourcing-gui", .organization = "Shots"}) {}

  // Inserts an active part and returns its id as text, ready for a bound parameter or a widget
  // key. `columns` and `values` are pasted into the statement as SQL, so they must line up in
  // order, and text values need their own single quotes; $1 is already taken by the organization.
  std::string part(const std::string& columns, const std::string& values) {
    return value("insert into public.parts (organization_id, is_active, " + columns +
                     ") values ($1::uuid, true, " + values + ") returning id::text",
                 {org_});
  }
};

TEST_F(SourcingScreensGuiTest, SourcingAndRfqScreensInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process, so the test can stop with a readable hint.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";

  const std::string acme = value(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme "
      "Supply') returning id::text",
      {org_});
  // This part and the next share a barcode, and their numbers differ only in a dash against a
  // space. The first shot relies on both landing in duplicate group 0.
  const std::string valve = part(
      "part_number, description, cost, last_purchase_cost, quantity, barcode",
      "'VLV-100', 'Ball valve 1/2\" brass', 12, 11.40, 40, '0712345678901'");
  const std::string twin = part("part_number, description, barcode",
                                "'VLV 100', 'Ball valve half inch', '0712345678901'");
  // The three parts with a lifecycle status cover different distances to the last buy: 45 days
  // ahead, 300 days ahead and 12 days past. Dates are offsets from current_date, so the distances
  // stay the same whenever the test runs.
  const std::string pump = part(
      "part_number, description, cost, quantity, lifecycle_status, last_time_buy_date, "
      "lifecycle_source",
      "'PMP-7', 'Hydraulic pump 7 gpm', 310, 3, 'end_of_life', current_date + 45, "
      "'distributor notice'");
  const std::string light = part(
      "part_number, description, quantity, lifecycle_status, last_time_buy_date",
      "'LT-9', 'LED marker light', 120, 'not_for_new_design', current_date + 300");
  const std::string lamp = part("part_number, description, lifecycle_status, last_time_buy_date",
                                "'LMP-2', 'Work lamp', 'obsolete', current_date - 12");
  // Two quotes in one statement, with $3, the supplier, used by both. The valve quote is 500 days
  // old, which is what brings up the "over a year old" text the first shot waits for; the pump
  // quote is 30 days old.
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, unit_price, "
      "price_break_qty, lead_time_days, price_quoted_at) values ($1::uuid, $2::bigint, $3::bigint, "
      "9.75, 100, 12, current_date - 500), ($1::uuid, $4::bigint, $3::bigint, 289, 1, 21, "
      "current_date - 30)",
      {org_, valve, acme, pump});
  const std::string body = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Dump body') "
      "returning id::text",
      {org_});
  // Puts the three parts with a lifecycle status on one BOM, two of each, so the second tab has an
  // assembly that depends on them.
  for (const std::string& p : {pump, light, lamp})
    sql("insert into public.assembly_bom_lines (bom_id, part_id, quantity) values ($1::bigint, "
        "$2::bigint, 2)",
        {body, p});

  auto& rfqs = RfqService::instance();
  // This request has no supplier, so the list shows one row without a name beside the Acme one.
  wait(rfqs.createRfq({{.description = "Hinge pin 3/4\"", .qty = 24}}, std::nullopt));
  const PurchaseRfq sent = wait(rfqs.createRfq(
      {{.description = "Ball valve 1/2\" brass", .qty = 40, .target = 9.5},
       {.description = "Hydraulic pump 7 gpm", .qty = 2},
       {.description = "Gasket kit", .qty = 10, .target = 4}},
      std::stoll(acme)));
  wait(rfqs.setStatus(sent.id, "quoted"));
  // The due date is set by SQL after creation, seven days ahead of the database's own current
  // date.
  sql("update public.purchase_rfqs set due_date = current_date + 7 where id = $1::bigint",
      {std::to_string(sent.id)});
  const auto lines = wait(rfqs.getItems(sent.id));
  // Leaves one line unquoted and puts the others on either side of their targets: the valve at
  // 9.90 against 9.50, the gasket kit at 3.85 against 4.
  for (const auto& item : lines)
    if (item.description != "Hydraulic pump 7 gpm")
      wait(rfqs.setQuotedPrice(item.id, item.description == "Gasket kit" ? 3.85 : 9.9));

  // One picture to take. `screen` is a factory because the widget is built anew for each theme,
  // and `during` brings the drawn screen to the wanted state; it runs once per theme, so it must
  // not count on what an earlier run left behind.
  struct Shot {
    std::string name;
    std::function<Widget()> screen;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"part-sourcing-compare", [] { return make<PartSourcingScreen>(); }, {900, 1200},
       [&](Element& root) {
         // The valve is tapped first and its quote line awaited before the twin is tapped, so the
         // picture is not taken while the valve's figures are still loading.
         tapTile(root, "sourcing-dup-0-" + valve);
         waitFor(root, find::text("from Acme Supply at 100+ · quote is over a year old"));
         tapTile(root, "sourcing-dup-0-" + twin);
         ui::testing::spinFrames(20);
       }},
      {"part-sourcing-going-away", [] { return make<PartSourcingScreen>(); }, {900, 900},
       [](Element& root) {
         openTab(root, 1);
         waitFor(root, find::byKey(ValueKey("exposure-header")));
         ui::testing::spinFrames(10);
       }},
      {"rfq-list", [] { return make<RfqListScreen>(); }, {900, 600},
       [](Element& root) {
         waitFor(root, find::text("Acme Supply").last());
         ui::testing::spinFrames(10);
       }},
      {"rfq-detail", [id = sent.id] { return make<RfqDetailScreen>(id); }, {900, 700},
       [](Element& root) {
         waitFor(root, find::text("Status: quoted"));
         ui::testing::spinFrames(10);
       }},
  };
  for (const Shot& s : shots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string theme = b == Brightness::dark ? "dark" : "light";
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are always handed over and themeMode picks one, so the result does not follow
      // the desktop's own light or dark setting.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      // A blank page has very few colours; at least nine are needed to pass. This catches an empty
      // drawing, not a wrong one, as the pictures are not compared with stored ones.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
