/*
 * Carries a host-vehicle requirement between its saved JSON, the columns of a BOM row, and the
 * wording and charge line of a quote. A spec starts from fromBomMap, where the organization's
 * policy fills gaps, or from fromJson. A prep mode of inherit survives both, and the quote text
 * and charge line write nothing for it, so resolved has to run before them. Text of an unknown or
 * missing choice reads as that choice's fallback instead of failing.
 */
#include "app/services/assembly_boms/host_vehicle_requirements.h"

#include <cstdio>

#include "app/utils/unicode_text.h"
#include "base/time.h"

namespace app {

// Written with an escape for its first letter: the stored text is the four letters quotes and
// peers read, unchanged.
const char* const HostVehicleSpec::kMinimumKey = "\x73pec";

namespace {

// Null and other non-text values count as missing, but an empty string comes back as a value.
// Callers that care test with blank.
std::optional<std::string> textAt(const base::Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool blank(const std::optional<std::string>& text) {
  return !text || trimText(*text).empty();
}

// An empty optional equals none of the literals, so missing text ends at any, as does unknown
// text. The match is exact: "Truck" is any too.
HostVehicleKind kindFrom(const std::optional<std::string>& text) {
  if (text == "tractor") return HostVehicleKind::tractor;
  if (text == "chassis") return HostVehicleKind::chassis;
  if (text == "truck") return HostVehicleKind::truck;
  return HostVehicleKind::any;
}

// Two spellings of each choice are read, but hostSupplyChoiceKey writes just the short one, so
// "companyProvided" becomes "company" once saved again.
HostSupplyChoice supplyFrom(const std::optional<std::string>& text) {
  if (text == "company" || text == "companyProvided") return HostSupplyChoice::companyProvided;
  if (text == "customer" || text == "customerSupplied") return HostSupplyChoice::customerSupplied;
  return HostSupplyChoice::ask;
}

// A tiny negative such as -0.001 formats as "-0.00"; the sign is dropped so that a quote doesn't
// show a negative zero.
std::string twoDecimals(double amount) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  std::string out = buf;
  return out == "-0.00" ? "0.00" : out;
}

// A missing value becomes an explicit null, which keeps its key in the written object.
base::Json orNull(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

base::Json orNull(const std::optional<double>& value) {
  return value ? base::Json(*value) : base::Json();
}

std::optional<double> numberAt(const base::Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return base::json::as<double>(*it);
}

// None for a missing key leaves the default to the caller, and the callers differ:
// include_host_vehicle falls to false, the customer-supplied flag of a BOM to the policy's.
std::optional<bool> flagAt(const base::Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return base::json::as<bool>(*it);
}

// Entries that aren't objects, and brands with nothing filled in, are left out; the rest keep
// their order.
std::vector<HostVehicleBrand> brandsFrom(const base::Json& map, const char* key) {
  std::vector<HostVehicleBrand> out;
  auto it = map.find(key);
  if (it == map.end() || !it->is_array()) return out;
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    HostVehicleBrand brand = HostVehicleBrand::fromJson(entry);
    if (!brand.isEmpty()) out.push_back(std::move(brand));
  }
  return out;
}

// The result is never inherit: a policy that itself says inherit has nothing above it to follow
// and counts as none.
HostPrepChargeMode inheritFrom(HostPrepChargeMode mode, const HostVehiclePolicy& policy) {
  if (mode != HostPrepChargeMode::inherit) return mode;
  return policy.prepChargeMode == HostPrepChargeMode::inherit ? HostPrepChargeMode::none
                                                              : policy.prepChargeMode;
}

}  // namespace

HostPrepChargeMode hostPrepChargeModeFrom(const std::optional<std::string>& text) {
  if (text == "tbd") return HostPrepChargeMode::tbd;
  if (text == "fixed") return HostPrepChargeMode::fixed;
  if (text == "inherit") return HostPrepChargeMode::inherit;
  return HostPrepChargeMode::none;
}

// These keys are stored and read back by kindFrom, so a changed spelling here must be read there
// as well, or saved kinds turn into any.
std::string_view hostVehicleKindKey(HostVehicleKind kind) {
  switch (kind) {
    case HostVehicleKind::tractor:
      return "tractor";
    case HostVehicleKind::chassis:
      return "chassis";
    case HostVehicleKind::truck:
      return "truck";
    case HostVehicleKind::any:
      break;
  }
  return "any";
}

std::string_view hostPrepChargeModeKey(HostPrepChargeMode mode) {
  switch (mode) {
    case HostPrepChargeMode::tbd:
      return "tbd";
    case HostPrepChargeMode::fixed:
      return "fixed";
    case HostPrepChargeMode::inherit:
      return "inherit";
    case HostPrepChargeMode::none:
      break;
  }
  return "none";
}

std::string_view hostSupplyChoiceKey(HostSupplyChoice choice) {
  switch (choice) {
    case HostSupplyChoice::companyProvided:
      return "company";
    case HostSupplyChoice::customerSupplied:
      return "customer";
    case HostSupplyChoice::ask:
      break;
  }
  return "ask";
}

// Shown to people and not stored. Quote sentences use it in lower case, so any reads "truck /
// chassis / tractor" there.
std::string_view hostVehicleKindLabel(HostVehicleKind kind) {
  switch (kind) {
    case HostVehicleKind::tractor:
      return "Tractor";
    case HostVehicleKind::chassis:
      return "Chassis";
    case HostVehicleKind::truck:
      return "Truck";
    case HostVehicleKind::any:
      break;
  }
  return "Truck / chassis / tractor";
}

HostVehicleBrand HostVehicleBrand::fromJson(const base::Json& object) {
  return {textAt(object, "brand").value_or(""), textAt(object, "model"), textAt(object, "notes")};
}

// The brand key is written even when empty, while an empty model or notes is left out.
base::Json HostVehicleBrand::toJson() const {
  base::Json out{{"brand", brand}};
  if (model && !model->empty()) out["model"] = *model;
  if (notes && !notes->empty()) out["notes"] = *notes;
  return out;
}

bool HostVehicleBrand::isEmpty() const {
  return trimText(brand).empty() && blank(model) && blank(notes);
}

// Brand "A", model "B" and notes "C" give "A B — C"; notes alone stand without the dash.
std::string HostVehicleBrand::displayLine() const {
  std::string line = trimText(brand);
  if (!blank(model)) line += " " + trimText(*model);
  if (blank(notes)) return line;
  return line.empty() ? trimText(*notes) : line + " — " + trimText(*notes);
}

// Anything but a filled object gives the default spec.
HostVehicleSpec HostVehicleSpec::fromJson(const base::Json& map) {
  HostVehicleSpec s;
  if (!map.is_object() || map.empty()) return s;
  // True unless the key holds a JSON false: a missing key, null or the text "false" all read as
  // true. fromBomMap goes the other way and leaves the vehicle out when its column is missing.
  auto flag = [&](const char* key) {
    auto it = map.find(key);
    return it == map.end() || !it->is_boolean() || it->get<bool>();
  };
  s.included = flag("included");
  s.kind = kindFrom(textAt(map, "kind"));
  s.minimumText = textAt(map, HostVehicleSpec::kMinimumKey);
  s.brands = brandsFrom(map, "brands");
  s.allowCustomerSupplied = flag("allow_customer_supplied");
  s.disclaimer = textAt(map, "disclaimer");
  s.prepChargeMode = hostPrepChargeModeFrom(textAt(map, "prep_charge_mode"));
  // Only a JSON number is taken; an amount saved as text is ignored.
  if (auto it = map.find("prep_charge_amount"); it != map.end() && it->is_number()) {
    s.prepChargeAmount = it->get<double>();
  }
  s.supplyChoice = supplyFrom(textAt(map, "supply"));
  if (auto it = map.find("bom_id"); it != map.end()) s.bomId = base::json::as<std::int64_t>(*it);
  s.bomName = textAt(map, "bom_name");
  return s;
}

// Allowing a customer-supplied vehicle is content by itself, since it puts a sentence on the
// quote. The kind and the supply choice alone are not.
bool HostVehicleSpec::hasContent() const {
  if (!included) return false;
  bool anyBrand = false;
  for (const auto& b : brands) anyBrand = anyBrand || !b.isEmpty();
  return !blank(minimumText) || anyBrand || allowCustomerSupplied || !blank(disclaimer) ||
         prepChargeMode != HostPrepChargeMode::none;
}

std::string HostVehicleSpec::sectionTitle() const {
  std::string title = std::string(hostVehicleKindLabel(kind)) + " requirements";
  if (blank(bomName)) return title;
  return trimText(*bomName) + " — " + title;
}

std::vector<std::string> HostVehicleSpec::quoteParagraphs() const {
  std::vector<std::string> out;
  if (!included) return out;
  const std::string unit = toLowerText(hostVehicleKindLabel(kind));
  if (!blank(minimumText)) out.push_back("Minimum / preferred spec: " + trimText(*minimumText));
  // Gathered first so that the heading appears only when at least one brand has something to show.
  std::vector<std::string> brandLines;
  for (const auto& b : brands) {
    if (!b.isEmpty()) brandLines.push_back("• " + b.displayLine());
  }
  if (!brandLines.empty()) {
    out.push_back("Preferred " + unit + " options:");
    out.insert(out.end(), brandLines.begin(), brandLines.end());
  }
  if (allowCustomerSupplied) {
    // The supply choice picks the sentence only while customer supply is allowed. When it isn't, a
    // choice of customerSupplied has no sentence of its own.
    switch (supplyChoice) {
      case HostSupplyChoice::customerSupplied:
        out.push_back("Customer will supply the " + unit +
                      ". Build start depends on arrival and prep of that unit.");
        break;
      case HostSupplyChoice::companyProvided:
        out.push_back("We will supply a " + unit + " that meets this spec.");
        break;
      case HostSupplyChoice::ask:
        out.push_back("Customer may supply the " + unit +
                      ", or we can source one that meets this spec. Confirm which applies for "
                      "this quote.");
        break;
    }
  } else if (supplyChoice == HostSupplyChoice::companyProvided || !brands.empty() ||
             !blank(minimumText)) {
    out.push_back("Quoted to the preferred " + unit + " spec above.");
  }
  if (!blank(disclaimer)) out.push_back(trimText(*disclaimer));
  // A fixed charge without an amount adds no sentence, and neither does an unresolved inherit.
  if (prepChargeMode == HostPrepChargeMode::tbd) {
    out.push_back("A " + unit + " prep charge will be added; amount to be determined.");
  } else if (prepChargeMode == HostPrepChargeMode::fixed && prepChargeAmount) {
    out.push_back("A " + unit + " prep charge of " + twoDecimals(*prepChargeAmount) +
                  " is included on this quote.");
  }
  return out;
}

// Keeps the spec as it stands, with blank text, empty brands and an amount whose mode isn't fixed,
// unlike toBomFields. It also carries the supply choice and the BOM's id and name, which
// toBomFields leaves out.
base::Json HostVehicleSpec::toJson() const {
  base::Json brandList = base::Json::array();
  for (const auto& b : brands) brandList.push_back(b.toJson());
  return {{"included", included},
          {"kind", hostVehicleKindKey(kind)},
          {HostVehicleSpec::kMinimumKey, orNull(minimumText)},
          {"brands", std::move(brandList)},
          {"allow_customer_supplied", allowCustomerSupplied},
          {"disclaimer", orNull(disclaimer)},
          {"prep_charge_mode", hostPrepChargeModeKey(prepChargeMode)},
          {"prep_charge_amount", orNull(prepChargeAmount)},
          {"supply", hostSupplyChoiceKey(supplyChoice)},
          {"bom_id", bomId ? base::Json(*bomId) : base::Json()},
          {"bom_name", orNull(bomName)}};
}

// Two modes are in play: raw is what the row says, effective is what it comes to under the policy.
// The amount follows the effective one, the stored mode mostly the raw one.
HostVehicleSpec HostVehicleSpec::fromBomMap(const base::Json& row,
                                            const HostVehiclePolicy& policy) {
  HostVehicleSpec s;
  s.included = flagAt(row, "include_host_vehicle").value_or(false);
  const HostPrepChargeMode raw = hostPrepChargeModeFrom(textAt(row, "host_prep_charge_mode"));
  const HostPrepChargeMode effective = inheritFrom(raw, policy);
  if (effective == HostPrepChargeMode::fixed) {
    s.prepChargeAmount = numberAt(row, "host_prep_charge_amount");
    // The row's own amount wins; the policy's fills in even where the row itself says fixed.
    if (!s.prepChargeAmount) s.prepChargeAmount = policy.prepChargeAmount;
  }
  const auto disclaimer = textAt(row, "host_vehicle_disclaimer");
  s.disclaimer = blank(disclaimer) ? policy.disclaimer : std::optional(trimText(*disclaimer));
  s.kind = kindFrom(textAt(row, "host_vehicle_kind"));
  s.minimumText = textAt(row, "host_vehicle_spec");
  s.brands = brandsFrom(row, "host_vehicle_brands");
  s.allowCustomerSupplied =
      flagAt(row, "allow_customer_supplied_host").value_or(policy.allowCustomerSupplied);
  if (!s.included) {
    s.prepChargeMode = HostPrepChargeMode::none;
  } else {
    // Inherit is kept so that saving the BOM again still follows the policy. With a policy of
    // fixed 350, the spec holds inherit and 350 here, and resolved turns it into fixed 350.
    s.prepChargeMode = raw == HostPrepChargeMode::inherit ? raw : effective;
  }
  // The choice belongs to a quote and no BOM column is read for it, so it starts open.
  s.supplyChoice = HostSupplyChoice::ask;
  if (auto it = row.find("id"); it != row.end()) s.bomId = base::json::as<std::int64_t>(*it);
  s.bomName = textAt(row, "name");
  return s;
}

// Writes the columns that fromBomMap reads, so the names must match on both sides. Pass the spec
// before resolved is applied: a resolved one would store the policy's mode in place of inherit,
// and the BOM would stop following later policy changes.
base::Json HostVehicleSpec::toBomFields() const {
  const auto trimmedOrNull = [](const std::optional<std::string>& text) {
    return blank(text) ? base::Json() : base::Json(trimText(*text));
  };
  base::Json brandList = base::Json::array();
  for (const auto& b : brands)
    if (!b.isEmpty()) brandList.push_back(b.toJson());
  return {{"include_host_vehicle", included},
          {"host_vehicle_kind", hostVehicleKindKey(kind)},
          {"host_vehicle_spec", trimmedOrNull(minimumText)},
          {"host_vehicle_brands", std::move(brandList)},
          {"allow_customer_supplied_host", allowCustomerSupplied},
          {"host_vehicle_disclaimer", trimmedOrNull(disclaimer)},
          {"host_prep_charge_mode", hostPrepChargeModeKey(prepChargeMode)},
          {"host_prep_charge_amount",
           prepChargeMode == HostPrepChargeMode::fixed ? orNull(prepChargeAmount) : base::Json()}};
}

// Gives a copy with the policy's answers filled in, leaving this spec alone. A spec with its own
// mode, none included, keeps it; its own amount and disclaimer also win over the policy's.
HostVehicleSpec HostVehicleSpec::resolved(const HostVehiclePolicy& policy) const {
  const HostPrepChargeMode mode = inheritFrom(prepChargeMode, policy);
  HostVehicleSpecChanges changes;
  changes.prepChargeMode = mode;
  if (mode == HostPrepChargeMode::fixed) {
    changes.prepChargeAmount = prepChargeAmount ? prepChargeAmount : policy.prepChargeAmount;
  } else {
    // An empty amount in the changes means "leave as is", so dropping an old one takes the
    // separate flag.
    changes.clearPrepAmount = true;
  }
  changes.disclaimer = blank(disclaimer) ? policy.disclaimer : disclaimer;
  return copyWith(changes);
}

// An empty field in the changes keeps the present value. The clear flags come last, so a clear
// wins over a value given in the same call.
HostVehicleSpec HostVehicleSpec::copyWith(const HostVehicleSpecChanges& c) const {
  HostVehicleSpec s = *this;
  if (c.included) s.included = *c.included;
  if (c.disclaimer) s.disclaimer = c.disclaimer;
  if (c.prepChargeMode) s.prepChargeMode = *c.prepChargeMode;
  if (c.prepChargeAmount) s.prepChargeAmount = c.prepChargeAmount;
  if (c.supplyChoice) s.supplyChoice = *c.supplyChoice;
  if (c.clearPrepAmount) s.prepChargeAmount.reset();
  if (c.clearBom) {
    s.bomId.reset();
    s.bomName.reset();
  }
  return s;
}

// One line of quantity 1, or none when the vehicle is left out or there is no charge to show.
// Unlike the quote's sentences, the wording doesn't vary with the kind.
std::optional<DocumentLineInput> HostVehicleSpec::prepChargeLine() const {
  if (!included) return std::nullopt;
  DocumentLineInput line;
  line.quantity = Money::fromInt(1);
  if (prepChargeMode == HostPrepChargeMode::tbd) {
    // No unit price is set while the amount is open.
    line.description = "Chassis / tractor prep (amount to be determined)";
    return line;
  }
  if (prepChargeMode == HostPrepChargeMode::fixed && prepChargeAmount) {
    line.description = "Chassis / tractor prep";
    line.unitPrice = Money::fromDouble(*prepChargeAmount);
    return line;
  }
  return std::nullopt;
}

// Matches by prefix, which covers both wordings of prepChargeLine. Those must keep this beginning,
// or the lines already made would no longer be recognized.
bool HostVehicleSpec::isPrepChargeDescription(std::string_view description) {
  return description.starts_with("Chassis / tractor prep");
}

HostVehiclePolicy HostVehiclePolicy::fromMap(const base::Json& row) {
  HostVehiclePolicy p;
  if (!row.is_object()) return p;
  if (auto d = textAt(row, "disclaimer")) p.disclaimer = trimText(*d);
  p.prepChargeMode = hostPrepChargeModeFrom(textAt(row, "prep_charge_mode"));
  p.prepChargeAmount = numberAt(row, "prep_charge_amount");
  // An organization that has stored no answer allows customer-supplied vehicles.
  p.allowCustomerSupplied = flagAt(row, "allow_customer_supplied").value_or(true);
  return p;
}

base::Json HostVehiclePolicy::toMap() const {
  // Inherit is stored as none, the same reading inheritFrom gives it. The amount is written for a
  // fixed charge alone, so saving with another mode clears the earlier amount.
  const HostPrepChargeMode stored =
      prepChargeMode == HostPrepChargeMode::inherit ? HostPrepChargeMode::none : prepChargeMode;
  return {{"disclaimer", blank(disclaimer) ? base::Json() : base::Json(trimText(*disclaimer))},
          {"prep_charge_mode", hostPrepChargeModeKey(stored)},
          {"prep_charge_amount",
           stored == HostPrepChargeMode::fixed ? orNull(prepChargeAmount) : base::Json()},
          {"allow_customer_supplied", allowCustomerSupplied},
          {"updated_at", base::DateTime::nowUtc().toIso8601String()}};
}

}  // namespace app
