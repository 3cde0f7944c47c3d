/*
 * Loads, caches and edits an organization's tax profiles, and computes tax from their rates with
 * exact decimal arithmetic. A listing is answered from memory, then from the backend, then from
 * the copy in preferences. Writes go to the backend first; after success they drop the memory and
 * list again, which also refreshes the copy. The public calls that use the held profiles or label
 * first adopt the current organization, so nothing held for another one is returned. The
 * calculation functions are static and touch none of this state.
 */
#include "app/services/tax/tax_service.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

// Upper limit for a stored rate: rates are fractions, so 1 means 100%.
const Money kOne = Money::fromInt(1);

std::string localCopyKey(const std::string& orgId) {
  return std::string(TaxService::kProfilesKey) + ":" + orgId;
}

// Trims before deciding, so " Mesa " is stored as "Mesa" and "  " as null rather than as blank
// text.
base::Json nullIfBlank(const std::optional<std::string>& value) {
  std::string trimmed = trimmedText(value);
  return trimmed.empty() ? base::Json() : base::Json(std::move(trimmed));
}

// amount × rate rounded once to the cent, on the exact product (the Money product would round
// to nine places first, which can move a value across a half cent).
Money centsOfProduct(Money amount, Money rate) {
  Money::Units product = 0;
  // When the exact product does not fit, the ordinary Money product is used, with its extra
  // rounding step.
  if (__builtin_mul_overflow(amount.units(), rate.units(), &product))
    return (amount * rate).roundedTo(2);
  // The product counts 10^-18; a cent is 10^16 of those.
  constexpr Money::Units kPerCent = static_cast<Money::Units>(10'000'000'000'000'000LL);
  // Division truncates toward zero and the remainder takes the product's sign, so the two checks
  // below round halves away from zero. For 0.10 × 0.05 the units are 100,000,000 × 50,000,000 =
  // 5×10^15: no whole cent, but twice the rest equals kPerCent, giving 0.01. With -0.10 the result
  // is -0.01.
  Money::Units cents = product / kPerCent;
  const Money::Units rest = product % kPerCent;
  if (rest * 2 >= kPerCent) ++cents;
  if (rest * 2 <= -kPerCent) --cents;
  // Money counts units of 10^-9, so one cent is 10,000,000 of them.
  return Money::fromUnits(cents * 10'000'000);
}

// Shared by backend rows and the decoded local copy. Anything but an array gives an empty list,
// and elements that are not objects are skipped.
std::vector<TaxProfile> readProfileList(const base::Json& rows) {
  std::vector<TaxProfile> profiles;
  if (!rows.is_array()) return profiles;
  for (const auto& row : rows)
    if (row.is_object()) profiles.push_back(TaxProfile::fromJson(row));
  return profiles;
}

}  // namespace

TaxBreakdownLine TaxBreakdownLine::fromJson(const base::Json& map) {
  // A missing or null number reads as zero, but a number held as text, such as "0.05", throws
  // instead of silently becoming zero tax.
  auto number = [&](const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return Money();
    if (!it->is_number())
      throw base::JsonTypeError(std::string("field \"") + key + "\" is no number");
    return Money::fromJson(*it).value_or(Money());
  };
  TaxBreakdownLine line;
  line.name = base::json::optional<std::string>(map, "name").value_or("Tax");
  line.rate = number("rate");
  line.amount = number("amount");
  return line;
}

base::Json TaxBreakdownLine::toJson() const {
  return {{"name", name}, {"rate", rate.toJson()}, {"amount", amount.toJson()}};
}

TaxService& TaxService::instance() {
  // The object is never deleted, so it stays usable while other statics are destroyed at exit.
  static TaxService* service = new TaxService();
  return *service;
}

