// The estimate editor's deposit box, quick picks, photos taken before the first save, host-vehicle
// card and take-off import, headless on the app's router with the editor's services faked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/estimates/create_estimate_test_support.h"
#include "app/widgets/job_photo_section.h"
#include "engine/testing/sample_images.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

// Runs the estimate editor on the app's router with its services replaced by fakes. A test fills
// h.fakes with stored rows, picks, BOMs or take-off rows, opens the editor at a location, works it
// through keyed widgets, and reads the result from the drawn fields or from what the fakes
// recorded. What the editor loads on opening must be in the fakes before open is called. Estimate
// lines are compared as the text in their fields, so the expectations cover formatting as well as
// values.
struct ShownLine {
  std::string description, qty, price;
  bool operator==(const ShownLine&) const = default;
};
// Lets a failed comparison print the lines in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownLine& l) {
  return out << "{" << l.description << ", " << l.qty << ", " << l.price << "}";
}

std::vector<ShownLine> shownLines(EditorHarness& h) {
  std::vector<ShownLine> out;
  for (int i = 0; h.t.exists(byKey(ValueKey("estimate-line-" + std::to_string(i)))); ++i)
    out.push_back({h.field(EditorHarness::lineField(i, "line-description")),
                   h.field(EditorHarness::lineField(i, "line-qty")),
                   h.field(EditorHarness::lineField(i, "line-price"))});
  return out;
}

std::string textAt(EditorHarness& h, const std::string& key) {
  return h.t.props<RawTextProps>(byKey(ValueKey(key))).text;
}

// Makes a BOM with a complete host-vehicle block; the tests vary whether the block is included and
// how prep is charged. The amount stays empty for a mode such as "tbd" that has no figure yet.
AssemblyBom bom(std::int64_t id, std::string name, bool included, const char* mode,
                std::optional<double> amount = std::nullopt) {
  AssemblyBom b;
  b.id = id;
  b.name = std::move(name);
  b.includeHostVehicle = included;
  b.hostPrepChargeMode = mode;
  b.hostPrepChargeAmount = amount;
  b.hostVehicleKind = "chassis";
  b.hostVehicleSpec = "Class 8, 200 in wheelbase";
  return b;
}

PartsRow catalogPart(std::int64_t id, const char* description, double cost) {
  return PartsRow(base::Json{{"id", id}, {"description", description}, {"cost", cost}});
}

// ---- deposit

TEST(EstimateDepositBoxTest, SplitsTheTotal) {
  // One new estimate is taken through each deposit type in turn. Its single line has quantity 1,
  // so the price typed in is also the total.
  EditorHarness h;
  h.open("/create-estimate?clientId=3");
  // With no deposit chosen there is nothing to split, and the sentence is left out.
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("deposit-split"))));
  h.type(EditorHarness::lineField(0, "line-price"), "1000");

  h.tapKey("deposit-type-percent");
  // The percent starts at 25, and 25% of $1,000.00 is $250.00.
  EXPECT_EQ(textAt(h, "deposit-split"), "$250.00 due up front, $750.00 on completion.");
  EXPECT_EQ(textAt(h, "deposit-percent-label"), "25%");

  // A fixed amount above the total is shown as the total; what was typed is stored.
  h.tapKey("deposit-type-amount");
  EXPECT_EQ(h.field("deposit-amount"), "");
  h.type("deposit-amount", " 1500 ");
  EXPECT_EQ(textAt(h, "deposit-split"), "$1,000.00 due up front, $0.00 on completion.");
  h.type("deposit-amount", "lots");
  // Text that is not a number counts as zero for the sentence, leaving the whole total for
  // completion.
  EXPECT_EQ(textAt(h, "deposit-split"), "$0.00 due up front, $1,000.00 on completion.");
  h.type("deposit-amount", "1500");

  // A total below zero leaves nothing due up front.
  h.type(EditorHarness::lineField(0, "line-price"), "-20");
  // The deposit is held between zero and the total; at -20 it becomes zero and the rest is the
  // full -$20.00.
  EXPECT_EQ(textAt(h, "deposit-split"), "$0.00 due up front, -$20.00 on completion.");

  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves[0].depositType, "amount");
  // The cap belongs to the sentence alone: 1500 is stored even though the total is far below it.
  EXPECT_EQ(h.fakes.saves[0].depositAmount, 1500);
}

