// The pick run screen headless against the local backend: a run that is not there, a part with
// two lines and a nearby line taken once, skipped and over-picked quantities, the purchase
// barcode's texts, drop-offs, the messages of scans that lead nowhere, a scan that waits, and the
// labels printed for what landed and for the run's parts, through a fake print dialog.
#include "app/inventory/material_pick_run_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/models/material_label_code.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/services/material_handler/material_handler_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text_field.h"
#include "platform/pdf/testing/pdf_read.h"
#include "plugins/printing/testing/fake_printer.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Runs the real screen against the fixture's backend. Tests insert parts, build a run with line()
// and runOf(), open() it, then drive it by scan() and taps. What the user sees is checked through
// t_, what was stored through picked() and stockOf(), and what was printed through printer_.
class MaterialPickRunScreenTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here. Otherwise the locations would be looked up without a working backend.
    if (IsSkipped() || HasFatalFailure()) return;
    warehouse_ = location("Warehouse");
    bay2_ = location("Bay 2");
    bay3_ = location("Bay 3");
    t_.setWindowSize({900, 2400});
    // Points the app's plugin messages at this test's hub, where the fake printer answers. It has
    // to be in place before a test pumps the screen.
    setAppEndpoint(&hub_.app());
  }
  void TearDown() override {
    setAppEndpoint(nullptr);
    BarcodeScannerScreen::standInForTesting() = nullptr;
    InventoryFixture::TearDown();
  }

  std::int64_t partNumbered(const std::string& number, const std::string& barcode = "") {
    return insertId(
        "insert into public.parts (organization_id, part_number, barcode) values ($1, $2, "
        "nullif($3, ''))",
        {org_, number, barcode});
  }
  // A missing source location is passed as nullopt; the destination is required.
  static MaterialPickDraftLine line(std::int64_t part, const std::string& number, double qty,
                                    std::optional<std::int64_t> from, std::int64_t to) {
    MaterialPickDraftLine d;
    d.partId = part;
    d.partNumber = number;
    d.qty = qty;
    d.fromLocationId = from;
    d.toLocationId = to;
    return d;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // create the test goes on with run 0, which has no lines, so tests that index linesOf() should
  // be read from the first failure down.
  std::int64_t runOf(std::vector<MaterialPickDraftLine> lines) {
    const auto run =
        wait(MaterialHandlerService::instance().createRun(std::move(lines), "multi_area", "Walk"));
    EXPECT_TRUE(run);
    return run.value_or(0);
  }
  // The run's line ids in the order they were written.
  std::vector<std::int64_t> linesOf(std::int64_t run) {
    // Ids are read as text and parsed, so the full 64-bit value survives. Tests rely on the order:
    // ids[1] is the second line given to runOf().
    std::vector<std::int64_t> ids;
    for (const auto& r : sql("select id::text as v from public.material_pick_lines where "
                             "pick_run_id = $1::bigint order by id",
                             {s(run)}))
      ids.push_back(std::stoll(r["v"].get<std::string>()));
    return ids;
  }
  // Both quantities in one string, picked before dropped: "3/0" is three in hand, "2/2" is a line
  // fully dropped. It reads the database, so it shows what was written and not what the screen
  // claims.
  std::string picked(std::int64_t line) {
    return one("select picked_qty || '/' || dropped_qty as v from public.material_pick_lines "
               "where id = $1::bigint",
               {s(line)});
  }

  // Returns once the loading marker is gone, which also happens for a run that is not found. A
  // test may look for cards or messages right after it.
  void open(std::int64_t run) {
    t_.pumpWidget(App({.home = std::make_shared<MaterialPickRunScreen>(run)}));
    t_.pumpUntil([&] { return !t_.exists(keyed("pick-run-loading")); }, "the run");
  }
  // Types the text and presses Enter, as a wedge scanner does. It does not wait for the scan to be
  // handled, so follow it with until() or idle(); the queue test depends on this by sending two in
  // a row.
  void scan(const std::string& text) {
    t_.enterText(keyed("pick-run-scan"), text);
    t_.sendKey(LogicalKey::enter);
  }
  void until(const Finder& f) {
    t_.pumpUntil([&] { return t_.exists(f); }, f.description);
  }
  // For scans and taps whose expected result is that nothing new appears, so there is no widget
  // for until() to wait on.
  void idle() {
    t_.pumpUntil([&] { return !t_.exists(keyed("pick-run-busy")); }, "the scan handled");
    t_.pumpAndSettle();
  }
  std::string field(std::int64_t line) {
    return t_.props<EditableTextProps>(keyed("pick-qty-" + s(line))).text;
  }

  // at() throws when the job was never printed, so a missing job fails the test instead of reading
  // past the list.
  std::string sheetText(std::size_t job) {
    return pdf::testing::Read(printer_.jobs.at(job).bytes).allText();
  }

  // Order matters: printer_ is built on hub_, so hub_ comes first. Members are destroyed in
  // reverse, so the tester goes before the printer and hub.
  MessageHub hub_;
  plugins::testing::FakePrinter printer_{hub_};
  WidgetTester t_;
  std::int64_t warehouse_ = 0, bay2_ = 0, bay3_ = 0;
};

