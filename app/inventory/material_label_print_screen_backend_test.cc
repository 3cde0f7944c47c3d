// The label printing screen headless against the local backend, with a fake print dialog that
// keeps the sheets: ticks kept while the search hides them, both views, the chips, nothing
// ticked, and a print that fails.
#include "app/inventory/material_label_print_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"
#include "platform/pdf/testing/pdf_read.h"
#include "plugins/printing/testing/fake_printer.h"

namespace app {
namespace {

using namespace ui;
using pdf::testing::missingAny;

Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Runs the real screen against the fixture's database, while printer_ takes the place of the print
// dialog and records each job for the tests to read.
class MaterialLabelPrintScreenTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // The base set-up can skip or fail the test; going on would then work on a fixture that isn't
    // ready.
    if (IsSkipped() || HasFatalFailure()) return;
    setAppEndpoint(&hub_.app());
    t_.setWindowSize({900, 1400});
  }
  void TearDown() override {
    // The endpoint points at this fixture's hub_, which dies with the test, so it is cleared
    // before anything later could use it.
    setAppEndpoint(nullptr);
    InventoryFixture::TearDown();
  }

  // Empty arguments are stored as NULL through nullif, so activePart("") makes a part with no
  // number at all, not one with an empty number.
  std::int64_t activePart(const std::string& number, const std::string& description = "",
                          const std::string& barcode = "") {
    return insertId(
        "insert into public.parts (organization_id, part_number, description, barcode, "
        "is_active) values ($1, nullif($2, ''), nullif($3, ''), nullif($4, ''), true)",
        {org_, number, description, barcode});
  }
  std::int64_t place(const std::string& name, const std::string& type) {
    return insertId(
        "insert into public.storage_locations (organization_id, name, location_type) values ($1, "
        "$2, $3)",
        {org_, name, type});
  }

  void open(Brightness brightness = Brightness::light) {
    t_.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home = std::make_shared<MaterialLabelPrintScreen>(),
    }));
    // The spinner is there until _load ends, so once it has gone the rows can be looked up.
    t_.pumpUntil([&] { return !t_.exists(keyed("labels-loading")); }, "the parts and locations");
  }
  void tick(const std::string& key) {
    // A row further down the list may lie outside the window, where a tap would miss it.
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
  }
  // Taps print and waits for the dialog to close.
  void print() {
    // Counted before the tap, so an earlier job can't satisfy the wait. The progress bar must be
    // gone as well, because the button works again only once printing_ is cleared. A failed print
    // also adds a job, so this helper serves both outcomes.
    const auto before = printer_.jobs.size();
    t_.tap(keyed("labels-print"));
    t_.pumpUntil(
        [&] { return printer_.jobs.size() > before && !t_.exists(keyed("labels-printing")); },
        "the print dialog");
  }
  // at() throws if there is no such job, instead of reading past the end.
  std::string sheetText(std::size_t job) {
    return pdf::testing::Read(printer_.jobs.at(job).bytes).allText();
  }

  // Must stay declared before printer_, which is built from it: members are created in this order
  // and destroyed in reverse.
  MessageHub hub_;
  plugins::testing::FakePrinter printer_{hub_};
  WidgetTester t_;
};

// Follows two ticked parts through a search that hides them and checks that the printed sheet
// depends on the ticks alone.
TEST_F(MaterialLabelPrintScreenTest, TicksHiddenBySearchStillPrint) {
  const auto bracket = activePart("BR-1", "Bracket", "0036000291452");
  const auto bare = activePart("");
  activePart("HX-9", "Hex bolt");
  // An inactive part, which the screen must not list.
  insertId("insert into public.parts (organization_id, part_number, is_active) values ($1, "
           "'OLD-1', false)",
           {org_});
  open();
  EXPECT_TRUE(t_.exists(find::text("Bracket · Purchase 0036000291452")));
  // With no number in the database, the row's title falls back to the id.
  EXPECT_TRUE(t_.exists(find::text("Part " + s(bare))));
  EXPECT_FALSE(t_.exists(find::text("OLD-1")));

  // Nothing ticked: the button does nothing.
  t_.tap(keyed("labels-print"));
  t_.pumpAndSettle();
  EXPECT_TRUE(printer_.jobs.empty());

  tick("labels-part-" + s(bare));
  tick("labels-part-" + s(bracket));
  // "hex" matches the bolt and hides the bracket, whose tick must survive without a row to show
  // it.
  t_.enterText(keyed("labels-search"), "hex");
  EXPECT_TRUE(t_.exists(find::text("HX-9")));
  EXPECT_FALSE(t_.exists(keyed("labels-part-" + s(bracket))));
  // Nothing matches now, so the print below starts from an empty list with two parts still ticked.
  t_.enterText(keyed("labels-search"), "zzzz");
  EXPECT_TRUE(t_.exists(find::text("No parts to print.")));
  print();
  ASSERT_EQ(printer_.jobs.size(), 1u);
  EXPECT_EQ(printer_.jobs[0].name, "Document");
  const std::string sheet = sheetText(0);
  // missingAny gives an empty string when all the texts are on the sheet, and otherwise the
  // failure message shows what it returned.
  EXPECT_EQ(missingAny(sheet, {"BALTRUNE BIN LABELS", "BR-1", "PART " + s(bare),
                               "Scan the QR, or the manufacturer barcode"}),
            "");
  // The bolt was found by the search but never ticked, so it must not be printed.
  EXPECT_EQ(sheet.find("HX-9"), std::string::npos);

  // Blanks search nothing; both chips off say what the tabs will carry.
  t_.enterText(keyed("labels-search"), "   ");
  EXPECT_TRUE(t_.exists(find::text("HX-9")));
  EXPECT_TRUE(t_.exists(find::text("BR-1")));
  t_.tap(keyed("labels-qr"));
  t_.tap(keyed("labels-mfg"));
  EXPECT_TRUE(t_.exists(
      find::text("Labels will print part number and description only. Turn on QR or "
                 "manufacturer barcode if you want to scan them later.")));
  print();
  // Job 1 is the second print, made from the same ticks with both chips off.
  EXPECT_NE(sheetText(1).find("Part number and description only."), std::string::npos);
}