TEST(EstimateDepositBoxTest, ALoadedPercentShowsAsItIsAndMovesInStepsOfFive) {
  EditorHarness h;
  // The three deposit fields are stored side by side, so the percent and the fixed amount both
  // have to survive while one of them is in use.
  h.fakes.stored = {{"deposit_type", "percent"}, {"deposit_percent", 33}, {"deposit_amount", 120}};
  h.open("/create-estimate?estimateId=9");
  const auto slider = byKey(ValueKey("deposit-percent"));
  // 33 is not a multiple of five; loading must not round it, or merely opening an estimate would
  // change its deposit.
  EXPECT_EQ(h.t.props<SliderProps>(slider).value, 33);
  EXPECT_EQ(h.t.props<SliderProps>(slider).label, "33%");
  // Nineteen divisions of five cover a span of 95.
  EXPECT_EQ(h.t.props<SliderProps>(slider).divisions, 19);
  // The total is 190, so 33% is 62.70 and 127.30 is left, as the next check expects.
  EXPECT_EQ(textAt(h, "deposit-percent-label"), "33%");
  // 2 hours at 95.
  EXPECT_EQ(textAt(h, "deposit-split"), "$62.70 due up front, $127.30 on completion.");

  // Calls the slider's handler directly with a value between steps: 37 is two away from 35 and
  // three from 40, so it becomes 35.
  h.t.props<SliderProps>(slider).onChanged(37);
  h.settle();
  EXPECT_EQ(textAt(h, "deposit-percent-label"), "35%");

  // Away and back: the percent chosen stays.
  h.tapKey("deposit-type-none");
  EXPECT_FALSE(h.t.exists(slider));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("deposit-split"))));
  h.tapKey("deposit-type-percent");
  EXPECT_EQ(textAt(h, "deposit-percent-label"), "35%");
  // The stored fixed amount fills the field when it shows.
  h.tapKey("deposit-type-amount");
  // The stored 120 is written out as money with two decimals.
  EXPECT_EQ(h.field("deposit-amount"), "120.00");

  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  // Both figures are saved although the type is now the fixed amount, so switching back later
  // finds the percent again.
  EXPECT_EQ(h.fakes.saves[0].depositPercent, 35);
  EXPECT_EQ(h.fakes.saves[0].depositAmount, 120);
}

// ---- quick picks

TEST(EstimateQuickPickTest, APickLaysOutItsStepsBeforeThePartLines) {
  EditorHarness h;
  h.fakes.picks = {"AC Tune-up", "Furnace check"};
  h.fakes.steps["AC Tune-up"] = {"Inspect", "Clean coils", "Check charge", "Test run"};
  // A part line beside the labor already on the estimate, to show that a pick replaces the labor
  // and keeps the parts.
  h.fakes.items.push_back(EstimateItemsRow(base::Json{{"id", 2},
                                                      {"estimate_id", 9},
                                                      {"description", "Filter"},
                                                      {"quantity", 1},
                                                      {"unit_price", 12},
                                                      {"sort_order", 1}}));
  // The description is blanked because a pick fills it when it is empty and leaves it alone when
  // it has text.
  h.fakes.stored = {{"description", ""}};
  h.open("/create-estimate?estimateId=9");
  ASSERT_TRUE(h.shows("Quick pick"));

  h.tapKey("quick-pick-0");
  // The loaded labor at 95 is gone. Each of the four steps becomes a line of 0.3 hours at 85.00,
  // and the part follows them.
  EXPECT_EQ(shownLines(h), (std::vector<ShownLine>{{"Inspect", "0.3", "85.00"},
                                                   {"Clean coils", "0.3", "85.00"},
                                                   {"Check charge", "0.3", "85.00"},
                                                   {"Test run", "0.3", "85.00"},
                                                   {"Filter", "1", "12.00"}}));
  EXPECT_EQ(h.field("estimate-title"), "AC Tune-up");
  EXPECT_EQ(h.field("estimate-description"), "AC Tune-up");

  // Without steps: one hour named after the pick; the description typed meanwhile stays.
  h.type("estimate-description", "Yearly service");
  h.tapKey("quick-pick-1");
  // The second pick takes the place of the first one's four lines instead of adding to them; the
  // part line is still last.
  EXPECT_EQ(shownLines(h),
            (std::vector<ShownLine>{{"Furnace check", "1", "85.00"}, {"Filter", "1", "12.00"}}));
  EXPECT_EQ(h.field("estimate-description"), "Yearly service");
}

