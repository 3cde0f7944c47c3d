// The invoice editor's tax, totals and terms headless: the first tax from the default profile and
// its rows, the situs buttons with the shop choices, the profile drop-down and the custom rate,
// the totals block's rows, and the terms chips with the due date row.
#include "app/invoices/invoice_tax_section.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Dereferences the parse result unchecked, so pass only literals that are valid amounts.
Money money(const char* text) {
  return *Money::parse(text);
}

Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}
// The key sits on the outer widget, while the value, items and handler belong to the "Dropdown"
// primitive below it.
const DropdownProps& dropdownAt(WidgetTester& t, const std::string& key) {
  return t.props<DropdownProps>(find::descendant(byKey(key), find::byKind("Dropdown")));
}

// Rates are fractions in text form. The first is named "State" and any later one "County", so
// {"0.0625", "0.02"} gives State 6.25 % and County 2 %.
TaxProfile taxProfile(std::int64_t id, std::string name, std::vector<const char*> rates,
                      TaxLocationBasis basis = TaxLocationBasis::customer) {
  TaxProfile p;
  p.id = id;
  p.name = std::move(name);
  p.locationBasis = basis;
  // Serves as both the name switch and the sort order. The initialisers run in order, so the name
  // is chosen before sortOrder counts up.
  std::int64_t order = 0;
  for (const char* rate : rates)
    p.rates.push_back(
        {.name = order ? "County" : "State", .rate = money(rate), .sortOrder = order++});
  return p;
}

// Hosts both sections on one page over the same terms object, as an editor screen would. A test
// sets up the members, calls open(), and after changing a member directly calls redraw() to bring
// the page up to date.
class InvoiceTaxSectionTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t) {
    // Tall enough to keep the rows in view, so that taps need no scrolling first.
    t.setWindowSize({1000, 3000});
    t.pumpWidget(App(
        {.home = Scaffold(
             {.body = SingleChildScrollView(
                  {.child = ListenableBuilder(
                       {.listenable = page, .builder = [this](BuildContext&, const Widget&) {
                          // Runs again on every notification and reads the members afresh, so a
                          // new subtotal or hint shows after the next redraw.
                          return Column(
                              {.children = {InvoiceTaxSection({.tax = tax,
                                                               .subtotal = subtotal,
                                                               .hints = hints,
                                                               .onChanged = [this] { redraw(); },
                                                               .openRoute =
                                                                   [this](BuildContext&,
                                                                          const std::string& path) {
                                                                     opened.push_back(path);
                                                                   }}),
                                            InvoiceTermsSection({.terms = tax, .onChanged = [this] {
                                                                   redraw();
                                                                 }})}});
                        }})})})}));
    // redraw() uses this pointer, so it must be set before the first interaction. The tester is a
    // local of the test body and has to outlive every use of it.
    tester = &t;
    t.pumpAndSettle();
  }
  void redraw() {
    ++changes;
    // The screen redraws on every change; so does the test's page.
    page->notifyListeners();
    // Rebuilds at once, so a test can check the rows right after an action that reports a change.
    tester->pump();
  }
  // Index 0 is the label and 1 the amount. at() throws when the row has fewer texts, so a missing
  // one is not read past the end.
  std::string rowText(const std::string& rowKey, int index = 0) {
    auto texts = tester->findAll(find::descendant(byKey(rowKey), find::byKind("Text")));
    return static_cast<RenderElement*>(texts.at(static_cast<std::size_t>(index)))
        ->propsAs<RawTextProps>()
        ->text;
  }

  std::shared_ptr<InvoiceTaxTerms> tax = std::make_shared<InvoiceTaxTerms>();
  std::shared_ptr<base::ChangeNotifier> page = std::make_shared<base::ChangeNotifier>();
  // With 100 as the subtotal the tax in dollars equals the rate in percent, which makes the
  // expected amounts easy to check.
  Money subtotal = money("100");
  std::vector<TaxableLineHint> hints;
  std::vector<std::string> opened;
  int changes = 0;
  WidgetTester* tester = nullptr;
};