TEST_F(MaterialPickRunScreenTest, ARunThatIsNotThereIsNotFound) {
  // 4000000000 does not fit a signed 32-bit integer, so this case also covers an id that must stay
  // 64 bits wide on its way to the query.
  for (const std::int64_t run : {std::int64_t{0}, std::int64_t{4000000000}}) {
    SCOPED_TRACE(run);
    open(run);
    EXPECT_TRUE(t_.exists(find::text("Pick list not found")));
    EXPECT_TRUE(t_.exists(find::text("Pick list")));
  }
  EXPECT_EQ(MaterialPickRunScreen::pathFor(12), "/material-handler/run/12");
}

TEST_F(MaterialPickRunScreenTest, TwoLinesOfAPartWithANearbyLineTakenOnceAndBlanksSkipped) {
  const auto bracket = partNumbered("BR-1");
  const auto bolt = partNumbered("BOLT-9");
  const auto run = runOf({line(bracket, "BR-1", 3, warehouse_, bay2_),
                          line(bracket, "BR-1", 2.5, warehouse_, bay3_),
                          line(bolt, "BOLT-9", 4, warehouse_, bay2_)});
  const auto ids = linesOf(run);
  ASSERT_EQ(ids.size(), 3u);
  open(run);
  EXPECT_TRUE(t_.exists(find::text("Walk")));
  EXPECT_TRUE(t_.exists(find::descendant(keyed("pick-card-pick-" + s(ids[1])),
                                         find::text("BR-1 × 2.5"))));
  EXPECT_TRUE(t_.exists(find::descendant(
      keyed("pick-card-pick-" + s(ids[0])),
      find::text("From Warehouse\nTo Bay 2\nPicked 0 · dropped 0"))));
  EXPECT_EQ(t_.count(find::text("None")), 2u);  // nothing in hand, nothing done

  // The label names the part, not a line, so one scan selects both BR-1 lines.
  scan(MaterialLabelCode::partPayload(bracket));
  until(keyed("pick-include-nearby"));
  EXPECT_TRUE(t_.exists(
      find::text("Other parts from the same location are on this walk. Pull them now too?")));
  t_.tap(keyed("pick-include-nearby"));
  until(keyed("pick-confirm"));
  EXPECT_TRUE(t_.exists(find::text("Confirm pick · BR-1")));
  for (const auto id : ids) EXPECT_EQ(t_.count(keyed("pick-qty-" + s(id))), 1u);
  EXPECT_EQ(field(ids[0]), "3");
  EXPECT_EQ(field(ids[1]), "2.5");
  EXPECT_EQ(field(ids[2]), "4");
  EXPECT_TRUE(t_.exists(find::text("Need 2.5 for Bay 3")));

  // A count that is no number of 0 or more keeps the dialog open with its reason; it used to be
  // skipped without a word.
  for (const auto& [typed, why] : {std::pair{"ten", "Enter a number."},
                                   std::pair{"-1", "Negative numbers are not allowed."}}) {
    // One bad count holds back the whole dialog: it stays open, and the typed text is kept so it
    // can be corrected.
    t_.enterText(keyed("pick-qty-" + s(ids[1])), typed);
    t_.tap(keyed("pick-confirm"));
    t_.pumpAndSettle();
    EXPECT_TRUE(t_.exists(keyed("pick-confirm")));
    EXPECT_EQ(t_.props<EditableTextProps>(keyed("pick-qty-" + s(ids[1]))).decoration.errorText,
              why);
    EXPECT_EQ(field(ids[1]), typed);
  }
  t_.enterText(keyed("pick-qty-" + s(ids[1])), "0");
  t_.enterText(keyed("pick-qty-" + s(ids[2])), "");
  t_.tap(keyed("pick-confirm"));
  until(keyed("pick-card-hand-" + s(ids[0])));
  EXPECT_EQ(picked(ids[0]), "3/0");
  EXPECT_EQ(picked(ids[1]), "0/0");
  EXPECT_EQ(picked(ids[2]), "0/0");
  EXPECT_FALSE(t_.exists(keyed("pick-card-pick-" + s(ids[0]))));
}

