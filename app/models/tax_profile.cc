/*
 * Tax profiles and their rate lines are read from JSON here and written back. TaxProfile::fromJson
 * builds each line through TaxRateLine::fromJson and sorts the lines, so later steps can rely on
 * their order. Tolerance differs by field: a bad id or flag falls back quietly, while a rate or
 * sort order of the wrong kind throws and stops the whole profile. The location basis travels as
 * text, with fromString and storedText as the two directions.
 */
#include "app/models/tax_profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/utils/text_format.h"

namespace app {

namespace {

// Only A to Z change, whatever the locale, so the bytes of other UTF-8 letters stay intact.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// An integer as is; integer text parses; anything else (reals, letters, null) is none.
std::optional<std::int64_t> looseId(const base::Json& map, std::string_view key) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  // Whole numbers leave here. A real such as 4.5 is neither an integer nor text, so the next check
  // turns it into none.
  if (auto whole = base::json::as<std::int64_t>(*it)) return whole;
  if (!it->is_string()) return std::nullopt;
  const std::string text = trimmedText(it->get<std::string>());
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over: "
  // +42 " gives 42.
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  // The number must use up the whole text. "42a" stops early and a value beyond 64 bits sets ec,
  // and both give none instead of a wrong id.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::optional<std::string> text(const base::Json& map, std::string_view key) {
  return base::json::optional<std::string>(map, key);
}

// Blank text counts as missing, so a name of spaces gets the fallback too.
std::string trimmedOr(const std::optional<std::string>& value, const char* fallback) {
  std::string trimmed = trimmedText(value);
  return trimmed.empty() ? std::string(fallback) : trimmed;
}

// A JSON number (or null) as an exact amount; any other kind is a type error.
Money number(const base::Json& map, std::string_view key) {
  // A missing rate is zero, but a rate stored as text throws, even when the text reads as a
  // number.
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return Money();
  if (!it->is_number())
    throw base::JsonTypeError("field \"" + std::string(key) + "\" is no number");
  return Money::fromJson(*it).value_or(Money());
}

// Reals are cut toward zero, 2.9 to 2 and -2.9 to -2. Missing and null give 0, while text throws.
std::int64_t truncatedInteger(const base::Json& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return 0;
  if (auto whole = base::json::as<std::int64_t>(*it)) return *whole;
  if (!it->is_number())
    throw base::JsonTypeError("field \"" + std::string(key) + "\" is no number");
  const double real = it->get<double>();
  if (!std::isfinite(real)) return 0;
  // Converting a double outside the 64-bit range is undefined, so the value is first held just
  // inside it; the limit is about 9.22e18. NaN has to be gone by now, because clamp would not stop
  // it.
  return static_cast<std::int64_t>(std::trunc(std::clamp(real, -9.2e18, 9.2e18)));
}

// The key stays in the output with null, so an absent text is written out and not just left off.
base::Json textOrNull(const std::optional<std::string>& value) {
  return value ? base::Json(*value) : base::Json();
}

}  // namespace

// Case and outer blanks do not matter, so " SHOP " gives shop. Missing or unknown text gives
// customer and no error.
TaxLocationBasis TaxLocationBasis::fromString(std::optional<std::string_view> text) {
  const std::string key = lowerAscii(trimmedText(text ? std::string(*text) : std::string()));
  if (key == "shop") return shop;
  if (key == "either") return either;
  return customer;
}

const std::array<TaxLocationBasis, 3>& TaxLocationBasis::values() {
  static const std::array<TaxLocationBasis, 3> all = {shop, customer, either};
  return all;
}

// Each text returned here is one that fromString reads back to the same value, so the two must
// change together. The switch has no default branch, which lets compilers warn when an enumerator
// is added.
const char* TaxLocationBasis::storedText() const {
  switch (value) {
    case shop:
      return "shop";
    case either:
      return "either";
    case customer:
      break;
  }
  return "customer";
}

const char* TaxLocationBasis::editorLabel() const {
  switch (value) {
    case shop:
      return "Our shop";
    case either:
      return "Either";
    case customer:
      break;
  }
  return "Customer";
}

// These labels differ from the editor's in one case: shop is "Shop" here and "Our shop" there.
const char* TaxLocationBasis::cardLabel() const {
  switch (value) {
    case shop:
      return "Shop";
    case either:
      return "Either";
    case customer:
      break;
  }
  return "Customer";
}

