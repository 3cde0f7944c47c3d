/*
 * Works out the sales tax, totals and due date of one invoice from a handful of mutable fields
 * that callers may also set directly. Defaults and a stored invoice's tax set up those fields in
 * either order, and the change handlers then keep the selected profile, the situs and the shop in
 * step. The rate field's text is shared state: choosing a profile writes its rate there, and with
 * no usable profile the rate is read back from it. Totals and the values to save are computed on
 * each call from the current fields, so nothing has to be refreshed after a change.
 */
#include "app/invoices/invoice_tax_terms.h"

#include <chrono>
#include <utility>

#include "app/services/identity/organization_location_service.h"
#include "app/utils/field_numbers.h"
#include "app/utils/line_numbers.h"

namespace app {
namespace {

// Converts between the fractions that rates are kept in and the percents that people type and
// read.
const Money kHundred = Money::fromInt(100);

// Decides whether a selected profile may stay when the situs changes. The bases must agree, with
// "either" on one side agreeing with anything. For the shop situs the locations must agree too,
// but a missing id on either side counts as a fit: a profile of location 10 fails for shop 11,
// while one without a location passes.
bool fitsSitus(const TaxProfile& profile, TaxLocationBasis situs,
               std::optional<std::int64_t> shopLocationId) {
  const TaxLocationBasis basis = profile.locationBasis;
  const bool basisFits =
      basis == TaxLocationBasis::either || situs == TaxLocationBasis::either || basis == situs;
  if (!basisFits) return false;
  // Outside the shop situs the location ids play no part, so a basis that fits is enough.
  if (situs != TaxLocationBasis::shop) return true;
  return !profile.organizationLocationId || !shopLocationId ||
         *profile.organizationLocationId == *shopLocationId;
}

}  // namespace

const std::vector<PaymentTermOption>& paymentTermOptions() {
  static const std::vector<PaymentTermOption> options = {{"due_on_receipt", "Due on Receipt", 0},
                                                         {"net_15", "Net 15", 15},
                                                         {"net_30", "Net 30", 30},
                                                         {"net_45", "Net 45", 45},
                                                         {"net_60", "Net 60", 60},
                                                         {"net_90", "Net 90", 90}};
  return options;
}

// The codes are compared by content, since the std::string operand makes this a string comparison
// and not one of pointers.
const PaymentTermOption& paymentTermFor(const std::string& code) {
  const auto& options = paymentTermOptions();
  for (const auto& option : options)
    if (code == option.code) return option;
  // The fallback is by position: index 2 is "net_30", so adding or moving an entry before it
  // changes what unknown codes mean.
  return options[2];
}

base::DateTime dueDateFromTerms(const std::string& code, const base::DateTime& now) {
  return now.add(std::chrono::hours(24) * paymentTermFor(code).days);
}

// A rate of 0.0825 becomes 8.25 and is written as "8.250"; 0.07 becomes a plain "7".
std::string taxRateFieldText(Money rate) {
  return formatLineQuantity(rate * kHundred, 3);
}

std::string taxabilityLabel(const TaxProfile& profile) {
  if (profile.taxParts && profile.taxServices) return "Parts + services";
  if (profile.taxParts) return "Parts only";
  if (profile.taxServices) return "Services only";
  return "Nothing taxable";
}

std::string situsLabel(TaxLocationBasis basis) {
  switch (basis.value) {
    case TaxLocationBasis::shop:
      return "Our shop";
    case TaxLocationBasis::customer:
      return "Customer / job site";
    // Leaves the switch for the return below it, which also serves a value outside the three
    // cases.
    case TaxLocationBasis::either:
      break;
  }
  return "Either location";
}

std::string profileOptionLabel(const TaxProfile& profile) {
  return profile.name + " · " + TaxService::rateLabel(profile.combinedRate()) + " · " +
         taxabilityLabel(profile);
}

// The tax service is asked for one thing after another, and a failure there is not caught, so it
// ends the whole load. Only the shop locations are optional.
base::Future<InvoiceTaxDefaults> loadInvoiceTaxDefaults() {
  InvoiceTaxDefaults out;
  auto& tax = TaxService::instance();
  out.profiles = co_await tax.listProfiles();
  out.taxLabel = co_await tax.getTaxLabel();
  out.defaultProfile = co_await tax.getDefaultProfile();
  try {
    out.shopLocations = co_await OrganizationLocationService::instance().listActive();
  } catch (const std::exception&) {
    // An invoice can still be taxed without a list of shops, so this failure is absorbed.
    out.shopLocations.clear();
  }
  co_return out;
}

// The threshold lies just under one cent: a difference of 0.01 shows the row, a smaller one does
// not. Without a taxable amount there is no row.
bool InvoiceTotals::showsTaxable() const {
  return taxable && (*taxable - subtotal).abs() > *Money::parse("0.009");
}

std::string InvoiceTotals::singleTaxRowLabel() const {
  return taxName + " (" + formatLineQuantity(taxRatePercent, 2) + "%)";
}

void InvoiceTaxTerms::applyDefaults(InvoiceTaxDefaults defaults) {
  taxProfiles = std::move(defaults.profiles);
  taxLabel = std::move(defaults.taxLabel);
  shopLocations = std::move(defaults.shopLocations);
  // A shop that is already set is kept. Otherwise the first location stands in until one marked
  // primary is found. This must come before the profile is chosen, because that choice reads
  // shopLocationId.
  if (!shopLocationId && !shopLocations.empty()) {
    shopLocationId = shopLocations.front().id();
    for (const auto& location : shopLocations) {
      if (location.isPrimary().value_or(false)) {
        shopLocationId = location.id();
        break;
      }
    }
  }
  // The situs becomes shop or customer here, so a default profile for either location starts as
  // customer. Without a default profile the situs stays as it was.
  if (defaults.defaultProfile)
    taxSitus = defaults.defaultProfile->locationBasis == TaxLocationBasis::shop
                   ? TaxLocationBasis::shop
                   : TaxLocationBasis::customer;
  const auto candidate = preferredProfileForSitus(taxProfiles, taxSitus, defaults.defaultProfile);
  // A zero rate selects nothing and leaves taxEnabled untouched.
  if (candidate && candidate->combinedRate() > Money()) {
    taxEnabled = true;
    selectProfile(*candidate);
  }
  // Comes last so that the invoice's own tax overrides what was just chosen.
  if (stored_) applyStored(*stored_);
}

void InvoiceTaxTerms::applyStoredInvoice(StoredInvoiceTax stored) {
  // Kept as well as applied, because defaults that arrive later overwrite these fields and need it
  // again.
  stored_ = std::move(stored);
  applyStored(*stored_);
}

void InvoiceTaxTerms::applyStored(const StoredInvoiceTax& stored) {
  if (stored.rate <= Money()) return;
  taxEnabled = true;
  selectedTaxProfileId = stored.profileId;
  const TaxLocationBasis basis = TaxLocationBasis::fromString(stored.locationBasis);
  taxSitus = basis == TaxLocationBasis::either ? TaxLocationBasis::customer : basis;
  // Overwrites the shop even when the invoice has none, which clears a shop taken from the
  // defaults.
  shopLocationId = stored.organizationLocationId;
  // The stored rate goes into the field so that it still counts when the stored profile id is
  // empty or not in the list.
  taxRateController->setText(taxRateFieldText(stored.rate));
}

// Points into taxProfiles, so the result is valid only until that vector changes. An id that is
// not in the list gives null, as no selection does.
const TaxProfile* InvoiceTaxTerms::selectedTaxProfile() const {
  if (!selectedTaxProfileId) return nullptr;
  for (const auto& profile : taxProfiles)
    if (profile.id == selectedTaxProfileId) return &profile;
  return nullptr;
}

std::optional<std::int64_t> InvoiceTaxTerms::situsLocation(TaxLocationBasis situs) const {
  return situs == TaxLocationBasis::shop ? shopLocationId : std::nullopt;
}

std::vector<TaxProfile> InvoiceTaxTerms::profilesForSitus() const {
  return TaxService::profilesForLocation(taxProfiles, taxSitus, situsLocation(taxSitus));
}

// The order of preference is a default profile, then the selected shop's own, then the first
// candidate, then the fallback. The fallback is returned without checking it against the situs.
std::optional<TaxProfile> InvoiceTaxTerms::preferredProfileForSitus(
    const std::vector<TaxProfile>& profiles, TaxLocationBasis situs,
    const std::optional<TaxProfile>& fallback) const {
  const auto candidates = TaxService::profilesForLocation(profiles, situs, situsLocation(situs));
  for (const auto& profile : candidates)
    if (profile.isDefault) return profile;
  // The check for a set shopLocationId matters: two empty optionals compare equal, so without it a
  // profile with no location would pass as the shop's own.
  if (situs == TaxLocationBasis::shop && shopLocationId)
    for (const auto& profile : candidates)
      if (profile.organizationLocationId == shopLocationId) return profile;
  if (!candidates.empty()) return candidates.front();
  return fallback;
}

void InvoiceTaxTerms::selectProfile(const TaxProfile& profile) {
  selectedTaxProfileId = profile.id;
  taxRateController->setText(taxRateFieldText(profile.combinedRate()));
}

// A current profile that still fits is kept, even if another would be preferred. Otherwise the
// selection is cleared, and when no profile is found the rate field keeps its text and acts as a
// custom rate.
void InvoiceTaxTerms::onTaxSitusChanged(TaxLocationBasis situs) {
  taxSitus = situs;
  if (const TaxProfile* current = selectedTaxProfile();
      current && fitsSitus(*current, situs, shopLocationId))
    return;
  selectedTaxProfileId.reset();
  if (auto found = preferredProfileForSitus(taxProfiles, situs)) selectProfile(*found);
}

// The shop is remembered under the customer situs too, but it affects the profile only under the
// shop situs.
void InvoiceTaxTerms::onShopLocationChanged(std::optional<std::int64_t> locationId) {
  shopLocationId = locationId;
  if (taxSitus != TaxLocationBasis::shop) return;
  if (auto found = preferredProfileForSitus(taxProfiles, TaxLocationBasis::shop))
    selectProfile(*found);
}

void InvoiceTaxTerms::onProfileChosen(std::optional<std::int64_t> profileId) {
  selectedTaxProfileId = profileId;
  if (const TaxProfile* profile = selectedTaxProfile()) selectProfile(*profile);
}

// Text that gives no number is no complaint; it simply counts as a zero rate. Exactly 100 is
// accepted.
std::optional<std::string> InvoiceTaxTerms::customRateError() const {
  const auto percent = fieldNumber(taxRateController->text(), ui::NumberKind::percent);
  if (percent && *percent > Money::fromInt(kMaxCustomRatePercent)) return kRateTooHigh;
  return std::nullopt;
}

// A profile decides only if it has rates; one with an empty list falls through to the field. There
// "8.25" becomes 0.0825, and "150" becomes 0 because of its error.
Money InvoiceTaxTerms::taxRate() const {
  if (const TaxProfile* profile = selectedTaxProfile(); profile && !profile->rates.empty())
    return profile->combinedRate();
  if (customRateError()) return Money();
  const Money percent = fieldNumber(taxRateController->text(), ui::NumberKind::percent).value_or(Money());
  return *Money::divide(percent, kHundred, Money::kPlaces);
}

// The hints matter only to a profile, which may tax parts and services differently. A custom rate
// is a single line named by taxLabel and applies to the whole subtotal.
TaxComputation InvoiceTaxTerms::taxComputation(Money subtotal,
                                               const std::vector<TaxableLineHint>& hints) const {
  if (!taxEnabled) return {};
  if (const TaxProfile* profile = selectedTaxProfile(); profile && !profile->rates.empty())
    return TaxService::computeFromProfile(*profile, subtotal, hints);
  return TaxService::computeFromRates({TaxRateLine{.name = taxLabel, .rate = taxRate()}}, subtotal);
}

InvoiceTotals InvoiceTaxTerms::totals(Money subtotal,
                                      const std::vector<TaxableLineHint>& hints) const {
  const TaxComputation computation = taxComputation(subtotal, hints);
  InvoiceTotals out;
  out.subtotal = subtotal;
  out.taxEnabled = taxEnabled;
  // A computation that names no taxable part means the whole subtotal is taxable.
  if (taxEnabled) out.taxable = computation.taxableSubtotal.value_or(subtotal);
  out.taxAmount = computation.totalTax;
  out.total = saturatingAdd(subtotal, computation.totalTax);
  const TaxProfile* profile = selectedTaxProfile();
  out.taxName = profile ? profile->name : taxLabel;
  out.taxRatePercent = taxEnabled ? taxRate() * kHundred : Money();
  out.breakdown = computation.breakdown;
  return out;
}

InvoiceTaxToSave InvoiceTaxTerms::toSave(Money subtotal,
                                         const std::vector<TaxableLineHint>& hints) const {
  InvoiceTaxToSave out;
  // Set before the return for tax off, so the shop is saved in both cases.
  if (taxSitus == TaxLocationBasis::shop) out.organizationLocationId = shopLocationId;
  if (!taxEnabled) return out;
  const TaxComputation computation = taxComputation(subtotal, hints);
  out.taxRate = taxRate();
  out.taxAmount = computation.totalTax;
  out.taxProfileId = selectedTaxProfileId;
  for (const auto& line : computation.breakdown) out.taxBreakdown.push_back(line.toJson());
  out.taxLocationBasis = taxSitus.storedText();
  return out;
}

void InvoiceTaxTerms::selectTerms(const std::string& code) {
  paymentTerms = code;
  // Drops a date picked by hand; otherwise it would go on hiding the new terms.
  dueDate.reset();
}

base::DateTime InvoiceTaxTerms::effectiveDueDate(const base::DateTime& now) const {
  return dueDate ? *dueDate : dueDateFromTerms(paymentTerms, now);
}

std::string InvoiceTaxTerms::dueDateSubtitle() const {
  if (dueDate) return "Custom date";
  return std::string("Based on ") + paymentTermFor(paymentTerms).label;
}

}  // namespace app