TEST_F(MaterialPickRunScreenTest, AnOverPickIsRefusedInASnackBarAndTheOtherLinesWritten) {
  const auto bracket = partNumbered("BR-1");
  const auto run = runOf(
      {line(bracket, "BR-1", 2, warehouse_, bay2_), line(bracket, "BR-1", 1, warehouse_, bay3_)});
  const auto ids = linesOf(run);
  open(run);
  scan(MaterialLabelCode::partPayload(bracket));
  until(keyed("pick-confirm"));
  // Both lines belong to the scanned part, so there is nothing else to offer and the nearby
  // question is left out.
  EXPECT_FALSE(t_.exists(keyed("pick-include-nearby")));
  // The spaces are ignored and 5 is read as a number, so the dialog accepts it. The refusal comes
  // when the line is written, because 5 is more than the 2 needed.
  t_.enterText(keyed("pick-qty-" + s(ids[0])), " 5 ");
  t_.tap(keyed("pick-confirm"));
  // Waits on the second line because the first never gets to the hand group. Its arrival shows
  // that one refused line does not stop the ones after it.
  until(keyed("pick-card-hand-" + s(ids[1])));
  EXPECT_EQ(t_.snackBarText(), "Cannot pick more than 2.0.");
  EXPECT_EQ(picked(ids[0]), "0/0");
  EXPECT_EQ(picked(ids[1]), "1/0");
}

TEST_F(MaterialPickRunScreenTest, ThePurchaseBarcodeSaysTheQrWasNotUsed) {
  const auto bracket = partNumbered("BR-1", "0036000291452");
  const auto bolt = partNumbered("BOLT-9");
  const auto run = runOf(
      {line(bracket, "BR-1", 2, warehouse_, bay2_), line(bolt, "BOLT-9", 1, warehouse_, bay2_)});
  const auto ids = linesOf(run);
  open(run);
  // The scanned text is the part's stored barcode, not a label payload. The screen still finds the
  // part, but says so in both dialogs: ahead of the nearby question and again in the pick dialog.
  scan("0036000291452");
  until(keyed("pick-just-this"));
  EXPECT_TRUE(t_.exists(
      find::text("QR missing or damaged — used the purchase barcode.\n\nOther parts from the "
                 "same location are on this walk. Pull them now too?")));
  t_.tap(keyed("pick-just-this"));
  until(keyed("pick-confirm"));
  EXPECT_TRUE(
      t_.exists(find::text("Purchase barcode accepted. Print a new bin tab when you can.")));
  EXPECT_TRUE(t_.exists(keyed("pick-qty-" + s(ids[0]))));
  EXPECT_FALSE(t_.exists(keyed("pick-qty-" + s(ids[1]))));
  // Cancelling must write nothing, hence 0/0 below.
  t_.tap(keyed("pick-cancel"));
  idle();
  EXPECT_FALSE(t_.exists(keyed("pick-confirm")));
  EXPECT_EQ(picked(ids[0]), "0/0");
}

