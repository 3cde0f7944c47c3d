// The invoice editor's tax, totals and terms: the first tax chosen from the organization's
// profiles, the situs and shop choices, the profile and custom-rate arithmetic, the totals block's
// rows, and the due date that follows the terms unless it was picked.
#include <gtest/gtest.h>

#include "app/invoices/invoice_tax_terms.h"

namespace app {
namespace {

using base::Json;

// Dereferences the parse result unchecked, so pass only text that is a valid amount.
Money amt(const char* text) {
  return *Money::parse(text);
}

// Builds a profile with one rate line per text, numbered from 0. The parts and services flags keep
// their defaults, which tax both, as the "Parts + services" label in the first test shows.
TaxProfile profile(std::int64_t id, std::string name, std::vector<const char*> rates,
                   TaxLocationBasis basis = TaxLocationBasis::customer, bool isDefault = false) {
  TaxProfile p;
  p.id = id;
  p.name = std::move(name);
  p.isDefault = isDefault;
  p.locationBasis = basis;
  std::int64_t order = 0;
  // Braced initializers are evaluated left to right, so the name uses the number before order++
  // raises it, and name and sort order agree.
  for (const char* rate : rates)
    p.rates.push_back(
        {.name = "Rate " + std::to_string(order), .rate = amt(rate), .sortOrder = order++});
  return p;
}

// Builds the row from JSON with just the columns these tests need.
OrganizationLocationsRow location(std::int64_t id, bool primary = false) {
  return OrganizationLocationsRow(
      Json{{"id", id}, {"name", "Shop " + std::to_string(id)}, {"is_primary", primary}});
}

// Covers the first choice in three situations: a taxed default, a default with a zero rate, and
// nothing loaded at all.
TEST(InvoiceTaxTerms, TheFirstTaxFollowsTheDefaultProfile) {
  InvoiceTaxTerms tax;
  EXPECT_FALSE(tax.taxEnabled);
  EXPECT_EQ(tax.taxLabel, "Tax");

  auto state = profile(1, "State", {"0.0625"}, TaxLocationBasis::customer, true);
  // The primary shop is second in the list, so choosing 5 proves that the flag outranks the
  // position.
  tax.applyDefaults({.profiles = {state},
                     .taxLabel = "Sales tax",
                     .defaultProfile = state,
                     .shopLocations = {location(4), location(5, true)}});
  EXPECT_TRUE(tax.taxEnabled);
  EXPECT_EQ(tax.selectedTaxProfileId, 1);
  EXPECT_EQ(tax.taxRateController->text(), "6.250");
  EXPECT_EQ(tax.shopLocationId, 5) << "the primary location first";
  EXPECT_EQ(tax.taxSitus, TaxLocationBasis::customer);
  const auto totals = tax.totals(amt("100"), {});
  EXPECT_EQ(totals.breakdown.size(), 1u);
  EXPECT_EQ(totals.singleTaxRowLabel(), "State (6.25%)");
  // 100 times 0.0625 is 6.25, which makes the total 106.25.
  EXPECT_EQ(totals.taxAmount, amt("6.25"));
  EXPECT_EQ(totals.total, amt("106.25"));
  EXPECT_EQ(profileOptionLabel(state), "State · 6.25% · Parts + services");

  // A default of rate 0 leaves the tax off; a shop default moves the situs.
  InvoiceTaxTerms zero;
  auto none = profile(2, "Exempt", {"0"}, TaxLocationBasis::shop, true);
  // The profile is found, but its combined rate is not above zero, so neither the switch nor the
  // selection is touched. No shop is primary here, so the first one, 4, is used.
  zero.applyDefaults({.profiles = {none}, .defaultProfile = none, .shopLocations = {location(4)}});
  EXPECT_FALSE(zero.taxEnabled);
  EXPECT_EQ(zero.selectedTaxProfileId, std::nullopt);
  EXPECT_EQ(zero.taxSitus, TaxLocationBasis::shop);
  EXPECT_EQ(zero.shopLocationId, 4);
  EXPECT_EQ(zero.totals(amt("100"), {}).total, amt("100"));

  InvoiceTaxTerms empty;
  // With no profile and no fallback there is no candidate, and the fields keep their initial
  // values.
  empty.applyDefaults({});
  EXPECT_FALSE(empty.taxEnabled);
  EXPECT_EQ(empty.shopLocationId, std::nullopt);
}

// Sets the fields directly instead of loading defaults, so only the chosen profile and the hints
// affect the results.
TEST(InvoiceTaxTerms, ProfilesTaxWhatTheyCover) {
  InvoiceTaxTerms tax;
  auto partsOnly = profile(1, "Parts tax", {"0.0625"});
  partsOnly.taxServices = false;
  auto twoRates = profile(2, "County", {"0.0625", "0.02"});
  tax.taxProfiles = {partsOnly, twoRates};
  tax.taxEnabled = true;
  tax.onProfileChosen(1);
  EXPECT_EQ(taxabilityLabel(partsOnly), "Parts only");

  // A part of 100 and labour of 50: only the part is taxed. A credit line gives no hint.
  const std::vector<TaxableLineHint> hints = {{.isPart = true, .total = amt("100")},
                                              {.isPart = false, .total = amt("50")}};
  // The subtotal of 130 is 100 plus 50 less a credit of 20. The taxable amount comes from the
  // part's hint and not from the subtotal, so tax is 6.25 on 100, and the difference of 30 makes
  // the taxable row show.
  auto totals = tax.totals(amt("130"), hints);
  EXPECT_EQ(totals.taxable, amt("100"));
  EXPECT_EQ(totals.taxAmount, amt("6.25"));
  EXPECT_TRUE(totals.showsTaxable());
  // A lump sum has no hints: all of it is taxable.
  totals = tax.totals(amt("150"), {});
  EXPECT_EQ(totals.taxable, amt("150"));
  // 150 times 0.0625 is 9.375, rounded to the cent as 9.38.
  EXPECT_EQ(totals.taxAmount, amt("9.38"));
  EXPECT_FALSE(totals.showsTaxable());

  tax.onProfileChosen(2);
  // The field shows the sum of both rates, 6.25 plus 2 percent, while the breakdown below keeps a
  // line for each.
  EXPECT_EQ(tax.taxRateController->text(), "8.250");
  totals = tax.totals(amt("100"), {});
  ASSERT_EQ(totals.breakdown.size(), 2u);
  EXPECT_EQ(totals.breakdown[0].amount, amt("6.25"));
  EXPECT_EQ(totals.breakdown[1].amount, amt("2.00"));
  EXPECT_EQ(TaxService::rateLabel(totals.breakdown[0].rate), "6.25%");
  EXPECT_EQ(TaxService::rateLabel(totals.breakdown[1].rate), "2%");
  EXPECT_EQ(totals.taxAmount, amt("8.25"));
  EXPECT_EQ(totals.taxName, "County");

  // "Custom rate" keeps the last profile's rate as its own.
  tax.onProfileChosen(std::nullopt);
  EXPECT_EQ(tax.taxRateController->text(), "8.250");
  // With no profile selected the rate is now read from the text "8.250", which gives the same
  // 0.0825 as the two rates together.
  EXPECT_EQ(tax.totals(amt("100"), {}).taxAmount, amt("8.25"));

  // Tax off: no taxable row, no tax.
  tax.taxEnabled = false;
  // The hints are passed on purpose: with tax off they must have no effect.
  totals = tax.totals(amt("100"), hints);
  EXPECT_EQ(totals.taxable, std::nullopt);
  EXPECT_EQ(totals.taxAmount, Money());
  EXPECT_EQ(totals.taxRatePercent, Money());
}

// Each row types a text into the rate field with no profile selected, so the custom rate path is
// the one under test.
TEST(InvoiceTaxTerms, CustomRates) {
  struct Case {
    const char* rate;
    const char* subtotal;
    const char* tax;
    bool complains;
  };
  // 19.99 times 0.0825 is 1.649175, which rounds to 1.65. Spaces around a number are accepted.
  // Unreadable, negative and empty texts give no tax and no complaint; only 150 is above the limit
  // and complains, while 100 is still allowed.
  for (const Case c : {Case{"8.25", "19.99", "1.65", false},
                       {" 7 ", "100", "7", false},
                       {"abc", "100", "0", false},
                       {"1e999", "100", "0", false},
                       {"-5", "100", "0", false},
                       {"150", "100", "0", true},
                       {"100", "100", "100", false},
                       {"", "100", "0", false}}) {
    // Names the row's text in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.rate);
    InvoiceTaxTerms tax;
    tax.taxEnabled = true;
    tax.taxLabel = "GST";
    tax.taxRateController->setText(c.rate);
    const auto totals = tax.totals(amt(c.subtotal), {});
    EXPECT_EQ(totals.taxAmount, amt(c.tax));
    EXPECT_EQ(totals.taxName, "GST");
    EXPECT_EQ(tax.customRateError().has_value(), c.complains);
    // A custom rate is one line at most; the check leaves open whether a zero rate gives a line.
    EXPECT_LE(totals.breakdown.size(), 1u);
  }
  EXPECT_EQ(taxRateFieldText(amt("0.07")), "7");
  EXPECT_EQ(taxRateFieldText(amt("0.0825")), "8.250");
  // The label depends only on the name and the percent, so a bare totals value is enough.
  InvoiceTotals shown{.taxName = "Tax", .taxRatePercent = amt("8.25")};
  EXPECT_EQ(shown.singleTaxRowLabel(), "Tax (8.25%)");
  shown.taxRatePercent = amt("7");
  EXPECT_EQ(shown.singleTaxRowLabel(), "Tax (7%)");
}

// Follows one editor through a series of changes, so each step starts from the selection the
// previous one left.
TEST(InvoiceTaxTerms, TheSitusAndShopChooseTheProfile) {
  auto customerOnly = profile(1, "Customer county", {"0.07"}, TaxLocationBasis::customer);
  auto shopA = profile(2, "Shop A", {"0.05"}, TaxLocationBasis::shop);
  shopA.organizationLocationId = 10;
  auto shopB = profile(3, "Shop B", {"0.06"}, TaxLocationBasis::shop);
  shopB.organizationLocationId = 11;
  auto anywhere = profile(4, "Anywhere", {"0.04"}, TaxLocationBasis::either);

  InvoiceTaxTerms tax;
  tax.taxEnabled = true;
  // The profile for either location is left out for now, as it would be a candidate in every step.
  tax.taxProfiles = {customerOnly, shopA, shopB};
  tax.shopLocationId = 11;
  tax.onProfileChosen(1);
  // Profile 1 is for the customer and no longer fits. Both shop profiles have the right basis, but
  // only profile 3 belongs to shop 11, although profile 2 stands earlier in the list.
  tax.onTaxSitusChanged(TaxLocationBasis::shop);
  EXPECT_EQ(tax.selectedTaxProfileId, 3) << "the shop's own profile";
  EXPECT_EQ(tax.taxRateController->text(), "6");
  // Profile 2 is filtered out too, because it is tied to shop 10.
  ASSERT_EQ(tax.profilesForSitus().size(), 1u);

  // A new shop under the shop situs picks again at once, which also replaces the field's 6 with 5.
  tax.onShopLocationChanged(10);
  EXPECT_EQ(tax.selectedTaxProfileId, 2);
  EXPECT_EQ(tax.taxRateController->text(), "5");

  // Back to the customer: the shop profile no longer fits.
  tax.onTaxSitusChanged(TaxLocationBasis::customer);
  EXPECT_EQ(tax.selectedTaxProfileId, 1);

  // No shop profile fits: "Custom rate" with the previous rate left in the field.
  tax.taxProfiles = {customerOnly};
  // The situs is still customer here, so the next call is a real change to one that no profile
  // covers.
  tax.onProfileChosen(1);
  tax.onTaxSitusChanged(TaxLocationBasis::shop);
  EXPECT_EQ(tax.selectedTaxProfileId, std::nullopt);
  EXPECT_EQ(tax.taxRateController->text(), "7");
  EXPECT_TRUE(tax.profilesForSitus().empty());

  // A profile for either basis stays whatever the situs.
  tax.taxProfiles = {anywhere, customerOnly};
  tax.onProfileChosen(4);
  tax.onTaxSitusChanged(TaxLocationBasis::customer);
  EXPECT_EQ(tax.selectedTaxProfileId, 4);
  // A default among the candidates wins over the order.
  customerOnly.isDefault = true;
  EXPECT_EQ(tax.preferredProfileForSitus({anywhere, customerOnly}, TaxLocationBasis::customer)->id,
            1);
  // With no candidates the fallback comes back as it is, even though it is a shop profile and the
  // customer situs was asked for.
  EXPECT_EQ(tax.preferredProfileForSitus({}, TaxLocationBasis::customer, shopA)->id, 2);
  EXPECT_EQ(situsLabel(TaxLocationBasis::shop), "Our shop");
  EXPECT_EQ(situsLabel(TaxLocationBasis::customer), "Customer / job site");
  EXPECT_EQ(situsLabel(TaxLocationBasis::either), "Either location");
}

TEST(InvoiceTaxTerms, TermsAndTheDueDate) {
  // A fixed time lets the due dates be compared exactly.
  const auto now = base::DateTime::local(2025, 1, 5, 9, 30);
  InvoiceTaxTerms terms;
  EXPECT_EQ(terms.paymentTerms, "net_30");
  EXPECT_EQ(terms.effectiveDueDate(now), now.add(std::chrono::hours(24 * 30)));
  EXPECT_EQ(terms.dueDateSubtitle(), "Based on Net 30");

  // Stands for a date picked by hand, which wins over the terms until a chip is chosen.
  terms.dueDate = base::DateTime::local(2025, 3, 1);
  EXPECT_EQ(terms.dueDateSubtitle(), "Custom date");
  EXPECT_EQ(terms.effectiveDueDate(now), *terms.dueDate);
  terms.selectTerms("net_15");
  EXPECT_EQ(terms.dueDate, std::nullopt);
  EXPECT_EQ(terms.dueDateSubtitle(), "Based on Net 15");
  EXPECT_EQ(terms.effectiveDueDate(now), now.add(std::chrono::hours(24 * 15)));

  // An unknown stored code counts as Net 30 and is kept as it is.
  terms.paymentTerms = "net_7";
  EXPECT_EQ(terms.dueDateSubtitle(), "Based on Net 30");
  EXPECT_EQ(terms.effectiveDueDate(now), now.add(std::chrono::hours(24 * 30)));
  EXPECT_EQ(terms.paymentTerms, "net_7");
  // Zero days leave the time of day unchanged as well.
  EXPECT_EQ(dueDateFromTerms("due_on_receipt", now), now);

  std::vector<std::string> labels;
  for (const auto& option : paymentTermOptions()) labels.push_back(option.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Due on Receipt", "Net 15", "Net 30", "Net 45",
                                              "Net 60", "Net 90"}));
}

