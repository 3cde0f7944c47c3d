// The one place where tax is worked out: the organization's tax profiles (loaded from the backend,
// kept in memory and in a local copy per organization) and the exact arithmetic on stacked rates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/models/tax_profile.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// The tax of one rate; `amount` is rounded to the cent. Stored with invoices as
// {"name", "rate", "amount"}.
struct TaxBreakdownLine {
  std::string name;
  Money rate;
  Money amount;

  // Throws base::JsonTypeError when "name" is not text or "rate"/"amount" not numbers.
  static TaxBreakdownLine fromJson(const base::Json& map);
  base::Json toJson() const;

  friend bool operator==(const TaxBreakdownLine&, const TaxBreakdownLine&) = default;
};

struct TaxComputation {
  Money combinedRate;  // the rates that produced a line, unrounded
  Money totalTax;      // the sum of the rounded line amounts
  std::vector<TaxBreakdownLine> breakdown;
  std::optional<Money> taxableSubtotal;
  std::optional<std::int64_t> profileId;
  std::optional<std::string> profileName;
};

// One invoice line as the tax sees it: whether it sells a part or material, and its amount.
struct TaxableLineHint {
  bool isPart = false;
  Money total;
};

class TaxService {
 public:
  static TaxService& instance();

  // The local copy of one organization lives under this key followed by ":" and its id.
  static constexpr const char* kProfilesKey = "baltrune_tax_profiles_v1";
  // A label left by earlier versions; read as a fallback, never written.
  static constexpr const char* kLegacyLabelKey = "baltrune_tax_label";
  static constexpr const char* kNoOrganization =
      "Sign in with an organization to save tax profiles.";

  struct ListOptions {
    bool forceRefresh = false;
  };
  // Never fails for backend or network reasons: falls back to the organization's local copy.
  base::Future<std::vector<TaxProfile>> listProfiles(ListOptions options);
  base::Future<std::vector<TaxProfile>> listProfiles() { return listProfiles({}); }
  base::Future<std::optional<TaxProfile>> getProfile(std::int64_t id);
  // The profile marked default, else the first listed one.
  base::Future<std::optional<TaxProfile>> getDefaultProfile();
  // Inserts (id none) or updates the profile and replaces its rates in one transaction.
  base::Future<TaxProfile> saveProfile(TaxProfile profile);
  base::Future<void> deleteProfile(std::int64_t id);
  base::Future<void> setDefaultProfile(std::int64_t id);
  base::Future<std::string> getTaxLabel();
  void clearCache();

  static std::vector<TaxProfile> profilesForLocation(
      const std::vector<TaxProfile>& profiles, TaxLocationBasis basis,
      std::optional<std::int64_t> organizationLocationId);
  // 0.05 → "5%", 0.0825 → "8.25%", 0.056 → "5.60%".
  static std::string rateLabel(const Money& rate);
  static Money taxableSubtotal(const std::vector<TaxableLineHint>& lines, const TaxProfile& profile,
                               const Money& subtotal);
  // Without `lines` the whole subtotal is taxed whatever the profile's flags.
  static TaxComputation computeFromProfile(
      const TaxProfile& profile, const Money& subtotal,
      const std::optional<std::vector<TaxableLineHint>>& lines = std::nullopt);
  static TaxComputation computeFromRates(const std::vector<TaxRateLine>& rates,
                                         const Money& subtotal,
                                         std::optional<std::int64_t> profileId = std::nullopt,
                                         std::optional<std::string> profileName = std::nullopt);
  // Whatever an invoice's `tax_breakdown` column held; not a list gives no lines.
  static std::vector<TaxBreakdownLine> breakdownFromJson(const base::Json& value);

 private:
  TaxService() = default;

  std::optional<std::string> currentOrganizationId_() const;
  // Forgets what was held for another organization than `orgId`.
  void adoptOrganization_(const std::string& orgId);
  base::Future<std::vector<TaxProfile>> fetchProfiles_(std::string orgId);
  base::Future<std::vector<TaxProfile>> readLocalCopy_(std::string orgId);
  base::Future<void> writeLocalCopy_(std::string orgId, std::vector<TaxProfile> profiles);
  base::Future<void> migrateLegacyDefaultIntoProfile_(std::string orgId);

  std::string heldOrganizationId_;
  std::optional<std::vector<TaxProfile>> profiles_;
  std::optional<std::string> taxLabel_;
};

}  // namespace app