TEST_F(MaterialPickRunScreenTest, ADropOffMovesTheStockAndTheLineIsDone) {
  const auto bracket = partNumbered("BR-1");
  stock(bracket, "Warehouse", 5);
  const auto run = runOf({line(bracket, "BR-1", 2, warehouse_, bay2_)});
  const auto ids = linesOf(run);
  // Picked through the service, so the run opens with the line already in hand. The call answers
  // with an optional that is empty on success.
  ASSERT_EQ(wait(MaterialHandlerService::instance().confirmPick(ids[0], std::nullopt, 2)),
            std::nullopt);
  open(run);
  // Nothing was planned for Bay 3, so every line in hand is offered there.
  scan(MaterialLabelCode::locationPayload(bay3_));
  until(keyed("drop-confirm"));
  EXPECT_TRUE(t_.exists(find::text("Drop off · Bay 3")));
  EXPECT_TRUE(t_.exists(find::text("BR-1 — 2 in hand")));
  EXPECT_EQ(field(ids[0]), "2");
  t_.tap(keyed("drop-confirm"));
  until(keyed("pick-card-done-" + s(ids[0])));
  EXPECT_EQ(picked(ids[0]), "2/2");
  // Two of the five move: Warehouse 5 - 2 = 3, Bay 3 gets 2, and the total stays 5. The stock
  // lands at the scanned location although the line was planned for Bay 2.
  EXPECT_EQ(stockOf(bracket), "Bay 3=2 Warehouse=3 total 5");
}

TEST_F(MaterialPickRunScreenTest, ScansThatLeadNowhereSaySo) {
  const auto bracket = partNumbered("BR-1");
  const auto other = partNumbered("OTHER-2");
  const auto run = runOf({line(bracket, "BR-1", 2, warehouse_, bay2_)});
  open(run);
  // Three dead ends: a text that matches nothing, a known part without a line on this run, and a
  // location that is a planned destination while nothing has been picked yet. The messages differ,
  // so until() cannot be satisfied by the one before.
  const struct {
    std::string scan, message;
  } cases[] = {
      {"zz-unknown", "Nothing matched \"zz-unknown\". Try the purchase barcode."},
      {MaterialLabelCode::partPayload(other), "OTHER-2 is not on this list, or already picked."},
      {MaterialLabelCode::locationPayload(bay2_), "Nothing in hand to drop at Bay 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan);
    scan(c.scan);
    until(find::text(c.message));
  }
}

TEST_F(MaterialPickRunScreenTest, TheCameraHandsItsCodeToTheSameHandling) {
  const auto run = runOf({line(partNumbered("BR-1"), "BR-1", 2, warehouse_, bay2_)});
  std::vector<std::string> asked;
  std::optional<std::string> answer = "zz-camera";
  // Replaces the camera screen: it records the title and hint it was opened with and returns
  // answer. Since answer is captured by reference, resetting it later makes the next opening end
  // without a code.
  BarcodeScannerScreen::standInForTesting() = [&](const std::string& title,
                                                  const BarcodeScanOptions& options) {
    asked.push_back(title + " / " + options.hint.value_or("-"));
    return answer;
  };
  open(run);
  t_.tap(keyed("pick-run-camera"));
  until(find::text("Nothing matched \"zz-camera\". Try the purchase barcode."));
  // Closed without a code: nothing is handled, so the message stays.
  answer.reset();
  t_.tap(keyed("pick-run-camera"));
  t_.pumpAndSettle();
  // Had the empty result been handled as a scan, another message would have replaced this one.
  EXPECT_TRUE(t_.exists(find::text("Nothing matched \"zz-camera\". Try the purchase barcode.")));
  // Two equal entries: the camera was opened on both taps, with the same title and hint.
  EXPECT_EQ(asked, std::vector<std::string>(
                       2, "Scan part or drop-off / Bin QR, purchase barcode, or location label"));
}

TEST_F(MaterialPickRunScreenTest, ASecondScanWaitsForTheFirstAndRunsAfterIt) {
  const auto bracket = partNumbered("BR-1");
  const auto run = runOf({line(bracket, "BR-1", 2, warehouse_, bay2_)});
  const auto ids = linesOf(run);
  open(run);
  scan(MaterialLabelCode::partPayload(bracket));
  // Sent before the first scan's dialog has been answered, so it has to wait.
  scan("zz-second");
  until(keyed("pick-confirm"));
  // Settling gives a scan that wrongly jumped the queue time to show its message before its
  // absence is checked.
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::textContaining("zz-second")));
  t_.tap(keyed("pick-confirm"));
  until(find::text("Nothing matched \"zz-second\". Try the purchase barcode."));
  // The second scan's message appears only after the first is finished, so the pick must already
  // be stored here.
  EXPECT_EQ(picked(ids[0]), "2/0");
}