TEST(EstimateQuickPickTest, TheTitleHighlightsItsPickAndEditReloadsThem) {
  EditorHarness h;
  h.fakes.picks = {"AC Tune-up", "Furnace check"};
  h.open("/create-estimate");
  // Reads how heavily a pick's label is drawn; a style that sets no weight counts as the normal
  // 400.
  const auto weight = [&](int i) {
    return h.t
        .props<RawTextProps>(
            descendant(byKey(ValueKey("quick-pick-" + std::to_string(i))), byKind("Text")))
        .style.fontWeight.value_or(400);
  };
  EXPECT_EQ(weight(1), 400);
  // The title is compared without regard to case or surrounding spaces, but it has to be the whole
  // name: "furnace" alone does not highlight "Furnace check".
  h.type("estimate-title", "  furnace CHECK ");
  EXPECT_EQ(weight(1), 700);
  EXPECT_EQ(weight(0), 400);
  h.type("estimate-title", "furnace");
  EXPECT_EQ(weight(1), 400);

  // This is the list the fake gives once the edit screen has been visited, so the new pick appears
  // only if the editor loads the picks again on return.
  h.fakes.picksAfterEdit = {"Duct cleaning"};
  h.tapKey("quick-pick-edit");
  EXPECT_EQ(h.fakes.tradeScreensOpened, 1);
  EXPECT_TRUE(h.shows("Duct cleaning"));
  EXPECT_FALSE(h.shows("AC Tune-up"));

  // No picks left: no strip.
  h.fakes.picksAfterEdit = {};
  h.tapKey("quick-pick-edit");
  EXPECT_FALSE(h.shows("Quick pick"));
}

// ---- photos

TEST(EstimatePhotoAreaTest, PendingPhotosAreShownCountedAndUploadedAtSave) {
  // A new estimate has no job to hold photos, so they wait in the editor until the save yields
  // one. The test follows two of them from picking to upload.
  EditorHarness h;
  const auto& png = ui::testing::onePixelPng();
  // The second photo gets one more character at its end, so that the two can be told apart by
  // their bytes as well as by name.
  const std::string picture(png.begin(), png.end());
  // Handed out one for each tap on the add button; the empty third entry plays a pick that the
  // user cancelled.
  h.fakes.photosToPick = {images::EncodedImage{picture, "front.jpg"},
                          images::EncodedImage{picture + "2", "back.png"}, std::nullopt};
  // The job that belongs to the estimate once it is saved; its row id, 77, is what the upload must
  // carry.
  h.fakes.job = EstimateJobConversion{.jobRowId = 77, .jobId = "J-0077", .jobTitle = "Quote"};
  h.open("/create-estimate?clientId=3");
  EXPECT_TRUE(h.shows("Add photos now (saved when you save the estimate), or after save."));
  EXPECT_TRUE(h.shows("Add photo"));
  EXPECT_TRUE(h.shows("Photos upload when you save the estimate."));

  h.tapKey("pending-photo-add");
  h.tapKey("pending-photo-add");
  EXPECT_TRUE(h.shows("Add another photo (2)"));
  for (int i = 0; i < 2; ++i) {
    const auto& image = h.t.props<ImageProps>(
        descendant(byKey(ValueKey("pending-photo-" + std::to_string(i))), byKind("Image")));
    EXPECT_EQ(image.width, 88);
    EXPECT_EQ(image.height, 88);
    EXPECT_EQ(image.fit, BoxFit::cover);
  }
  // A cancelled pick adds nothing.
  h.tapKey("pending-photo-add");
  EXPECT_TRUE(h.shows("Add another photo (2)"));

  h.tapKey("pending-photo-remove-0");
  EXPECT_TRUE(h.shows("Add another photo (1)"));
  // The remaining photo moves up to index 0, so index 1 must be free again.
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("pending-photo-1"))));

  h.save();
  // The removed photo must not be uploaded; name and bytes together show that the one left is the
  // second.
  ASSERT_EQ(h.fakes.uploads.size(), 1u);
  EXPECT_EQ(h.fakes.uploads[0].fileName, "back.png");
  EXPECT_EQ(h.fakes.uploads[0].fileBytes, picture + "2");
  EXPECT_EQ(h.fakes.uploads[0].mimeType, "image/jpeg");
  EXPECT_EQ(h.fakes.uploads[0].jobId, 77);
}

