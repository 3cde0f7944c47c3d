// The parts counter headless against the local backend: its first location, the search and its
// delay, the quantity steps, receipts by search, scan and label with their session lines, failed
// receipts, unknown codes and labels, the two layouts, and pictures in light and dark.
#include "app/inventory/parts_counter_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/stock_screens_fixture.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace counter_test {

using namespace ui;
using namespace std::chrono_literals;
using testing::keyed;

// Runs the screen against the fixture's backend with the camera replaced: a tap on the camera
// button hands back whatever capture_ holds. The helpers do the waiting, so a test reads as the
// steps of a user.
class PartsCounterTest : public testing::StockScreenTest {
 protected:
  void SetUp() override {
    StockScreenTest::SetUp();
    // A skip or fatal failure inside the base SetUp ends only that function, so it has to be asked
    // about here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // The lambda looks at capture_ when the camera opens, not now, so a test sets capture_ just
    // before it taps the button.
    BarcodeScannerScreen::partLabelStandInForTesting() = [this] { return capture_; };
  }
  void TearDown() override {
    // The hook outlives the fixture and its lambda holds this, so it is emptied before the object
    // goes; a later test could otherwise reach into a destroyed one.
    BarcodeScannerScreen::partLabelStandInForTesting() = nullptr;
    StockScreenTest::TearDown();
  }

  void open(Brightness brightness = Brightness::light) {
    show("/parts-counter",
         {{"PartsCounter", "/parts-counter",
           [](BuildContext&, const RouterState&) { return make<PartsCounterScreen>(); }}},
         brightness);
    // The loading circle goes away after a failed first load as well, so open() also serves the
    // test of that failure.
    t_.pumpUntil([&] { return !t_.exists(keyed("counter-loading")); }, "the first load");
  }