TEST_F(MaterialPickRunScreenTest, ADropOffPrintsLabelsForTheLinesThatLandedOnly) {
  const auto bracket = partNumbered("BR-1");
  const auto bolt = partNumbered("BOLT-9");
  stock(bracket, "Warehouse", 5);  // the bolt has no stock to move, so its drop is refused
  const auto run = runOf(
      {line(bracket, "BR-1", 2, warehouse_, bay3_), line(bolt, "BOLT-9", 1, warehouse_, bay3_)});
  const auto ids = linesOf(run);
  ASSERT_EQ(wait(MaterialHandlerService::instance().confirmPick(ids[0], std::nullopt, 2)),
            std::nullopt);
  // Picking the bolt works without stock, because stock is moved at the drop. That is how a line
  // can be in hand and still be refused at Bay 3.
  ASSERT_EQ(wait(MaterialHandlerService::instance().confirmPick(ids[1], std::nullopt, 1)),
            std::nullopt);
  open(run);
  scan(MaterialLabelCode::locationPayload(bay3_));
  until(keyed("drop-confirm"));
  t_.tap(keyed("drop-confirm"));
  t_.pumpUntil([&] { return !printer_.jobs.empty(); }, "the drop-off labels");
  // Wait for the handling to end before counting, so a second print job would be caught too.
  idle();
  ASSERT_EQ(printer_.jobs.size(), 1u);
  EXPECT_EQ(printer_.jobs[0].name, "Document");
  const std::string sheet = sheetText(0);
  // missingAny lists the texts it did not find, so an empty result means all of them are on the
  // sheet.
  EXPECT_EQ(pdf::testing::missingAny(sheet, {"BALTRUNE LOCATION / DROP-OFF LABELS", "Bay 3",
                                             "Qty landed: 2", "BR-1"}),
            "");
  EXPECT_EQ(sheet.find("BOLT-9"), std::string::npos);
  // The refused line stays in hand, which is what lets the next scan of Bay 3 offer it again.
  EXPECT_EQ(picked(ids[1]), "1/0");

  // Every line refused: no label, no dialog.
  scan(MaterialLabelCode::locationPayload(bay3_));
  until(keyed("drop-confirm"));
  t_.tap(keyed("drop-confirm"));
  idle();
  EXPECT_EQ(printer_.jobs.size(), 1u);
}