TEST(EstimatePhotoAreaTest, ALinkedJobShowsItsPhotoPanel) {
  EditorHarness h;
  h.fakes.job = EstimateJobConversion{.jobRowId = 77, .jobId = "J-0077", .jobTitle = "Quote"};
  // A title of nothing but spaces counts as no title, which is why the panel below is headed with
  // the client's name.
  h.fakes.stored = {{"title", "  "}};
  h.open("/create-estimate?estimateId=9");
  EXPECT_TRUE(h.shows("Stored with the linked estimate job — carried over when accepted."));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("pending-photo-add"))));
  // The panel's key holds the job's row id, 77, while jobCode is the readable code of the same
  // job.
  const auto& panel = h.t.widget<JobPhotoSection>(byKey(ValueKey("est-photos-77")));
  EXPECT_EQ(panel.props.jobCode, "J-0077");
  EXPECT_EQ(panel.props.jobId, 77);
  EXPECT_EQ(panel.props.title, "Acme Heating");
  EXPECT_EQ(panel.props.clientName, "Acme Heating");
  EXPECT_FALSE(panel.props.readOnly);
  (void)h.t.takeErrors();
}

// ---- host vehicle

TEST(EstimateHostVehicleTest, ABomsFixedPrepChargeComesAndGoesWithTheSwitch) {
  // Follows one BOM through the switch: present at opening, set to this quote only, switched off,
  // switched on again, then saved.
  EditorHarness h;
  h.fakes.boms = {bom(5, "Dump body 12 ft", true, "fixed", 750)};
  h.open("/create-estimate?clientId=3&bomId=5");
  // The BOM named in the address turns the switch on by itself and adds its fixed 750 as a line
  // after the labor.
  EXPECT_EQ(shownLines(h), (std::vector<ShownLine>{{"Labor", "1", "85.00"},
                                                   {"Chassis / tractor prep", "1", "750.00"}}));
  EXPECT_TRUE(
      *h.t.props<ToggleProps>(descendant(byKey(ValueKey("host-vehicle-switch")), byKind("Toggle")))
           .value);
  EXPECT_TRUE(h.shows("Include preferred spec, customer-supplied option, and prep"));

  // The supply choice and "This quote only" leave the lines alone.
  h.tapKey("host-vehicle-supply-customer");
  EXPECT_TRUE(*h.t.props<ToggleProps>(
                      descendant(byKey(ValueKey("host-vehicle-supply-customer")), byKind("Toggle")))
                   .value);
  h.tapKey("host-vehicle-bom");
  // The wording can be on screen more than once while the menu is open, so the last match is
  // tapped.
  h.t.tap(text("This quote only").last());
  h.settle();
  // Dropping the BOM does not drop its prep line; just the switch does that.
  EXPECT_EQ(shownLines(h).size(), 2u);
  EXPECT_FALSE(h.t.exists(text("Dump body 12 ft")));

  // Off: the line and the BOM go, a typed prep line with them. On: the first BOM again.
  h.tapKey("estimate-add-part");
  // The line just added is the last, so its index is one less than the count: three lines give
  // index 2.
  const int typed = static_cast<int>(shownLines(h).size()) - 1;
  // Worded as prep with something after it, to show that such a line goes even though the user
  // typed it.
  h.type(EditorHarness::lineField(typed, "line-description"), "Chassis / tractor prep wiring");
  h.tapKey("host-vehicle-switch");
  EXPECT_EQ(shownLines(h), (std::vector<ShownLine>{{"Labor", "1", "85.00"}}));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-vehicle-bom"))));
  // The quote had been set to stand without a BOM, yet switching on starts over from the first one
  // in the list, with its prep line.
  h.tapKey("host-vehicle-switch");
  EXPECT_EQ(shownLines(h), (std::vector<ShownLine>{{"Labor", "1", "85.00"},
                                                   {"Chassis / tractor prep", "1", "750.00"}}));

  // Stored resolved, with the BOM and the supply choice of the block.
  h.tapKey("host-vehicle-supply-customer");
  // The supply choice was tapped again after the switch had been off and on, so what is saved
  // belongs to the new block.
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  ASSERT_TRUE(h.fakes.saves[0].hostVehicle);
  EXPECT_EQ((*h.fakes.saves[0].hostVehicle)["bom_id"], 5);
  EXPECT_EQ((*h.fakes.saves[0].hostVehicle)["supply"], "customer");
  // The wording for a vehicle the customer supplies goes with the saved block, so it does not have
  // to be worked out again from the supply choice.
  EXPECT_EQ((*h.fakes.saves[0].hostVehicle)["disclaimer"], "Chassis by the customer");
}