  // Types into the search field, lets the delay run out and waits for the results.
  void search(const std::string& text) {
    t_.enterText(keyed("counter-search"), text);
    // 200 ms is just past the screen's 180 ms search delay. The results card exists only when
    // something matched, so this helper suits texts that find a part; with any other the wait
    // below is never satisfied.
    t_.pump(200ms);
    t_.pumpUntil([&] { return t_.exists(keyed("counter-results")); }, "the results");
  }
  void quantity(const std::string& text) {
    t_.enterText(keyed("counter-qty"), text);
    t_.pump();
  }
  std::string fieldText(const std::string& key) {
    return t_.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .text;
  }
  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  std::vector<std::string> resultTitles() {
    std::vector<std::string> titles;
    // Collects the texts of the whole card in one flat list, three to a result: number,
    // description and quantity label. One brass elbow gives BR-1, Brass elbow, Receive 1.
    for (const auto* e :
         t_.findAll(find::descendant(keyed("counter-results"), find::byKind("Text"))))
      titles.push_back(static_cast<const RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return titles;
  }
  std::string sessionCount() { return t_.props<RawTextProps>(keyed("counter-session-count")).text; }
  void scan(const std::string& code) {
    t_.enterText(keyed("counter-scan"), code);
    t_.sendKey(LogicalKey::enter);
  }
  void idle() {
    t_.pumpUntil([&] { return !t_.exists(keyed("counter-busy")); }, "the receipt");
  }
  bool scannerFocused() {
    return t_
        .props<EditableTextProps>(
            find::descendant(keyed("counter-scan"), find::byKind("EditableText")))
        .focused;
  }
  // The usage events once there are that many; they are written after the message shows.
  std::vector<base::Json> tracked(std::size_t count) {
    std::vector<base::Json> found;
    // The predicate stores what it read, so found holds the events of the last look. It stops at
    // count or more, which is why the tests check the exact size afterwards.
    t_.pumpUntil([&] { return (found = events("parts_counter_scan")).size() >= count; },
                 "the usage events");
    return found;
  }
  std::string receivedAt(std::int64_t part) {
    // Joins one name=quantity pair per location, so stock that landed in a second place would show
    // in the text and fail the comparison.
    return one(
        "select string_agg(location_name || '=' || quantity, ' ') as v from "
        "public.part_locations where part_id = $1::bigint",
        {s(part)});
  }

  // What the next camera tap returns. Empty stands for a camera closed without a picture, on which
  // the screen does nothing.
  std::optional<PartLabelCapture> capture_;
};

TEST_F(PartsCounterTest, StartsOnWarehouseWithAnEmptySession) {
  open();
  // The first of the locations by name descending; the receipts below land there.
  const auto dropdown = [&] {
    return t_.props<DropdownProps>(
        find::descendant(keyed("counter-location"), find::byKind("Dropdown")));
  };
  // The dropdown reports the position of the chosen item as text, while the screen keeps the
  // location's id: 0 is the first item, and picking Service Truck below gives 1.
  EXPECT_EQ(dropdown().value, "0");
  ASSERT_EQ(dropdown().items.size(), 2u);
  t_.tap(keyed("counter-location"));
  t_.pumpAndSettle();
  t_.tap(find::text("Service Truck").last());
  t_.pumpAndSettle();
  EXPECT_EQ(dropdown().value, "1");
  EXPECT_TRUE(t_.exists(find::text("Waiting for scans…")));
  EXPECT_EQ(sessionCount(), "0");
  EXPECT_EQ(fieldText("counter-qty"), "1");
  EXPECT_TRUE(t_.exists(find::text("Parts counter")));
}

TEST_F(PartsCounterTest, SearchWaitsForTwoCharactersAndShowsOnlyTheLastTextsResults) {
  partWith("BR-1", "Brass elbow", "");
  partWith("BOLT-9", "Hex bolt", "");
  partWith("OLD-1", "Brass old", "");
  // Its description matches "brass", so its absence from the results shows that inactive parts are
  // left out. This has to run before the first search, which reads the catalog once and keeps it.
  sql("update public.parts set is_active = false where part_number = 'OLD-1'");
  open();
  search("brass");
  EXPECT_EQ(resultTitles(), (std::vector<std::string>{"BR-1", "Brass elbow", "Receive 1"}));
  // One character, or blanks, clears at once.
  t_.enterText(keyed("counter-search"), "b");
  t_.pump();
  EXPECT_FALSE(t_.exists(keyed("counter-results")));
  search("brass");
  t_.enterText(keyed("counter-search"), "  ");
  t_.pump();
  EXPECT_FALSE(t_.exists(keyed("counter-results")));
  // Each keystroke restarts the wait; only the last text is searched.
  t_.enterText(keyed("counter-search"), "br");
  t_.pump(100ms);
  t_.enterText(keyed("counter-search"), "hex");
  t_.pump(100ms);
  // By now 200 ms have passed since "br", enough for its 180 ms, but only 100 ms since "hex". A
  // card here would mean that the first timer was not cancelled. The next 100 ms bring "hex" to
  // 200.
  EXPECT_FALSE(t_.exists(keyed("counter-results")));
  t_.pump(100ms);
  t_.pumpUntil([&] { return t_.exists(keyed("counter-results")); }, "the results");
  EXPECT_EQ(resultTitles(), (std::vector<std::string>{"BOLT-9", "Hex bolt", "Receive 1"}));
}

TEST_F(PartsCounterTest, TheQuantityStepsByOneAndOnlyAboveZeroReceives) {
  const auto elbow = partWith("BR-1", "Brass elbow", "");
  open();
  search("BR-1");
  quantity("2.5");
  EXPECT_TRUE(t_.exists(find::text("Receive 2.5")));
  // Each row starts from the text the row before left. At 1.5 the minus button is still on because
  // 1.5 is above 1, yet the tap changes nothing, since a step may not end below 1.
  const struct {
    const char* button;
    const char* after;
  } steps[] = {{"counter-less", "1.5"},
               {"counter-less", "1.5"},  // 0.5 would be below 1
               {"counter-more", "2.5"},
               {"counter-less", "1.5"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.button);
    t_.tap(keyed(step.button));
    t_.pump();
    EXPECT_EQ(fieldText("counter-qty"), step.after);
  }
  quantity("1");
  EXPECT_FALSE(enabled("counter-less"));
  // Three ways to have no quantity: 0 and -1 are numbers but not above zero, and abc is no number.
  // The field keeps the text as typed.
  for (const char* typed : {"0", "-1", "abc"}) {
    SCOPED_TRACE(typed);
    quantity(typed);
    EXPECT_EQ(t_.props<EditableTextProps>(
                    find::descendant(keyed("counter-qty"), find::byKind("EditableText")))
                  .decoration.errorText,
              "Enter how many to receive.");
    EXPECT_EQ(fieldText("counter-qty"), typed);
    EXPECT_TRUE(t_.exists(find::text("Set qty")));
    EXPECT_FALSE(enabled("counter-less"));
    // The row can still be tapped without a quantity; the refusal comes from the receiving step
    // itself, before the backend is asked, so no move is written.
    t_.tap(keyed("counter-result-" + s(elbow)));
    snackIs("Enter how many to receive.");
  }
  EXPECT_EQ(moves(), 0);
  t_.tap(keyed("counter-more"));
  t_.pump();
  EXPECT_EQ(fieldText("counter-qty"), "2");  // from none, as from 1
}

TEST_F(PartsCounterTest, AReceiptOf24AddsASessionLineAndResetsTheControls) {
  const auto elbow = partWith("BR-1", "Brass elbow", "0036000291452");
  open();
  search("brass");
  quantity("24");
  EXPECT_TRUE(t_.exists(find::text("Receive 24")));
  t_.tap(keyed("counter-result-" + s(elbow)));
  snackIs("Received 24 · BR-1");
  idle();
  EXPECT_EQ(sessionCount(), "24");
  EXPECT_EQ(fieldText("counter-qty"), "1");
  EXPECT_EQ(fieldText("counter-search"), "");
  EXPECT_FALSE(t_.exists(keyed("counter-results")));
  // The part was found by its description, yet the line shows its barcode: a search receipt
  // prefers the barcode to the part number as its code.
  EXPECT_TRUE(t_.exists(find::text("Search · 0036000291452 · × 24")));
  EXPECT_EQ(receivedAt(elbow), "Warehouse=24");
  // A scan receives with the quantity set; the newest line is on top.
  quantity("2");
  scan("0036000291452");
  snackIs("Received 2 · BR-1");
  idle();
  EXPECT_EQ(sessionCount(), "26");
  // The separator with the times sign occurs in the session lines and not in the snack bar's text.
  // Matches come in list order, so the first one is the newest receipt.
  const auto subtitles = t_.findAll(find::textContaining(" · × "));
  ASSERT_EQ(subtitles.size(), 2u);
  EXPECT_EQ(static_cast<const RenderElement*>(subtitles[0])->propsAs<RawTextProps>()->text,
            "Scan · 0036000291452 · × 2");
  EXPECT_EQ(receivedAt(elbow), "Warehouse=26");
  EXPECT_EQ(one("select notes as v from public.inventory_moves where part_id = $1::bigint "
                "limit 1",
                {s(elbow)}),
            "Parts counter");
  // The local variable hides the helper of the same name, hence this->.
  const auto tracked = this->tracked(2);
  ASSERT_EQ(tracked.size(), 2u);
  EXPECT_EQ(tracked[1].value("result", ""), "received");
  EXPECT_EQ(tracked[1].value("how", ""), "Scan");
  EXPECT_EQ(tracked[1].value("quantity", 0.0), 2.0);
  // "Clear session" empties the pane and the count.
  t_.tap(keyed("counter-clear"));
  t_.pump();
  EXPECT_TRUE(t_.exists(find::text("Waiting for scans…")));
  EXPECT_EQ(sessionCount(), "0");
}

TEST_F(PartsCounterTest, AFailedReceiptKeepsTheQuantityAndTheSearch) {
  // The fourth argument makes the part tracked by lot, so a receipt that names no lot is refused
  // with the text below.
  const auto sealant = partWith("LOT-1", "Sealant", "", "lot");
  open();
  search("sealant");
  quantity("5");
  t_.tap(keyed("counter-result-" + s(sealant)));
  snackIs("Lot number is required for this part.");
  idle();
  EXPECT_EQ(fieldText("counter-qty"), "5");
  EXPECT_EQ(fieldText("counter-search"), "sealant");
  EXPECT_TRUE(t_.exists(keyed("counter-result-" + s(sealant))));
  EXPECT_TRUE(t_.exists(find::text("Waiting for scans…")));
  EXPECT_EQ(sessionCount(), "0");
  const auto tracked = this->tracked(1);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].value("result", ""), "error");
  EXPECT_EQ(tracked[0].value("how", ""), "Search");
  EXPECT_EQ(tracked[0].value("code", "-"), "LOT-1");
}

