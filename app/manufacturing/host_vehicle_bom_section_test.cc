// The host-vehicle row summarises the BOM's block, and its sheet writes the eight columns back.
#include "app/manufacturing/host_vehicle_bom_section.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Stands in for the backend and records what the section does with it. The callbacks capture this,
// so a harness must stay at its address while the widgets live. The tester is declared last and
// therefore destroyed first, while the fields those callbacks use still exist.
struct Harness {
  HostVehiclePolicy policy;
  std::vector<base::Json> written;
  int changed = 0;
  bool refuse = false;
  WidgetTester t;

  void show(std::optional<AssemblyBom> bom) {
    t.setWindowSize({900, 1400});
    t.pumpWidget(App(
        {.home = Scaffold(
             {.body = HostVehicleBomSection(
                  {.bom = std::move(bom),
                   .onChanged = [this] { ++changed; },
                   .loadPolicy = [this] { return base::Future<HostVehiclePolicy>::ready(policy); },
                   .updateBom = [this](std::int64_t id, base::Json fields) -> base::Future<void> {
                     EXPECT_EQ(id, 7);
                     // The throw comes before the push_back, so a refused save leaves nothing in
                     // written and a later count sees accepted writes only. In a coroutine the
                     // exception reaches the caller through the future.
                     if (refuse) throw std::runtime_error("offline");
                     written.push_back(std::move(fields));
                     co_return;
                   }})})}));
    t.pumpAndSettle();
  }
  // Doesn't check that a sheet appeared, because one test taps a row that must not open any.
  void open() {
    t.tap(byKey(ValueKey("host-vehicle-row")));
    t.pumpAndSettle();
  }
  void save() {
    // The button can lie outside the visible part of the sheet, so it is scrolled into view before
    // the tap.
    t.ensureVisible(byKey(ValueKey("host-vehicle-save")));
    t.tap(byKey(ValueKey("host-vehicle-save")));
    t.pumpAndSettle();
  }
};

// The smallest BOM the tests need, with the other fields at their defaults. The id must stay 7,
// the value the harness expects in each update.
AssemblyBom bom() {
  AssemblyBom b;
  b.id = 7;
  b.name = "Flatbed";
  return b;
}

// With the block switched off the kind field is hidden, yet saving still writes the columns. The
// company disclaimer goes into the BOM's own column although nobody typed it.
TEST(HostVehicleBomSectionTest, ABomWithoutABlockSavedUnchangedKeepsTheCompanyDisclaimer) {
  Harness h;
  h.policy.disclaimer = "Units may arrive late.";
  h.show(bom());
  EXPECT_TRUE(h.t.exists(text("Truck / chassis / tractor (not on quotes)")));
  h.open();
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("host-vehicle-sheet"))));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-vehicle-kind"))));
  h.save();
  ASSERT_EQ(h.written.size(), 1u);
  EXPECT_EQ(h.written[0]["include_host_vehicle"], false);
  EXPECT_EQ(h.written[0]["host_prep_charge_mode"], "inherit");
  EXPECT_EQ(h.written[0]["host_vehicle_disclaimer"], "Units may arrive late.");
  EXPECT_EQ(h.changed, 1);
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-vehicle-sheet"))));
}

TEST(HostVehicleBomSectionTest, NoBomMeansNoSheet) {
  Harness h;
  h.show(std::nullopt);
  h.open();
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-vehicle-sheet"))));
}

// Brand keys follow the current position, not the row's history. After Freightliner at 0 is
// removed, Kenworth with T880 moves from 1 to 0 and Peterbilt from 2 to 1, and the saved array has
// that order.
TEST(HostVehicleBomSectionTest, TheEightColumnsWithBrandsAddedAndRemovedByRow) {
  Harness h;
  h.show(bom());
  h.open();
  h.t.tap(byKey(ValueKey("host-vehicle-included")));
  h.t.pumpAndSettle();
  // One brand row: nothing to remove.
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-brand-remove-0"))));
  h.t.enterText(byKey(ValueKey("host-vehicle-minimum")), " CA 84, 26k GVWR ");
  h.t.enterText(byKey(ValueKey("host-brand-name-0")), "Freightliner");
  h.t.tap(byKey(ValueKey("host-vehicle-add-brand")));
  h.t.pumpAndSettle();
  h.t.enterText(byKey(ValueKey("host-brand-name-1")), "Kenworth");
  h.t.enterText(byKey(ValueKey("host-brand-model-1")), "T880");
  h.t.tap(byKey(ValueKey("host-vehicle-add-brand")));
  h.t.pumpAndSettle();
  h.t.enterText(byKey(ValueKey("host-brand-name-2")), "Peterbilt");
  // Removing the first row keeps the text of the rows after it.
  h.t.tap(byKey(ValueKey("host-brand-remove-0")));
  h.t.pumpAndSettle();
  h.t.tap(byKey(ValueKey("host-vehicle-customer")));
  h.t.pumpAndSettle();
  // Blank text is stored as null, not as an empty string, while the minimum typed above loses only
  // its outer spaces.
  h.t.enterText(byKey(ValueKey("host-vehicle-disclaimer")), "  ");
  h.save();
  ASSERT_EQ(h.written.size(), 1u);
  // Peterbilt has no model key at all because its model was left blank. The kind was never chosen,
  // so it is written as any.
  const base::Json expected{
      {"include_host_vehicle", true},
      {"host_vehicle_kind", "any"},
      {"host_vehicle_\x73pec", "CA 84, 26k GVWR"},
      {"host_vehicle_brands",
       base::Json::array({base::Json{{"brand", "Kenworth"}, {"model", "T880"}},
                          base::Json{{"brand", "Peterbilt"}}})},
      {"allow_customer_supplied_host", false},
      {"host_vehicle_disclaimer", nullptr},
      {"host_prep_charge_mode", "inherit"},
      {"host_prep_charge_amount", nullptr}};
  // Comparing the whole object also catches a missing or additional column; the dump shows what
  // was really written.
  EXPECT_EQ(h.written[0], expected) << h.written[0].dump();
}

