// The purchase order editor, list and detail drawn by the GTK renderer under the test X server,
// in the app's light and dark themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else the build
// folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/purchase_orders/create_purchase_order_widget.h"
#include "app/purchase_orders/purchase_order_screens.h"
#include "app/purchase_orders/purchase_order_services.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/core/text_input.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Draws seven screen setups in each of two themes from fixed rows, so the pictures need no
// backend. For each one the test installs these services, builds the screen inside the app, runs
// an optional typing step and captures a PNG. The pictures are not compared with stored ones; the
// checks are only that each has a width and more than eight colours. The flag chooses between
// filled and empty suppliers and orders.
PurchaseOrderServices shownServices(bool withSuppliers) {
  PurchaseOrderServices s = PurchaseOrderServices::app();
  s.getSuppliers = [withSuppliers] {
    std::vector<SupplierRow> rows;
    if (withSuppliers) {
      rows.emplace_back(Json{{"id", 2}, {"supplier_name", "Zenith Parts"}});
      rows.emplace_back(Json{{"id", 1}, {"supplier_name", "Acme Tool Supply"}});
    }
    return base::Future<std::vector<SupplierRow>>::ready(rows);
  };
  // The query is ignored, so any typed text brings up the same three rows. They differ in what
  // they lack: one is full, one has only a manufacturer's part number and is made in house, and
  // one has no description.
  s.searchCatalogParts = [](std::string) {
    std::vector<PartsRow> rows;
    rows.emplace_back(Json{{"id", 5}, {"part_number", "ABC-1"}, {"description", "Bracket, zinc plated, 2 in"}, {"cost", 4.5}});
    rows.emplace_back(Json{{"id", 6}, {"mfg_part_number", "M-77"}, {"description", "Hinge"}, {"sourcing", "make"}});
    rows.emplace_back(Json{{"id", 7}, {"part_number", "ABC-2"}});
    return base::Future<std::vector<PartsRow>>::ready(rows);
  };
  s.getPurchaseOrders = [withSuppliers] {
    std::vector<PurchaseOrdersRow> rows;
    if (withSuppliers) {
      // This row has no status, so the picture also covers how the list labels an order without
      // one.
      rows.emplace_back(Json{{"id", 3}, {"po_number", "PO-1003"}, {"total_amount", 1234.5}});
      rows.emplace_back(
          Json{{"id", 2}, {"po_number", "PO-1002"}, {"status", "sent"}, {"total_amount", 38}});
      rows.emplace_back(
          Json{{"id", 1}, {"po_number", "PO-1001"}, {"status", "paid"}, {"total_amount", 24.75}});
    }
    return base::Future<std::vector<PurchaseOrdersRow>>::ready(rows);
  };
  s.getPurchaseOrder = [](std::int64_t id) {
    // The empty braces make an empty optional, which is the answer for no such order. The shot
    // that opens order 0 depends on it.
    if (id != 2) return base::Future<std::optional<PurchaseOrdersRow>>::ready({});
    return base::Future<std::optional<PurchaseOrdersRow>>::ready(PurchaseOrdersRow(
        Json{{"id", 2},
             {"po_number", "PO-1002"},
             {"status", "sent"},
             {"supplier_id", 1},
             {"total_amount", 38},
             {"expected_delivery", "2027-03-07"},
             {"notes", "Deliver to dock 2, ask for \"Sam\"."}}));
  };
  // The lines add up to the total of order 2: 1 × 20 + 1 × 9 + 2 × 4.50 = 38.
  s.getItems = [](std::int64_t) {
    std::vector<PurchaseOrderItemsRow> rows;
    rows.emplace_back(Json{{"id", 3}, {"description", "Freight"}, {"quantity", 1}, {"unit_price", 20}});
    rows.emplace_back(
        Json{{"id", 2}, {"description", "SN-1 — Scanner"}, {"quantity", 1}, {"unit_price", 9}});
    rows.emplace_back(
        Json{{"id", 1}, {"description", "ABC-1 — Bracket"}, {"quantity", 2}, {"unit_price", 4.5}});
    return base::Future<std::vector<PurchaseOrderItemsRow>>::ready(rows);
  };
  // Order 2 names supplier 1.
  s.getSupplierOfOrder = [](std::int64_t) {
    return base::Future<std::optional<SupplierRow>>::ready(
        SupplierRow(Json{{"id", 1}, {"supplier_name", "Acme Tool Supply"}}));
  };
  return s;
}

// Types into the field under the key inside the first line card.
void type(Element& root, const std::string& key, const std::string& text) {
  auto fields = findAll(root, find::descendant(find::byKey(ValueKey("purchase-order-line-0")),
                                               find::byKey(ValueKey(key))));
  // The ASSERT macros return from the function they stand in, so this helper has to return void.
  ASSERT_FALSE(fields.empty()) << key;
  // The key sits on the field's widget, while the object that takes edits is somewhere below it.
  // The edit goes in as if the user had typed it, and the frames that follow let the editor
  // rebuild.
  TextInputClient* client = findTextInputBelow(*fields.front());
  ASSERT_TRUE(client) << key;
  client->userEdited(text);
  ui::testing::spinFrames(15);
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(PURCHASE_ORDER_OUTPUT_DIR), file);
}

TEST(PurchaseOrderScreensGuiTest, EditorListAndDetailInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Unlike gtk_init, this call returns false when no display can be opened, so the test fails with
  // a hint instead of ending the process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  struct Shot {
    std::string name;
    bool withSuppliers;
    // A function rather than a widget, so each theme gets a newly built screen. The typing step
    // may be left empty.
    std::function<Widget()> screen;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"editor", true, [] { return make<CreatePurchaseOrderWidget>(); }, {900, 1000}},
      {"editor-search",
       true,
       [] { return make<CreatePurchaseOrderWidget>(); },
       {900, 1000},
       [](Element& root) {
         type(root, "purchase-order-description", "Brackets for the north yard");
         type(root, "purchase-order-unit-price", "4.50");
         // The part number is typed last, so the search it starts is the latest change on the
         // screen when the picture is taken.
         type(root, "purchase-order-part-number", "ABC");
       }},
      {"editor-no-suppliers", false, [] { return make<CreatePurchaseOrderWidget>(); }, {900, 900}},
      {"list", true, [] { return make<PurchaseOrderListWidget>(); }, {900, 700}},
      {"list-empty", false, [] { return make<PurchaseOrderListWidget>(); }, {900, 600}},
      {"detail", true, [] { return make<PurchaseOrderDetailWidget>(2); }, {900, 1000}},
      {"detail-not-found", true, [] { return make<PurchaseOrderDetailWidget>(0); }, {900, 500}},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // Set again for each shot because the supplier flag differs, and before capture because the
      // screen is built there.
      PurchaseOrderServices::setForTesting(shownServices(s.withSuppliers));
      // The app gets both themes and the mode picks one, as in normal use. The file name joins
      // both parts, for example purchase-order-list-empty-dark.png.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = s.screen()}),
          out("purchase-order-" + s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The override belongs to the whole process, so it is removed for the tests that may run after
  // this one.
  PurchaseOrderServices::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace app