// Runs the same two inputs in both orders and expects identical results, which depends on the
// stored tax being kept and applied again after the defaults.
TEST(InvoiceTaxTerms, AnEditedInvoiceKeepsItsStoredTaxWhicheverLoadComesFirst) {
  auto state = profile(1, "State", {"0.0625"}, TaxLocationBasis::shop, true);
  // Alone, these would give profile 1, the shop situs and shop 4. The stored tax differs in each
  // of them, so a default that slipped through would fail a check.
  const InvoiceTaxDefaults defaults{
      .profiles = {state}, .defaultProfile = state, .shopLocations = {location(4, true)}};
  const StoredInvoiceTax stored{.rate = amt("0.0825"), .locationBasis = "either"};
  InvoiceTaxTerms defaultsFirst, storedFirst;
  defaultsFirst.applyDefaults(defaults);
  defaultsFirst.applyStoredInvoice(stored);
  storedFirst.applyStoredInvoice(stored);
  storedFirst.applyDefaults(defaults);
  for (InvoiceTaxTerms* tax : {&defaultsFirst, &storedFirst}) {
    EXPECT_TRUE(tax->taxEnabled);
    EXPECT_EQ(tax->selectedTaxProfileId, std::nullopt) << "Custom rate";
    EXPECT_EQ(tax->taxRateController->text(), "8.250");
    EXPECT_EQ(tax->taxSitus, TaxLocationBasis::customer) << "either counts as the customer";
    // The stored tax names no shop, and that absence replaces the default's shop 4.
    EXPECT_EQ(tax->shopLocationId, std::nullopt);
    // A lump sum of 100 saved unchanged stores 8.25 again.
    const auto saved = tax->toSave(amt("100"), {});
    EXPECT_EQ(saved.taxRate, amt("0.0825"));
    EXPECT_EQ(saved.taxAmount, amt("8.25"));
    EXPECT_EQ(saved.taxLocationBasis, "customer");
    EXPECT_EQ(saved.taxBreakdown.size(), 1u);
    // The amount is stored as a JSON number; 8.25 has an exact binary form, so comparing for
    // equality is sound.
    EXPECT_EQ(saved.taxBreakdown[0]["amount"], 8.25);
  }

  // A stored rate of 0 leaves the defaults' choice.
  InvoiceTaxTerms untaxed;
  // A zero rate makes the whole stored record count for nothing, including its profile id 9, so
  // profile 1 from the defaults must win.
  untaxed.applyStoredInvoice({.rate = Money(), .profileId = 9});
  untaxed.applyDefaults(defaults);
  EXPECT_EQ(untaxed.selectedTaxProfileId, 1);
  EXPECT_EQ(untaxed.taxSitus, TaxLocationBasis::shop);
  EXPECT_EQ(untaxed.shopLocationId, 4);

  // Tax off saves nothing of it but the shop of the shop situs.
  untaxed.taxEnabled = false;
  // The shop is 4 and the situs is shop, so the location is still saved although everything else
  // stays empty.
  const auto saved = untaxed.toSave(amt("100"), {});
  EXPECT_EQ(saved.taxRate, Money());
  EXPECT_EQ(saved.taxAmount, Money());
  EXPECT_EQ(saved.taxProfileId, std::nullopt);
  EXPECT_TRUE(saved.taxBreakdown.empty());
  EXPECT_EQ(saved.taxLocationBasis, std::nullopt);
  EXPECT_EQ(saved.organizationLocationId, 4);
}

}  // namespace
}  // namespace app
