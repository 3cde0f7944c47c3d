// The money side of the invoice editor without its widgets: which tax applies (a profile chosen
// by where the work is done, or a custom rate), the tax and totals worked out from the subtotal,
// the payment terms and the due date. The editor's screen holds one and redraws from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/organization_locations.h"
#include "app/services/tax/tax_service.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/text_input.h"

namespace app {

struct PaymentTermOption {
  const char* code;
  const char* label;
  int days;
};
// "due_on_receipt", "net_15" … "net_90", in the order the chips show them.
const std::vector<PaymentTermOption>& paymentTermOptions();
// The entry of a code; an unknown code counts as "net_30".
const PaymentTermOption& paymentTermFor(const std::string& code);
// `now` plus the terms' days as whole 24-hour days.
base::DateTime dueDateFromTerms(const std::string& code, const base::DateTime& now);

// A rate (a fraction) as the rate field shows it in percent: "7" for 0.07, "8.250" for 0.0825.
std::string taxRateFieldText(Money rate);
// "Parts + services", "Parts only", "Services only" or "Nothing taxable".
std::string taxabilityLabel(const TaxProfile& profile);
// The editor's name of a basis: "Our shop", "Customer / job site", "Either location".
std::string situsLabel(TaxLocationBasis basis);
// A drop-down entry: name · rate · taxability ("State · 6.25% · Parts + services").
std::string profileOptionLabel(const TaxProfile& profile);

// What the editor reads when it opens.
struct InvoiceTaxDefaults {
  std::vector<TaxProfile> profiles;
  std::string taxLabel = "Tax";
  std::optional<TaxProfile> defaultProfile;
  std::vector<OrganizationLocationsRow> shopLocations;
};
// Profiles, label and default from the tax service, then the active shop locations (none when
// they cannot be read).
base::Future<InvoiceTaxDefaults> loadInvoiceTaxDefaults();

// What the totals block shows.
struct InvoiceTotals {
  Money subtotal;
  std::optional<Money> taxable;  // only with tax on
  Money taxAmount;
  Money total;
  bool taxEnabled = false;
  std::string taxName;
  Money taxRatePercent;
  std::vector<TaxBreakdownLine> breakdown;

  // "Taxable" shows when the taxable amount is more than 0.009 away from the subtotal.
  bool showsTaxable() const;
  // The single tax row's label, "State (6.25%)".
  std::string singleTaxRowLabel() const;
};

// The tax an invoice was stored with, as the editor takes it back.
struct StoredInvoiceTax {
  Money rate;  // a fraction; 0 leaves the tax as the defaults chose it
  std::optional<std::int64_t> profileId;
  std::optional<std::string> locationBasis;
  std::optional<std::int64_t> organizationLocationId;
};

// What a save stores of the tax.
struct InvoiceTaxToSave {
  Money taxRate;
  Money taxAmount;
  std::optional<std::int64_t> taxProfileId;
  base::Json taxBreakdown = base::Json::array();
  std::optional<std::string> taxLocationBasis;
  std::optional<std::int64_t> organizationLocationId;
};

class InvoiceTaxTerms {
 public:
  // A custom rate above this many percent is no sales tax; it counts as no rate.
  static constexpr int kMaxCustomRatePercent = 100;
  static constexpr const char* kRateTooHigh = "Enter a rate from 0 to 100";

  bool taxEnabled = false;
  std::string taxLabel = "Tax";
  std::vector<TaxProfile> taxProfiles;
  std::optional<std::int64_t> selectedTaxProfileId;
  TaxLocationBasis taxSitus = TaxLocationBasis::customer;
  std::optional<std::int64_t> shopLocationId;
  std::vector<OrganizationLocationsRow> shopLocations;
  std::shared_ptr<ui::TextEditingController> taxRateController =
      ui::TextEditingController::create("0");
  std::string paymentTerms = "net_30";
  // Picked by hand; none while the due date follows the terms.
  std::optional<base::DateTime> dueDate;

  // Takes what was loaded and chooses the first tax; an invoice's stored tax taken before stays.
  void applyDefaults(InvoiceTaxDefaults defaults);
  // The tax of the invoice being edited. Whichever of this and the defaults comes first, the
  // result is the defaults' with the invoice's over them.
  void applyStoredInvoice(StoredInvoiceTax stored);

  const TaxProfile* selectedTaxProfile() const;
  std::vector<TaxProfile> profilesForSitus() const;
  std::optional<TaxProfile> preferredProfileForSitus(
      const std::vector<TaxProfile>& profiles, TaxLocationBasis situs,
      const std::optional<TaxProfile>& fallback = std::nullopt) const;

  void onTaxSitusChanged(TaxLocationBasis situs);
  void onShopLocationChanged(std::optional<std::int64_t> locationId);
  // A choice in the profile drop-down; none is "Custom rate", which keeps the rate field.
  void onProfileChosen(std::optional<std::int64_t> profileId);

  // The custom rate field's complaint, none when it is fine.
  std::optional<std::string> customRateError() const;
  // The effective rate as a fraction.
  Money taxRate() const;
  TaxComputation taxComputation(Money subtotal, const std::vector<TaxableLineHint>& hints) const;
  InvoiceTotals totals(Money subtotal, const std::vector<TaxableLineHint>& hints) const;
  // With tax off: no rate, amount, profile, breakdown or basis; the shop stays with the shop
  // situs either way.
  InvoiceTaxToSave toSave(Money subtotal, const std::vector<TaxableLineHint>& hints) const;

  // A chip tapped: its terms, and the due date follows them again.
  void selectTerms(const std::string& code);
  // The due date shown and saved: the picked one, else from the terms at `now`.
  base::DateTime effectiveDueDate(const base::DateTime& now) const;
  // "Custom date" or "Based on " and the terms' label.
  std::string dueDateSubtitle() const;

 private:
  void selectProfile(const TaxProfile& profile);
  void applyStored(const StoredInvoiceTax& stored);
  std::optional<std::int64_t> situsLocation(TaxLocationBasis situs) const;

  std::optional<StoredInvoiceTax> stored_;
};

}  // namespace app