TEST_F(PartsCounterTest, AnUnknownCodeIsSkippedOrCreatedAndThenReceived) {
  open();
  scan("NEW-777");
  t_.pumpUntil([&] { return t_.exists(keyed("counter-skip")); }, "the unknown code");
  EXPECT_TRUE(t_.exists(
      find::text("No part found for NEW-777. Create a new catalog part with this barcode?")));
  t_.tap(keyed("counter-skip"));
  t_.pumpAndSettle();
  EXPECT_TRUE(scannerFocused());
  EXPECT_EQ(moves(), 0);

  // The 3 has to last through the lookup, the question and the editor, since it is read only when
  // the receipt begins.
  quantity("3");
  scan("NEW-777");
  t_.pumpUntil([&] { return t_.exists(keyed("counter-create")); }, "the unknown code");
  t_.tap(keyed("counter-create"));
  t_.pumpUntil([&] { return t_.exists(keyed("create-part-save")); }, "the part editor");
  t_.tap(keyed("create-part-save"));
  snackIs("Received 3 · MADE-AT-DESK");
  idle();
  // The editor gets the scanned code and nothing else. After it saves, the code is looked up a
  // second time, and that lookup finds the new part.
  EXPECT_EQ(handedOver_, std::vector<std::string>{R"({"barcode":"NEW-777"})"});
  EXPECT_TRUE(t_.exists(find::text("Scan · NEW-777 · × 3")));
  // An editor closed without saving leaves the code unknown: it is asked about again.
  saveOnCreate_ = false;
  scan("NEW-888");
  t_.pumpUntil([&] { return t_.exists(keyed("counter-create")); }, "the unknown code");
  t_.tap(keyed("counter-create"));
  t_.pumpUntil([&] { return t_.exists(keyed("create-part-save")); }, "the part editor");
  t_.tap(keyed("create-part-save"));
  t_.pumpUntil([&] { return t_.exists(keyed("counter-skip")); }, "the question again");
  t_.tap(keyed("counter-skip"));
  t_.pumpAndSettle();
  EXPECT_TRUE(scannerFocused());
}

