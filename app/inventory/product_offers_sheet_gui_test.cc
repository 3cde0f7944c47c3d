// The product offers sheet drawn by the GTK renderer under the test X server, light and dark: a
// hit with maker, store and quantity offers and one with none; the store memberships sheet with
// two memberships; the compare-parts sheet with two saved parts and the web search; the purchase
// choice with a saved vendor, a cheaper one and a membership. Saved as PNG files
// (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <tuple>

#include "app/backend/sqlite/test_support.h"
#include "app/inventory/order_online_sheet.h"
#include "app/inventory/product_offers_sheet.h"
#include "app/inventory/purchase_choice_dialog.h"
#include "app/inventory/store_memberships_sheet.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// A hit that fills all three sections of the sheet. The offers that set no kind take the default
// of ProductOffer. One offer has no price, so its row reads "Price N/A", and the last has a pack
// count of 12, which adds a "Case of 12" line.
ProductBarcodeHit wrench() {
  ProductOffer coupon{.store = "Home Depot",
                      .url = "https://www.homedepot.com/p/1",
                      .price = 24.97,
                      .couponCode = "SAVE10"};
  // Designated initialisers must follow the order in which the struct declares its fields, so
  // moving a field there means moving it here too.
  return {.barcode = "012345678905",
          .source = "UPCitemdb",
          .title = "Ridge pipe wrench, 14 in, cast iron",
          .description = "Heavy-duty straight pipe wrench with a hook jaw and a full-floating "
                         "forged heel jaw.",
          .brand = "Ridge",
          .lowestRecordedPrice = 18.5,
          .highestRecordedPrice = 39.99,
          .offers = {{.store = "Ridge", .url = "https://ridge.example/products/pw-14",
                      .price = 29, .title = "Pipe wrench 14\" \u00b7 Red", .kind = "maker"},
                     {.store = "Amazon", .url = "https://www.amazon.com/dp/B0001", .price = 21.49},
                     coupon,
                     {.store = "Lowe's", .url = "https://www.lowes.com/pd/x/2"},
                     {.store = "Amazon", .url = "https://www.amazon.com/dp/B0002", .price = 199,
                      .title = "Pipe wrench 14 in, case of 12", .kind = "quantity",
                      .packCount = 12}}};
}

// Opens the sheet `open` shows from a button and saves it light and dark as <name>-light.png and
// <name>-dark.png.
void shootLightAndDark(const std::string& name, Size size,
                       std::function<void(BuildContext&)> open) {
  // Each pass builds a new App, so the sheet opened for the light picture is not carried into the
  // dark one.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string file = name + (b == Brightness::dark ? "-dark" : "-light");
    SCOPED_TRACE(file);
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = Scaffold({.body = Builder({.builder = [open](BuildContext& context) -> Widget {
                                 // The Builder supplies a context below App and Scaffold, from
                                 // which a modal can find its navigator and theme. Its address is
                                 // kept because the press comes after this builder has returned.
                                 BuildContext* ctx = &context;
                                 // The key must match the one given to pressButton in the last
                                 // argument of capture. The expectation there makes the test fail
                                 // if the press does not succeed, since a picture of the bare
                                 // button could otherwise be taken for the sheet.
                                 return Center(TextButton({.key = ValueKey("open"),
                                                           .onPressed = [ctx, open] { open(*ctx); },
                                                           .child = Text("Open")}));
                               }})})}),
        ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file + ".png"), size,
        [](Element& root) { EXPECT_TRUE(ui::testing::pressButton(root, "open")); });
    // Guards only against a blank picture: nine colours are enough to pass. Whether the layout is
    // right is left to whoever looks at the file.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

// Covers both forms of the middle of the sheet: the list with section headings, and the single
// line shown when there is no offer.
TEST(ProductOffersSheetGuiTest, OffersAndNoneInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Stops this test at once when there is no display, before anything tries to draw.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // With no recorded prices the secondary line has no range, and with no offers the sheet shows
  // the "offers-none" text. The button for the product information alone is there in both cases.
  const ProductBarcodeHit none{.barcode = "0123456789",
                               .source = "Open Products Facts",
                               .title = "Brass ball valve 3/4 in"};
  // Both pairs deduce to the same type, a C string with a hit, which the braced list needs in
  // order to be looped over.
  for (const auto& [name, hit] : {std::pair{"offers-sheet", wrench()},
                                  std::pair{"offers-sheet-none", none}}) {
    // The hit is copied into the lambda because it is used twice, once for each brightness. The
    // future is dropped, since no choice is made in the test.
    shootLightAndDark(name, {480, 900},
                      [hit](BuildContext& context) { (void)ProductOffersSheet::show(context, hit); });
  }
}