TEST_F(InvoiceTaxSectionTest, TheDefaultProfileOpensWithTaxOn) {
  auto state = taxProfile(1, "State", {"0.0625"});
  state.isDefault = true;
  // Nothing else in this test turns tax on or selects a profile, so the checks below also cover
  // what the defaults set.
  tax->applyDefaults({.profiles = {state}, .defaultProfile = state});
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Work location (which tax applies)")));
  EXPECT_EQ(rowText("totals-tax-0"), "State (6.25%)");
  EXPECT_EQ(rowText("totals-tax-0", 1), "$6.25");
  EXPECT_EQ(rowText("totals-total", 1), "$106.25");
  EXPECT_FALSE(t.exists(byKey("totals-taxable")));
  EXPECT_FALSE(t.exists(byKey("tax-rate"))) << "a profile brings its own rate";
  EXPECT_TRUE(t.exists(find::text("Parts + services · Customer / job site")));
  // The primitive names an item by its position in text form, so "0" is "Custom rate" and "1" the
  // profile. That the profile's id is 1 as well is a coincidence here; the shop drop-down further
  // down has ids that differ.
  const auto& dropdown = dropdownAt(t, "tax-profile");
  EXPECT_EQ(dropdown.value, "1");
  ASSERT_EQ(dropdown.items.size(), 2u) << "Custom rate, then the profile";
  EXPECT_TRUE(t.exists(find::text("State · 6.25% · Parts + services")));

  // "Custom rate": the field comes with the profile's rate; 150 % is refused.
  dropdown.onChanged("0");
  t.pump();
  ASSERT_TRUE(t.exists(byKey("tax-rate")));
  // The profile's fraction 0.0625 has become 6.250 in percent.
  EXPECT_EQ(t.props<EditableTextProps>(byKey("tax-rate")).text, "6.250");
  t.enterText(byKey("tax-rate"), "150");
  EXPECT_EQ(t.props<EditableTextProps>(byKey("tax-rate")).decoration.errorText,
            InvoiceTaxTerms::kRateTooHigh);
  // A refused rate counts as no tax, not as 150 % of the subtotal.
  EXPECT_EQ(rowText("totals-tax-0", 1), "$0.00");
  t.enterText(byKey("tax-rate"), "8.25");
  // A custom rate has no profile name, so the general label "Tax" appears.
  EXPECT_EQ(rowText("totals-tax-0"), "Tax (8.25%)");
  EXPECT_EQ(rowText("totals-tax-0", 1), "$8.25");

  // Off: only the total.
  t.tap(byKey("tax-enabled"));
  t.pump();
  EXPECT_FALSE(t.exists(byKey("totals-subtotal")));
  EXPECT_FALSE(t.exists(find::text("Work location (which tax applies)")));
  EXPECT_EQ(rowText("totals-total", 1), "$100.00");
  // The "Profiles" button is in the heading row, which stays while tax is off.
  t.tap(byKey("tax-profiles"));
  EXPECT_EQ(opened, std::vector<std::string>{"/tax-settings"});
}

TEST_F(InvoiceTaxSectionTest, TwoRatesAndATaxableAmount) {
  auto county = taxProfile(2, "County", {"0.0625", "0.02"});
  // Services are exempt, so only the part line is taxed: 100 of the 150.
  county.taxServices = false;
  tax->taxProfiles = {county};
  tax->taxEnabled = true;
  tax->onProfileChosen(2);
  subtotal = money("150");
  hints = {{.isPart = true, .total = money("100")}, {.isPart = false, .total = money("50")}};
  WidgetTester t;
  open(t);
  // 6.25 % of 100 is 6.25 and 2 % is 2.00, together 8.25; added to the full subtotal of 150 this
  // gives 158.25.
  EXPECT_EQ(rowText("totals-taxable", 1), "$100.00");
  EXPECT_EQ(rowText("totals-tax-0"), "State (6.25%)");
  EXPECT_EQ(rowText("totals-tax-0", 1), "$6.25");
  EXPECT_EQ(rowText("totals-tax-1"), "County (2%)");
  EXPECT_EQ(rowText("totals-tax-1", 1), "$2.00");
  EXPECT_EQ(rowText("totals-tax-total", 1), "$8.25");
  EXPECT_EQ(rowText("totals-total", 1), "$158.25");
}