// Checks that the two views share the chip settings but not their ticks.
TEST_F(MaterialLabelPrintScreenTest, LocationsHideTheBarcodeChipAndKeepTheOtherView) {
  const auto part = activePart("BR-1");
  const auto area = place("Assembly", "work_area");
  place("Truck 7", "truck");
  open();
  tick("labels-part-" + s(part));
  t_.tap(keyed("labels-mfg"));  // off, and kept across the switch
  t_.tap(find::text("Locations"));
  EXPECT_FALSE(t_.exists(keyed("labels-mfg")));
  EXPECT_FALSE(t_.exists(keyed("labels-search")));
  EXPECT_TRUE(t_.exists(keyed("labels-qr")));
  // The type is stored as "work_area" and shown with a blank.
  EXPECT_TRUE(t_.exists(find::text("work area")));
  EXPECT_TRUE(t_.exists(find::text("Print location labels")));

  // The ticked part does not count in this view.
  t_.tap(keyed("labels-print"));
  t_.pumpAndSettle();
  EXPECT_TRUE(printer_.jobs.empty());

  tick("labels-location-" + s(area));
  print();
  ASSERT_EQ(printer_.jobs.size(), 1u);
  const std::string sheet = sheetText(0);
  EXPECT_EQ(missingAny(sheet, {"BALTRUNE LOCATION / DROP-OFF LABELS", "DROP OFF", "Assembly",
                               "work area"}),
            "");
  // The truck was listed but not ticked.
  EXPECT_EQ(sheet.find("Truck 7"), std::string::npos);

  t_.tap(find::text("Bin tabs"));
  // The chip is built anew on return, so being off here shows that the state kept the choice while
  // the chip was hidden.
  EXPECT_FALSE(t_.props<ChipPrimitiveProps>(keyed("labels-mfg")).selected);
  EXPECT_TRUE(t_.exists(find::text("Print bin tabs")));
}

TEST_F(MaterialLabelPrintScreenTest, AFailedPrintShowsItsErrorAndTheButtonWorksAgain) {
  const auto part = activePart("BR-1");
  // Makes the fake printer answer with this error until it is reset below.
  printer_.failure = "the chosen printer does not take PDF documents";
  open();
  tick("labels-part-" + s(part));
  print();
  EXPECT_NE(t_.snackBarText().find("the chosen printer does not take PDF documents"),
            std::string::npos)
      << t_.snackBarText();
  printer_.failure.reset();
  // The part is still ticked, so a second job can only appear if the failed print gave the button
  // back.
  print();
  EXPECT_EQ(printer_.jobs.size(), 2u);
}

// Pictures for a developer to look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(MaterialLabelPrintScreenTest, Pictures) {
  const auto bracket = activePart("BR-1", "Bracket 40 mm, zinc", "0036000291452");
  activePart("HX-9", "Hex bolt M8 × 40");
  activePart("VB-075", "Ball valve 3/4\" brass");
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as not set.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    open(b);
    tick("labels-part-" + s(bracket));
    const std::string name = b == Brightness::dark ? "dark" : "light";
    // Writes print-labels-light.png and print-labels-dark.png; the test fails if a picture can't
    // be written.
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(folder + "/print-labels-" +
                                                                 name + ".png"));
  }
}

}  // namespace
}  // namespace app