TEST_F(PartsCounterTest, LabelPhotosFindTheirPartOrLeadToTheSearch) {
  // Three parts the label's number names exactly: by part number, maker's number and barcode.
  const auto first = partWith("DUP-1", "Copper tee", "");
  const auto second = partWith("CT-2", "Copper tee long", "");
  // "DUP 1" here and "DUP1" below differ from the label's "DUP-1" only in the separator, and both
  // still count as the same number.
  sql("update public.parts set mfg_part_number = 'DUP 1' where id = $1::bigint", {s(second)});
  const auto third = partWith("", "", "DUP1");
  const auto elbow = partWith("BR-1", "Brass elbow", "");
  open();
  // The first reading has a part number and is refused all the same, because the check for a
  // location label comes first.
  const struct {
    PartLabelReading reading;
    const char* message;
  } refused[] = {
      {{.partNumber = "BAY-2", .isDropOffLabel = true},
       "That is a location label, not a part. Scan the part."},
      {{}, "No part number or description on that label. Search for it instead."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.message);
    capture_ = PartLabelCapture{.reading = r.reading};
    t_.tap(keyed("counter-camera"));
    snackIs(r.message);
  }
  // A sure match is received with the label's part number as its code.
  capture_ = PartLabelCapture{
      .reading = PartLabelReading{.partNumber = "BR-1", .description = "Brass elbow"}};
  t_.tap(keyed("counter-camera"));
  snackIs("Received 1 · BR-1");
  idle();
  EXPECT_TRUE(t_.exists(find::text("Label · BR-1 · × 1")));
  EXPECT_EQ(receivedAt(elbow), "Warehouse=1");

  // Two parts of that number: a choice, then "None of these", then back to the search.
  capture_ = PartLabelCapture{.reading = PartLabelReading{.partNumber = "DUP-1"}};
  t_.tap(keyed("counter-camera"));
  t_.pumpUntil([&] { return t_.exists(find::text("Which part?")); }, "the choice");
  EXPECT_TRUE(t_.exists(find::text("The label reads \"DUP-1\".")));
  EXPECT_TRUE(t_.exists(find::text("DUP-1 · Copper tee")));
  EXPECT_TRUE(t_.exists(find::text("CT-2 · Copper tee long")));
  EXPECT_TRUE(t_.exists(find::text("Part " + s(third))));
  t_.tap(keyed("counter-pick-none"));
  t_.pumpUntil([&] { return t_.exists(find::text("No matching part")); }, "the offer");
  EXPECT_TRUE(
      t_.exists(find::text("Nothing in the catalog matches \"DUP-1\". Create it from the label?")));
  t_.tap(keyed("counter-search-instead"));
  t_.pump(200ms);
  t_.pumpAndSettle();
  EXPECT_EQ(fieldText("counter-search"), "DUP-1");
  EXPECT_TRUE(t_.exists(keyed("counter-result-" + s(first))));

  // Choosing one of them receives it.
  capture_ = PartLabelCapture{.reading = PartLabelReading{.partNumber = "DUP-1"}};
  t_.tap(keyed("counter-camera"));
  t_.pumpUntil([&] { return t_.exists(keyed("counter-pick-" + s(first))); }, "the choice");
  t_.tap(keyed("counter-pick-" + s(first)));
  snackIs("Received 1 · DUP-1");
  idle();
  EXPECT_EQ(receivedAt(first), "Warehouse=1");

  // Nothing like it: "Create part" hands the label over, and the search then finds the new part.
  capture_ = PartLabelCapture{.reading = PartLabelReading{.partNumber = "ZX-40",
                                                          .description = "Zinc anode",
                                                          .barcode = "4006381333931"}};
  t_.tap(keyed("counter-camera"));
  t_.pumpUntil([&] { return t_.exists(keyed("counter-create")); }, "the offer");
  t_.tap(keyed("counter-create"));
  t_.pumpUntil([&] { return t_.exists(keyed("create-part-save")); }, "the part editor");
  t_.tap(keyed("create-part-save"));
  t_.pumpUntil([&] { return fieldText("counter-search") == "ZX-40"; }, "the search");
  t_.pump(200ms);
  t_.pumpUntil([&] { return t_.exists(keyed("counter-results")); }, "the new part");
  // One entry although the create question came up twice: answering it with the search hands
  // nothing to the editor.
  EXPECT_EQ(handedOver_,
            std::vector<std::string>{
                R"({"barcode":"4006381333931","description":"Zinc anode","partNumber":"ZX-40"})"});
  // The catalog was already in memory from the earlier searches, so finding the new part shows
  // that it was read again after the editor closed.
  EXPECT_TRUE(t_.exists(find::text("ZX-40")));
}