// An empty id counts as no organization. Callers take this value before they suspend and compare
// it again afterwards to notice a switch.
std::optional<std::string> TaxService::currentOrganizationId_() const {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

// Has to run before profiles_ or taxLabel_ is read. Callers without an organization pass "", which
// counts as an owner of its own, so signing out also drops what was held.
void TaxService::adoptOrganization_(const std::string& orgId) {
  if (orgId == heldOrganizationId_) return;
  heldOrganizationId_ = orgId;
  profiles_.reset();
  taxLabel_.reset();
}

// Clears memory only; the local copy stays and the held organization id is unchanged.
void TaxService::clearCache() {
  profiles_.reset();
  taxLabel_.reset();
}

base::Future<std::vector<TaxProfile>> TaxService::fetchProfiles_(std::string orgId) {
  auto query = SupaLoom::client()->from("tax_profiles");
  // The order matters beyond display, because getDefaultProfile falls back to the first entry. The
  // backend test expects Zeta before Alpha.
  query.select("*, tax_profile_rates(*)").eq("organization_id", orgId).order("name");
  co_return readProfileList(co_await query.list());
}

// A missing, empty, unparsable or unreadable copy ends as an empty list, so the caller cannot tell
// these cases apart.
base::Future<std::vector<TaxProfile>> TaxService::readLocalCopy_(std::string orgId) {
  try {
    auto store = co_await prefs::Preferences::getInstance();
    const auto text = store->getString(localCopyKey(orgId));
    if (!text || text->empty()) co_return std::vector<TaxProfile>{};
    const auto decoded = base::json::tryParse(*text);
    if (!decoded) co_return std::vector<TaxProfile>{};
    co_return readProfileList(*decoded);
  } catch (const std::exception&) {
    // A copy that cannot be read is as good as none.
  }
  co_return std::vector<TaxProfile>{};
}

// The arguments are taken by value because the coroutine may still need them after suspending. An
// empty list is written too, replacing an older copy so that deleted profiles do not reappear
// offline.
base::Future<void> TaxService::writeLocalCopy_(std::string orgId,
                                               std::vector<TaxProfile> profiles) {
  try {
    base::Json list = base::Json::array();
    for (const auto& profile : profiles) list.push_back(profile.toJson());
    auto store = co_await prefs::Preferences::getInstance();
    co_await store->setString(localCopyKey(orgId), list.dump());
  } catch (const std::exception&) {
    // The copy is a convenience for working offline; the listing stands without it.
  }
}

base::Future<std::vector<TaxProfile>> TaxService::listProfiles(ListOptions options) {
  const auto orgId = currentOrganizationId_();
  adoptOrganization_(orgId.value_or(""));
  // An empty list in memory is also an answer; only a missing one leads to the backend.
  if (!options.forceRefresh && profiles_) co_return *profiles_;

  // An organization switch while this runs must not leave this organization's list in memory.
  auto keep = [this, orgId](const std::vector<TaxProfile>& list) {
    if (currentOrganizationId_() == orgId) {
      // Another call may have adopted a different organization during the wait, even if the user
      // has since switched back. Adopting again makes the held id match the list stored next.
      adoptOrganization_(orgId.value_or(""));
      profiles_ = list;
    }
  };
  if (orgId) {
    std::string failure;
    try {
      auto list = co_await fetchProfiles_(*orgId);
      // An empty listing may mean that the organization still has just its older single rate. The
      // second fetch picks up the profile if the migration made one.
      if (list.empty()) {
        co_await migrateLegacyDefaultIntoProfile_(*orgId);
        list = co_await fetchProfiles_(*orgId);
      }
      keep(list);
      // Handles its own storage errors, so a failed write does not send a good listing into the
      // fallback below.
      co_await writeLocalCopy_(*orgId, list);
      co_return list;
    } catch (const std::exception& e) {
      // co_await is not allowed inside a catch handler, so the message is carried out and the
      // local copy is read after it.
      failure = e.what();
    }
    base::debugConsole("TaxService.listProfiles: " + failure);
    auto local = co_await readLocalCopy_(*orgId);
    // The fallback list is held like a fetched one, so later unforced calls return it without
    // trying the backend until the memory is dropped.
    keep(local);
    co_return local;
  }
  // Without an organization no copy is known to be this user's.
  keep({});
  co_return std::vector<TaxProfile>{};
}

// Failures are logged and swallowed, so listProfiles goes on with its second fetch.
base::Future<void> TaxService::migrateLegacyDefaultIntoProfile_(std::string orgId) {
  std::string failure;
  try {
    auto query = SupaLoom::client()->from("organizations");
    query.select("default_tax_rate, tax_label").eq("id", orgId).limit(1);
    const auto row = co_await query.maybeSingle();
    const Money rate =
        row ? Money::fromJson(row->value("default_tax_rate", base::Json())).value_or(Money())
            : Money();
    // A missing row, an unreadable rate, zero and negative values all end here without making a
    // profile.
    if (rate <= Money()) co_return;
    std::string label =
        row ? trimmedText(base::json::optional<std::string>(*row, "tax_label")) : std::string();
    if (label.empty()) label = "Tax";
    // Saving as default mirrors the same rate back into the organization row, so the source of the
    // migration remains. saveProfile also lists again to return its result; that inner fetch finds
    // the new row and does not migrate a second time.
    co_await saveProfile(TaxProfile{.name = "Default",
                                    .isDefault = true,
                                    .taxParts = true,
                                    .taxServices = true,
                                    .locationBasis = TaxLocationBasis::customer,
                                    .rates = {TaxRateLine{.name = label, .rate = rate}}});
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("TaxService._migrateLegacyDefaultIntoProfile: " + failure);
}

// Searches the listing, so the answer may come from memory. A profile without an id never matches.
base::Future<std::optional<TaxProfile>> TaxService::getProfile(std::int64_t id) {
  for (auto& profile : co_await listProfiles())
    if (profile.id == id) co_return profile;
  co_return std::nullopt;
}

base::Future<std::optional<TaxProfile>> TaxService::getDefaultProfile() {
  const auto profiles = co_await listProfiles();
  for (const auto& profile : profiles)
    if (profile.isDefault) co_return profile;
  // front() on an empty vector is undefined, so an empty listing has to leave first.
  if (profiles.empty()) co_return std::nullopt;
  co_return profiles.front();
}

// Throws without an organization, whereas deleting and setting the default return quietly. If the
// backend call throws, the held list is left as it was.
base::Future<TaxProfile> TaxService::saveProfile(TaxProfile profile) {
  const auto orgId = currentOrganizationId_();
  if (!orgId) throw std::runtime_error(kNoOrganization);
  adoptOrganization_(*orgId);

  std::string name = trimmedText(profile.name);
  if (name.empty()) name = "Tax profile";
  const base::Json values = {
      {"organization_id", *orgId},
      {"name", name},
      {"country", nullIfBlank(profile.country)},
      {"state_region", nullIfBlank(profile.stateRegion)},
      {"city", nullIfBlank(profile.city)},
      {"notes", nullIfBlank(profile.notes)},
      {"is_default", profile.isDefault},
      {"tax_parts", profile.taxParts},
      {"tax_services", profile.taxServices},
      {"location_basis", profile.locationBasis.storedText()},
      {"organization_location_id",
       profile.organizationLocationId ? base::Json(*profile.organizationLocationId) : base::Json()},
      {"updated_at", base::DateTime::nowUtc().toIso8601String()}};

  // A blank line without a rate is left out but keeps its position.
  base::Json rates = base::Json::array();
  Money mirroredRate;
  for (std::size_t i = 0; i < profile.rates.size(); ++i) {
    const auto& line = profile.rates[i];
    // Added before the skip below; 0.056 and 0.023 give a mirrored rate of 0.079.
    mirroredRate += line.rate;
    std::string rateName = trimmedText(line.name);
    // Both conditions are needed: a named line with rate zero is stored, and an unnamed line with
    // a positive rate becomes "Tax". Given a blank line, City at 0.02 and an unnamed 1.5, the
    // stored rows are City 0.02 at position 1 and Tax 1 at position 2.
    if (rateName.empty() && line.rate <= Money()) continue;
    if (rateName.empty()) rateName = "Tax";
    const Money clamped = std::clamp(line.rate, Money(), kOne);
    // Decimal text, so the numeric column gets the exact value.
    rates.push_back({{"name", rateName},
                     {"rate", clamped.toString()},
                     {"sort_order", static_cast<std::int64_t>(i)}});
  }
  // Stays null for a profile that is not the default. With several rates no single name fits, so
  // tax_label is left out and the organization keeps its present label.
  base::Json mirror;
  if (profile.isDefault) {
    mirror = {{"default_tax_rate", mirroredRate.toString()}};
    if (profile.rates.size() == 1) mirror["tax_label"] = profile.rates.front().name;
  }

  // Profile, rates and mirror travel in one call, so a refused rate leaves all three as they were.
  // A null p_id asks for an insert.
  const base::Json saved = co_await SupaLoom::client()->rpc(
      "save_tax_profile", {{"p_id", profile.id ? base::Json(*profile.id) : base::Json()},
                           {"p_values", values},
                           {"p_rates", rates},
                           {"p_mirror", mirror}});
  // Accepts the saved row either alone or as the first element of an array.
  const base::Json row = saved.is_array() && !saved.empty() ? saved.front() : saved;
  TaxProfile stored = TaxProfile::fromJson(row);

  // Must come before getProfile, which would otherwise answer from the list held before the save.
  // The label goes too, since the mirror may have changed it.
  clearCache();
  if (stored.id) {
    if (auto found = co_await getProfile(*stored.id)) co_return *found;
  }
  // Reached when the listing does not contain the profile, for example because it fell back to an
  // older local copy.
  co_return stored;
}

base::Future<void> TaxService::setDefaultProfile(std::int64_t id) {
  const auto orgId = currentOrganizationId_();
  if (!orgId) co_return;
  adoptOrganization_(*orgId);
  co_await SupaLoom::client()->rpc("set_default_tax_profile",
                                   {{"p_organization_id", *orgId},
                                    {"p_id", id},
                                    {"p_updated_at", base::DateTime::nowUtc().toIso8601String()}});
  clearCache();
  // The result is not needed; the call lists again, which refills the memory and the local copy.
  co_await getProfile(id);
}

base::Future<void> TaxService::deleteProfile(std::int64_t id) {
  const auto orgId = currentOrganizationId_();
  if (!orgId) co_return;
  adoptOrganization_(*orgId);
  // The backend removes the profile's rates with it.
  auto query = SupaLoom::client()->from("tax_profiles");
  // The organization filter keeps an id belonging to another organization from matching.
  query.deleteRows().eq("id", id).eq("organization_id", *orgId);
  co_await query.execute();
  clearCache();
  // If this was the last profile and the organization still has a positive default rate, the
  // listing makes a new "Default" profile from it.
  co_await listProfiles({.forceRefresh = true});
}

base::Future<std::string> TaxService::getTaxLabel() {
  const auto orgId = currentOrganizationId_();
  adoptOrganization_(orgId.value_or(""));
  if (taxLabel_) co_return *taxLabel_;
  auto keep = [this, orgId](const std::string& label) {
    // The label is held only if the organization is still the one the call started with; the
    // caller gets its result either way.
    if (currentOrganizationId_() == orgId) taxLabel_ = label;
  };
  if (orgId) {
    try {
      auto query = SupaLoom::client()->from("organizations");
      query.select("tax_label").eq("id", *orgId).limit(1);
      const auto row = co_await query.maybeSingle();
      if (row) {
        // A stored label is returned as it stands; a null one falls through to the label on the
        // device.
        if (auto label = base::json::optional<std::string>(*row, "tax_label")) {
          keep(*label);
          co_return *label;
        }
      }
    } catch (const std::exception&) {
      // Falls back to the label left on this device, then to "Tax".
    }
  }
  std::string label = "Tax";
  try {
    auto store = co_await prefs::Preferences::getInstance();
    if (auto stored = store->getString(kLegacyLabelKey)) label = *stored;
  } catch (const std::exception&) {
  }
  // Fallbacks are held as well, so a label set in the backend later is not seen until the memory
  // is dropped.
  keep(label);
  co_return label;
}

std::vector<TaxProfile> TaxService::profilesForLocation(
    const std::vector<TaxProfile>& profiles, TaxLocationBasis basis,
    std::optional<std::int64_t> organizationLocationId) {
  std::vector<TaxProfile> out;
  for (const auto& profile : profiles) {
    // "either" on one side matches whatever the other side holds.
    const bool basisFits = profile.locationBasis == TaxLocationBasis::either ||
                           basis == TaxLocationBasis::either || profile.locationBasis == basis;
    // The location counts only for the shop basis. When asked for shop and location 7, profiles
    // tied to 7 or to no location pass, and one tied to 8 does not.
    const bool shopFits = basis != TaxLocationBasis::shop || !organizationLocationId ||
                          !profile.organizationLocationId ||
                          profile.organizationLocationId == organizationLocationId;
    if (basisFits && shopFits) out.push_back(profile);
  }
  return out;
}

std::string TaxService::rateLabel(const Money& rate) {
  const Money percent = rate * Money::fromInt(100);
  // Whole percentages are found by comparing with the rounded value: 5.6 rounds to 6, differs, and
  // is shown with two places. Finer rates such as 8.375% are not shown in full.
  if (percent.roundedTo(0) == percent) return percent.toString(0) + "%";
  return percent.toString(2) + "%";
}

Money TaxService::taxableSubtotal(const std::vector<TaxableLineHint>& lines,
                                  const TaxProfile& profile, const Money& subtotal) {
  // With no lines to tell parts from services, the whole subtotal counts as soon as the profile
  // taxes either kind.
  if (lines.empty()) return profile.taxParts || profile.taxServices ? subtotal : Money();
  Money sum;
  // Once there are lines, `subtotal` is ignored. A part of 100 and a service of 50 give 100 under
  // a profile that taxes only parts.
  for (const auto& line : lines)
    if (line.isPart ? profile.taxParts : profile.taxServices) sum += line.total;
  return sum.roundedTo(2);
}

TaxComputation TaxService::computeFromProfile(
    const TaxProfile& profile, const Money& subtotal,
    const std::optional<std::vector<TaxableLineHint>>& lines) {
  // No list and an empty list differ: with both flags off, no list still taxes the subtotal, while
  // an empty one gives zero.
  const Money taxable = lines ? taxableSubtotal(*lines, profile, subtotal) : subtotal;
  return computeFromRates(profile.rates, taxable, profile.id, profile.name);
}

// Every rate applies to the same subtotal, never to another rate's tax. Rounding per line makes
// the total match the printed lines: 0.50 at two rates of 0.05 gives 0.03 + 0.03 = 0.06, while the
// combined 0.10 would give 0.05.
TaxComputation TaxService::computeFromRates(const std::vector<TaxRateLine>& rates,
                                            const Money& subtotal,
                                            std::optional<std::int64_t> profileId,
                                            std::optional<std::string> profileName) {
  TaxComputation result;
  Money total;
  for (const auto& line : rates) {
    // Zero and negative rates produce no line and do not enter combinedRate.
    if (line.rate <= Money()) continue;
    std::string name = trimmedText(line.name);
    if (name.empty()) name = "Tax";
    const Money amount = centsOfProduct(subtotal, line.rate);
    result.breakdown.push_back({std::move(name), line.rate, amount});
    result.combinedRate += line.rate;
    total += amount;
  }
  result.totalTax = total.roundedTo(2);
  result.taxableSubtotal = subtotal;
  result.profileId = profileId;
  result.profileName = std::move(profileName);
  return result;
}

// Elements that are not objects are skipped, but a wrongly typed field inside an object throws and
// ends the whole read.
std::vector<TaxBreakdownLine> TaxService::breakdownFromJson(const base::Json& value) {
  std::vector<TaxBreakdownLine> lines;
  if (!value.is_array()) return lines;
  for (const auto& element : value)
    if (element.is_object()) lines.push_back(TaxBreakdownLine::fromJson(element));
  return lines;
}

}  // namespace app