TEST(ProductOffersSheetGuiTest, StoreMembershipsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Replaces the shared preferences with ones held in memory, so the picture does not depend on
  // what is stored on the machine. The memberships are a string of JSON text, not a JSON array.
  // One has a small discount with free shipping, the other a larger discount and no shipping
  // field.
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(
      std::map<std::string, base::Json>{
          {"store_memberships_device",
           R"([{"store_id":"costco","member":true,"discount_percent":2,"free_shipping":true},
               {"store_id":"homedepot","member":true,"discount_percent":10}])"}}));
  // Nothing is passed but the context; the memberships come from the preferences set above, which
  // must therefore be in place before the sheet opens.
  shootLightAndDark("store-memberships", {480, 900},
                    [](BuildContext& context) { (void)showStoreMemberships(context); });
  // Removes the in-memory preferences, so the memberships set here do not reach the next test.
  prefs::Preferences::setInstanceForTesting(nullptr);
}

TEST(ProductOffersSheetGuiTest, PurchaseChoiceInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // A single membership, for the store whose listing is compared below, with both a discount and
  // free shipping.
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(
      std::map<std::string, base::Json>{
          {"store_memberships_device",
           R"([{"store_id":"homedepot","member":true,"discount_percent":5,"free_shipping":true}])"}}));
  // Five percent off 24.97 is about 23.72, so even at the member's discount the listing costs more
  // than the first two vendors below and less than the third.
  const InvestigatedPart listing{.source = "Home Depot",
                                 .title = "Ridge pipe wrench, 14 in, cast iron",
                                 .url = "https://www.homedepot.com/p/1",
                                 .isListing = true,
                                 .price = 24.97};
  // Price and standing pull in different directions: the first vendor is the cheapest at 21.4 but
  // takes three days, the second is preferred and confirmed at 23.5 with one day, and the third is
  // the dearest and slowest and sets no approval.
  const std::vector<VendorPrice> prices = {
      {.supplierId = 1, .supplierName = "Harbor Supply", .approved = true, .unitPrice = 21.4,
       .leadTimeDays = 3},
      {.supplierId = 2, .supplierName = "Home Depot Pro", .approved = true, .unitPrice = 23.5,
       .leadTimeDays = 1, .preferred = true, .approvedForPart = true, .confirmedPrice = true,
       .shippingHint = "Free shipping for members"},
      {.supplierId = 3, .supplierName = "Ferro Tools", .unitPrice = 26, .leadTimeDays = 7}};
  // Captures by copy, so the stored function owns its listing and prices through both passes.
  shootLightAndDark("purchase-choice", {720, 900}, [=](BuildContext& context) {
    (void)showPurchaseChoice(context, listing, 7, "PW-14", prices);
  });
  prefs::Preferences::setInstanceForTesting(nullptr);
}

TEST(ProductOffersSheetGuiTest, ComparePartsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(
      std::map<std::string, base::Json>{
          {"store_memberships_device",
           R"([{"store_id":"homedepot","member":true,"discount_percent":5}])"}}));
  // Not handed to the sheet, but declared at test scope so that it stays open until both pictures
  // have been taken.
  testing::ManagedDatabase local;
  // The first part has a web link and the second an empty one, so the saved parts cover both
  // cases. The first also has the part number the sheet is opened for.
  for (const auto& [id, number, description, link] :
       {std::tuple{"p1", "PW-14", "Ridge pipe wrench 14 in cast iron",
                   "https://www.homedepot.com/p/Ridge-Pipe-Wrench/100"},
        std::tuple{"p2", "PW-18", "Ridge pipe wrench 18 in aluminum", ""}}) {
    // The insert finishes in the background, so each one is waited for before the next; both are
    // complete before the sheet opens. The loop checks again in case the settling call returns
    // before the future is ready.
    auto f = local.db().insert("local_parts", {{"part_id", id},
                                               {"part_number", number},
                                               {"description", description},
                                               {"website_url", link},
                                               {"synced", 1}});
    while (!f.isReady()) base::detail::settleBackgroundWorkUntil([&] { return f.isReady(); });
  }
  // The saved parts are not among the arguments, so the rows above have to be inserted first.
  shootLightAndDark("compare-parts", {560, 900}, [](BuildContext& context) {
    (void)OrderOnlineSheet::show(context, "Pipe wrench 14 in", "PW-14", "PW-14 Ridge pipe wrench",
                                 "pipe wrench cast iron");
  });
  // Reached after failed expectations too, as those do not end the test.
  prefs::Preferences::setInstanceForTesting(nullptr);
}

}  // namespace
}  // namespace app