TEST(EstimateHostVehicleTest, WhatTheSwitchTakesWithoutABom) {
  struct Case {
    const char* name;
    std::string location;
    // The BOMs the editor lists for choosing, as opposed to those in other, which are reached by
    // the id in the address.
    std::vector<AssemblyBom> boms;
    std::map<std::int64_t, AssemblyBom> other;
    HostPrepChargeMode policyMode;
    // The position before the tap; the switch must stand the other way after it.
    bool onAtOpen;
    std::vector<ShownLine> afterSwitch;  // after one tap on the switch
  } cases[] = {
      {"a BOM whose block is not included is ignored",
       "/create-estimate?bomId=6",
       {},
       {{6, bom(6, "Trailer", false, "fixed", 400)}},
       HostPrepChargeMode::none,
       false,
       {{"Labor", "1", "85.00"}}},
      {"no BOMs and a tbd policy",
       "/create-estimate",
       {},
       {},
       HostPrepChargeMode::tbd,
       false,
       {{"Labor", "1", "85.00"},
        {"Chassis / tractor prep (amount to be determined)", "1", "0.00"}}},
      {"a BOM read by its id",
       "/create-estimate?bomId=8",
       {},
       {{8, bom(8, "Crane", true, "tbd")}},
       HostPrepChargeMode::none,
       true,
       {{"Labor", "1", "85.00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A harness for each case, so that no line or switch position carries over.
    EditorHarness h;
    h.fakes.boms = c.boms;
    h.fakes.otherBoms = c.other;
    h.fakes.policy.prepChargeMode = c.policyMode;
    h.open(c.location);
    const auto on = [&] {
      return *h.t.props<ToggleProps>(
                     descendant(byKey(ValueKey("host-vehicle-switch")), byKind("Toggle")))
                  .value;
    };
    EXPECT_EQ(on(), c.onAtOpen);
    // The hint depends on the list alone: in the last case it shows although the switch is on,
    // because that BOM was read by id and the list is empty.
    EXPECT_EQ(h.shows("Turn this on from a machine build page to quote preferred specs"),
              c.boms.empty());
    h.tapKey("host-vehicle-switch");
    EXPECT_EQ(on(), !c.onAtOpen);
    // With no BOM in use the policy decides: none adds no line, and tbd adds one at 0.00 that says
    // the amount is open. The ignored BOM's fixed 400 must not turn up. In the last case the tap
    // switches off, and its tbd BOM leaves no line behind.
    EXPECT_EQ(shownLines(h), c.afterSwitch);
  }
}

// ---- take-off

struct TakeoffHarness : EditorHarness {
  // Opens the editor straight away and prepares five looked-up rows. Nothing reaches the fake
  // here; each test hands over the rows it needs, by index.
  TakeoffHarness() {
    open("/create-estimate?clientId=3");
    // Rows 0 and 4 have a catalog part and can be added. Rows 1 to 3 end in a reason instead,
    // which marks them as skipped. Row 4 has neither a price nor a cost, and must still count as
    // added.
    lines = {
        {"A-100", *Money::parse("2.5"), "Bracket", catalogPart(10, "Bracket", 30),
         *Money::parse("45"), std::nullopt},
        {"Z-9", Money::fromInt(1), "", std::nullopt, std::nullopt, "Part not in catalog"},
        {"", Money::fromInt(2), "", std::nullopt, std::nullopt, "Missing part_number"},
        {"B-1", Money(), "", std::nullopt, std::nullopt, "Quantity must be > 0"},
        {"C-3", Money::fromInt(4), "Bolt", catalogPart(11, "Bolt", 0), std::nullopt, std::nullopt}};
  }
  // Goes through the dialog once, ending with the given button, so that cancelling takes the same
  // path as importing. Empty text leaves the field untouched.
  void paste(const std::string& text, const char* button = "takeoff-import") {
    tapKey("estimate-takeoff");
    if (!text.empty()) t.enterText(byKey(ValueKey("takeoff-text")), text);
    t.tap(byKey(ValueKey(button)));
    settle();
  }
  std::vector<TakeoffImportLine> lines;
};

TEST(EstimateTakeoffTest, TheDialogListsWhatWasSkipped) {
  TakeoffHarness h;
  // The fake's answer does not depend on the pasted text; the text is checked separately for
  // arriving unchanged, its last line break included.
  h.fakes.takeoff = {h.lines[0], h.lines[1], h.lines[3]};
  h.tapKey("estimate-takeoff");
  EXPECT_TRUE(h.shows("Import materials takeoff"));
  EXPECT_TRUE(
      h.shows("Paste CSV with part_number (or sku), qty, optional unit_price and description. From "
              "Smartsheet / MS Project exports or a spreadsheet."));
  EXPECT_EQ(h.t.props<EditableTextProps>(
                   descendant(byKey(ValueKey("takeoff-text")), byKind("EditableText")))
                .decoration.hintText,
            "part_number,qty,unit_price\nA-100,2,45.00");
  h.t.enterText(byKey(ValueKey("takeoff-text")), "part_number,qty\nA-100,2.5\n");
  h.t.tap(byKey(ValueKey("takeoff-import")));
  h.settle();
  EXPECT_EQ(h.fakes.takeoffTexts, std::vector<std::string>{"part_number,qty\nA-100,2.5\n"});
  EXPECT_TRUE(h.shows("Takeoff: 1 line added, 2 skipped."));
  EXPECT_TRUE(h.shows("These rows were not added:"));
  EXPECT_EQ(textAt(h, "takeoff-skipped-0"), "Z-9 — Part not in catalog");
  // Skipped rows are numbered among themselves, so the third row of the answer is listed at index
  // 1.
  EXPECT_EQ(textAt(h, "takeoff-skipped-1"), "B-1 — Quantity must be > 0");
  h.tapKey("takeoff-summary-ok");
  EXPECT_FALSE(h.shows("These rows were not added:"));
  const auto shown = shownLines(h);
  ASSERT_EQ(shown.size(), 2u);
  // The new line follows the labor line, with the quantity 2.5 written to two decimals.
  EXPECT_EQ(shown[1], (ShownLine{"Bracket", "2.50", "45.00"}));
  // The markup is worked out from the pasted price and the catalog cost: 45 over 30 is 50%.
  EXPECT_EQ(h.field(EditorHarness::lineField(1, "line-markup")), "50");
}

TEST(EstimateTakeoffTest, OutcomesOtherThanSkippedRows) {
  struct Case {
    const char* name;
    std::string text;
    const char* button;
    std::vector<int> rows;  // of TakeoffHarness::lines
    bool fails;
    std::optional<std::string> snack;
    // How often the lookup ran: a blank paste and a cancel must stop before it, while an answer
    // without rows and a failure come after it.
    std::size_t asked;
    // Counts the labor line the editor starts with, so two added rows make three and an import
    // that adds nothing leaves one.
    std::size_t lines;
  } cases[] = {
      {"all resolve", "x", "takeoff-import", {0, 4}, false, "Takeoff: 2 lines added.", 1, 3},
      {"a blank paste", " \n ", "takeoff-import", {0}, false, std::nullopt, 0, 1},
      {"cancel", "x", "takeoff-cancel", {0}, false, std::nullopt, 0, 1},
      {"no rows", "x", "takeoff-import", {}, false, "No takeoff rows found.", 1, 1},
      {"a failed lookup",
       "x",
       "takeoff-import",
       {0},
       true,
       "Could not import the takeoff: catalog unreachable",
       1,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TakeoffHarness h;
    for (int row : c.rows) h.fakes.takeoff.push_back(h.lines[row]);
    // Carried as an exception_ptr, so the fake can throw it in the middle of the lookup; its
    // message must end up in the snack bar.
    if (c.fails)
      h.fakes.takeoffFailure = std::make_exception_ptr(std::runtime_error("catalog unreachable"));
    h.paste(c.text, c.button);
    // The dialog closes whatever the outcome, a failure included.
    EXPECT_FALSE(h.shows("Import materials takeoff"));
    EXPECT_EQ(h.fakes.takeoffTexts.size(), c.asked);
    // The snack bar is read just for the cases that name a message; the others compare empty text
    // with empty text.
    EXPECT_EQ(c.snack ? h.t.snackBarText() : std::string(), c.snack.value_or(""));
    EXPECT_EQ(shownLines(h).size(), c.lines);
  }
}

}  // namespace
}  // namespace app