TaxRateLine TaxRateLine::fromJson(const base::Json& map) {
  TaxRateLine line;
  line.id = looseId(map, "id");
  line.name = trimmedOr(text(map, "name"), "Tax");
  line.rate = number(map, "rate");
  line.sortOrder = truncatedInteger(map, "sort_order");
  return line;
}

// A line without an id leaves the key out, unlike the optional texts of a profile, which are
// written as null.
base::Json TaxRateLine::toJson() const {
  base::Json out = base::Json::object();
  if (id) out["id"] = *id;
  out["name"] = name;
  out["rate"] = rate.toJson();
  out["sort_order"] = sortOrder;
  return out;
}

TaxProfile TaxProfile::fromJson(const base::Json& map) {
  TaxProfile profile;
  const base::Json* rates = nullptr;
  if (map.is_object()) {
    auto it = map.find("tax_profile_rates");
    // The second key is read only when the first is missing or null. An empty array under the
    // first key stands, and the profile then has no rates.
    if (it == map.end() || it->is_null()) it = map.find("rates");
    if (it != map.end()) rates = &*it;
  }
  if (rates && rates->is_array())
    for (const auto& element : *rates)
      if (element.is_object()) profile.rates.push_back(TaxRateLine::fromJson(element));
  // The sort is stable, so lines with equal sort orders keep their stored order. Lines without one
  // count as 0: orders 2, none, 0 come out as none, 0, 2.
  std::stable_sort(
      profile.rates.begin(), profile.rates.end(),
      [](const TaxRateLine& a, const TaxRateLine& b) { return a.sortOrder < b.sortOrder; });

  profile.id = looseId(map, "id");
  profile.organizationLocationId = looseId(map, "organization_location_id");
  profile.name = trimmedOr(text(map, "name"), "Tax profile");
  profile.country = text(map, "country");
  profile.stateRegion = text(map, "state_region");
  profile.city = text(map, "city");
  profile.notes = text(map, "notes");
  // Only JSON booleans count. A flag stored as 1 or "true" is treated as not given.
  auto flag = [&](const char* key) -> std::optional<bool> {
    auto it = map.find(key);
    if (it == map.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  // The comparisons set the defaults for a flag that is not given. An empty optional does not
  // equal true, so is_default becomes false; it also differs from false, so both tax flags become
  // true.
  profile.isDefault = flag("is_default") == true;
  profile.taxParts = flag("tax_parts") != false;
  profile.taxServices = flag("tax_services") != false;
  // The text is kept in a local because the string_view passed on points into it.
  const auto basis = text(map, "location_basis");
  profile.locationBasis =
      TaxLocationBasis::fromString(basis ? std::optional<std::string_view>(*basis) : std::nullopt);
  return profile;
}

// Lines are written under "rates" even if they were read from "tax_profile_rates"; fromJson
// accepts both.
base::Json TaxProfile::toJson() const {
  base::Json out = base::Json::object();
  if (id) out["id"] = *id;
  out["name"] = name;
  out["country"] = textOrNull(country);
  out["state_region"] = textOrNull(stateRegion);
  out["city"] = textOrNull(city);
  out["notes"] = textOrNull(notes);
  out["is_default"] = isDefault;
  out["tax_parts"] = taxParts;
  out["tax_services"] = taxServices;
  out["location_basis"] = locationBasis.storedText();
  out["organization_location_id"] =
      organizationLocationId ? base::Json(*organizationLocationId) : base::Json();
  base::Json list = base::Json::array();
  for (const auto& rate : rates) list.push_back(rate.toJson());
  out["rates"] = std::move(list);
  return out;
}

// Rates are added and not compounded, so 5.6 and 2 give 7.6. A profile without lines gives zero.
Money TaxProfile::combinedRate() const {
  Money sum;
  for (const auto& rate : rates) sum += rate.rate;
  return sum;
}

// Each part is trimmed before the join, so one that is only blanks counts as empty.
std::string TaxProfile::locationHint() const {
  return joinNonEmpty({trimmedText(city), trimmedText(stateRegion), trimmedText(country)}, ", ");
}

}  // namespace app