TEST_F(PartsCounterTest, AFailedFirstLoadSaysWhyAndNothingIsReceivedWithoutALocation) {
  const auto elbow = partWith("BR-1", "Brass elbow", "");
  failReads("storage_locations");
  open();
  EXPECT_NE(t_.snackBarText(), "");
  EXPECT_EQ(
      t_.props<DropdownProps>(find::descendant(keyed("counter-location"), find::byKind("Dropdown")))
          .items.size(),
      0u);
  // Parts are read from another table, so the search still works and the missing location is what
  // stops the receipt.
  search("brass");
  t_.tap(keyed("counter-result-" + s(elbow)));
  snackIs("Select a receive location first.");
  EXPECT_EQ(moves(), 0);
  EXPECT_FALSE(t_.exists(keyed("counter-busy")));
}

TEST_F(PartsCounterTest, TwoPanesFrom720WideAndOneColumnBelow) {
  // 719 and 720 lie on either side of the limit, which itself belongs to the two panes; 1100 is
  // well inside.
  for (const double width : {719.0, 720.0, 1100.0}) {
    SCOPED_TRACE(width);
    t_.setWindowSize({width, 1400});
    open();
    EXPECT_EQ(t_.exists(keyed("counter-divider")), width >= 720);
    EXPECT_TRUE(t_.exists(find::text("Recent scans")));
    EXPECT_TRUE(t_.exists(find::text("Waiting for scans…")));
  }
}

TEST_F(PartsCounterTest, PicturesInLightAndDark) {
  partWith("BR-1", "Brass elbow 1/2 in", "0036000291452");
  partWith("BR-2", "Brass elbow 3/4 in", "");
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const double width : {1100.0, 560.0}) {
      const std::string name = std::string(b == Brightness::dark ? "dark" : "light") + "-" +
                               std::to_string(static_cast<int>(width));
      SCOPED_TRACE(name);
      t_.setWindowSize({width, width < 720 ? 1300.0 : 900.0});
      open(b);
      quantity("6");
      // The receipt comes before the search because a successful receipt empties the search field
      // and its results; the other way round the picture would lack them.
      scan("0036000291452");
      snackIs("Received 6 · BR-1");
      idle();
      search("brass");
      picture("parts-counter-" + name);
    }
  }
}

}  // namespace counter_test
}  // namespace app