TEST(HostVehicleBomSectionTest, AnInheritingBomNamesTheCompanyCharge) {
  Harness h;
  // The policy's fixed mode and 250.0 must come back in the sheet as the words for a set amount
  // followed by ($250.00).
  h.policy = {std::nullopt, HostPrepChargeMode::fixed, 250.0, true};
  AssemblyBom b = bom();
  b.includeHostVehicle = true;
  b.hostVehicleKind = "truck";
  b.hostPrepChargeMode = "inherit";
  h.show(b);
  EXPECT_TRUE(h.t.exists(text("Include truck on quotes")));
  EXPECT_TRUE(h.t.exists(text("Truck · customer may supply")));
  h.open();
  EXPECT_TRUE(h.t.exists(text("Company default: Prep charge — set amount ($250.00)")));
  h.t.tap(byKey(ValueKey("host-vehicle-prep")));
  h.t.pumpAndSettle();
  // The same label may occur more than once while the menu is open, so the last match is tapped.
  h.t.tap(text("Prep charge — set amount").last());
  h.t.pumpAndSettle();
  // Changing from inherit to a set amount starts from the company's figure: 250.0 is shown as
  // 250.00, with two decimals.
  EXPECT_EQ(h.t.props<EditableTextProps>(byKey(ValueKey("host-vehicle-amount"))).text, "250.00");
}

TEST(HostVehicleBomSectionTest, ARefusedWriteKeepsTheSheetAndSaysWhy) {
  Harness h;
  h.refuse = true;
  h.show(bom());
  h.open();
  h.t.tap(byKey(ValueKey("host-vehicle-included")));
  h.t.pumpAndSettle();
  h.t.enterText(byKey(ValueKey("host-brand-name-0")), "Mack");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "Save failed: offline");
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("host-vehicle-sheet"))));
  EXPECT_EQ(h.changed, 0);
  // Lets five seconds of test time pass after the failure message before the second attempt.
  h.t.pump(std::chrono::seconds(5));
  h.t.pumpAndSettle();
  h.refuse = false;
  // Nothing is typed again, so finding Mack in the write proves that the sheet kept its input. The
  // change count is 1, not 2, as the refused attempt never reported a change.
  h.save();
  ASSERT_EQ(h.written.size(), 1u);
  EXPECT_EQ(h.written[0]["host_vehicle_brands"][0]["brand"], "Mack");
  EXPECT_EQ(h.changed, 1);
}

// The prep charge once took only digits and points: "-250" became 250 and letters vanished.
TEST(HostVehicleBomSectionTest, ThePrepChargeIsStoredAsTypedOrRefusedUnderItself) {
  // Lives outside the callbacks because all three share it. The tester reference that open returns
  // is valid until the next open replaces the harness.
  std::unique_ptr<Harness> h;
  const ui::testing::SweepScreen sheet{
      .name = "host vehicle sheet",
      .fields = {"Prep charge amount"},
      .open = [&]() -> WidgetTester& {
        // Assigning the new harness alone would build it before the old one is destroyed, leaving
        // two testers alive for a moment.
        h.reset();  // one tester at a time
        h = std::make_unique<Harness>();
        AssemblyBom b = bom();
        b.includeHostVehicle = true;
        b.hostPrepChargeMode = "fixed";
        h->show(b);
        h->open();
        return h->t;
      },
      .save = [&](WidgetTester&) { h->save(); },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        // Three results are kept apart: no write gives nullopt, a written null gives an empty
        // SavedNumber, and a written number gives its value.
        if (h->written.empty()) return std::nullopt;
        const base::Json& amount = h->written.back()["host_prep_charge_amount"];
        if (amount.is_null()) return ui::testing::SavedNumber{};
        return ui::testing::SavedNumber{amount.get<double>()};
      }};
  // An empty list means the sweep found no problem; otherwise the failure output prints the
  // problems themselves.
  EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(sheet)), std::vector<std::string>{});
}

}  // namespace
}  // namespace app