TEST_F(InvoiceTaxSectionTest, TheShopSitus) {
  tax->taxProfiles = {taxProfile(1, "Customer county", {"0.07"})};
  tax->taxEnabled = true;
  tax->onProfileChosen(1);
  WidgetTester t;
  open(t);
  // Calls the handler with the new selection directly, without tapping a segment.
  t.props<SegmentedButtonProps>(byKey("tax-situs")).onSelectionChanged({"shop"});
  t.pump();
  // The only profile is for the customer situs, so none fits the shop, yet the list is not empty;
  // that combination brings up the hint.
  EXPECT_TRUE(t.exists(find::text(
      "No profiles marked for our shop. Add one in Tax Settings, or choose Custom rate.")));
  // The field appears only without a selected profile, so this also shows that changing the situs
  // dropped profile 1.
  EXPECT_EQ(t.props<EditableTextProps>(byKey("tax-rate")).text, "7") << "the last rate stays";
  t.tap(byKey("tax-add-locations"));
  EXPECT_EQ(opened, std::vector<std::string>{"/shop-locations"});

  // With locations: a drop-down of them, and a shop profile follows the chosen shop.
  auto shopB = taxProfile(3, "Shop B", {"0.06"}, TaxLocationBasis::shop);
  // Ties the profile to the shop with id 11, "South".
  shopB.organizationLocationId = 11;
  tax->taxProfiles.push_back(shopB);
  tax->shopLocations = {
      OrganizationLocationsRow(Json{{"id", 10}, {"name", "North"}, {"code", "N1"}}),
      OrganizationLocationsRow(Json{{"id", 11}, {"name", "South"}})};
  tax->shopLocationId = 10;
  redraw();
  EXPECT_TRUE(t.exists(find::text("N1 · North")));
  // Position 1 is the second shop, id 11. Moving there from shop 10 selects profile 3 without
  // touching the profile drop-down.
  dropdownAt(t, "tax-shop-location").onChanged("1");
  t.pump();
  EXPECT_EQ(tax->selectedTaxProfileId, 3);
  EXPECT_EQ(rowText("totals-tax-0"), "Shop B (6%)");
}

TEST_F(InvoiceTaxSectionTest, TermsChipsAndTheDueDate) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(
      t.props<ChipPrimitiveProps>(find::descendant(byKey("terms-net_30"), find::byKind("Chip")))
          .selected);
  EXPECT_TRUE(t.exists(find::text("Based on Net 30")));
  EXPECT_TRUE(t.exists(byKey("due-override")));

  // Set directly on the terms, as if picked earlier, so the page must be redrawn by hand.
  tax->dueDate = base::DateTime::local(2030, 1, 5);
  redraw();
  EXPECT_TRUE(t.exists(find::text("Jan 5, 2030")));
  EXPECT_TRUE(t.exists(find::text("Custom date")));
  t.tap(byKey("terms-net_15"));
  t.pump();
  EXPECT_EQ(tax->paymentTerms, "net_15");
  // Choosing other terms discards the custom date, so the due date follows the new terms.
  EXPECT_EQ(tax->dueDate, std::nullopt);
  EXPECT_TRUE(t.exists(find::text("Based on Net 15")));

  tax->dueDate = base::DateTime::local(2030, 1, 5);
  redraw();
  t.tap(byKey("due-clear"));
  t.pump();
  EXPECT_EQ(tax->dueDate, std::nullopt);

  // An unknown stored code: Net 30's label, no chip selected.
  tax->paymentTerms = "net_7";
  redraw();
  EXPECT_TRUE(t.exists(find::text("Based on Net 30")));
  EXPECT_FALSE(
      t.props<ChipPrimitiveProps>(find::descendant(byKey("terms-net_30"), find::byKind("Chip")))
          .selected);

  // "Override" opens a date picker; cancelling changes nothing.
  t.tap(byKey("due-override"));
  // Lets the picker finish opening before its buttons are looked up.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Cancel")));
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(tax->dueDate, std::nullopt);
  // Covers the whole test, including the opening and closing of the picker.
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace app