// Four lines but two parts: BR-1 appears three times, with different destinations and once without
// a source, and must still give one tab.
TEST_F(MaterialPickRunScreenTest, BinTabsOfTheRunOncePerPartWithTheChosenOptions) {
  const auto bracket = partNumbered("BR-1");
  const auto bolt = partNumbered("BOLT-9");
  const auto run = runOf({line(bracket, "BR-1", 1, warehouse_, bay2_),
                          line(bolt, "BOLT-9", 1, warehouse_, bay2_),
                          line(bracket, "BR-1", 1, warehouse_, bay3_),
                          line(bracket, "BR-1", 1, std::nullopt, bay3_)});
  open(run);
  t_.tap(keyed("pick-run-print"));
  until(keyed("labels-ask-cancel"));
  EXPECT_TRUE(t_.exists(find::text("What to print on each label")));
  t_.tap(keyed("labels-ask-cancel"));
  t_.pumpAndSettle();
  EXPECT_TRUE(printer_.jobs.empty());

  t_.tap(keyed("pick-run-print"));
  until(keyed("labels-ask-print"));
  // These taps switch both options off, which the sheet confirms with its "Part number and
  // description only." text.
  t_.tap(keyed("labels-ask-qr"));
  t_.tap(keyed("labels-ask-mfg"));
  t_.tap(keyed("labels-ask-print"));
  t_.pumpUntil([&] { return !printer_.jobs.empty(); }, "the bin tabs");
  const std::string sheet = sheetText(0);
  EXPECT_EQ(pdf::testing::missingAny(sheet, {"Part number and description only.", "BOLT-9"}), "");
  // The whole sheet is printed on failure, to show which label was repeated.
  EXPECT_EQ(pdf::testing::count(sheet, "BR-1"), 1) << sheet;

  // A print that fails says why.
  printer_.failure = "the chosen printer does not take PDF documents";
  t_.tap(keyed("pick-run-print"));
  until(keyed("labels-ask-print"));
  t_.tap(keyed("labels-ask-print"));
  until(find::textContaining("does not take PDF documents"));
}

// Pictures for a developer to look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder):
// a run with a line in each group.
TEST_F(MaterialPickRunScreenTest, Pictures) {
  const auto bracket = partNumbered("BR-1");
  const auto bolt = partNumbered("BOLT-9");
  const auto valve = partNumbered("VB-075");
  // Only the valve gets stock, since it is the one line that is dropped here. The bracket stays to
  // pick and the bolt stays in hand, which fills all three groups.
  stock(valve, "Warehouse", 5);
  const auto run = runOf({line(bracket, "BR-1", 3, warehouse_, bay2_),
                          line(bolt, "BOLT-9", 2.5, warehouse_, bay3_),
                          line(valve, "VB-075", 1, warehouse_, bay2_)});
  const auto ids = linesOf(run);
  auto& handler = MaterialHandlerService::instance();
  ASSERT_EQ(wait(handler.confirmPick(ids[1], std::nullopt, 2.5)), std::nullopt);
  ASSERT_EQ(wait(handler.confirmPick(ids[2], std::nullopt, 1)), std::nullopt);
  ASSERT_EQ(wait(handler.confirmDrop(ids[2], "scan", bay2_, 1)), std::nullopt);
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  t_.setWindowSize({900, 1400});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // Builds the app itself instead of calling open(), because the themes have to be passed in;
    // the wait for loading is therefore repeated below.
    t_.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home = std::make_shared<MaterialPickRunScreen>(run),
    }));
    t_.pumpUntil([&] { return !t_.exists(keyed("pick-run-loading")); }, "the run");
    const std::string name = b == Brightness::dark ? "dark" : "light";
    // Checks that the picture could be written, not what it looks like. The files are
    // pick-run-light.png and pick-run-dark.png.
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(folder + "/pick-run-" + name +
                                                                 ".png"));
  }
}

}  // namespace
}  // namespace app
