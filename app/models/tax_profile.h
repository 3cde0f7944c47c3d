// Tax profiles: the stacked sales-tax rates of one place where the company works, in the two forms
// they are kept in (backend rows with embedded rates, and the device's local copy).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/utils/money.h"
#include "base/json.h"

namespace app {

// Where the work must be done for a profile to apply. The enumerator order is also the index.
struct TaxLocationBasis {
  enum Value : int { shop = 0, customer = 1, either = 2 };

  constexpr TaxLocationBasis(Value v = customer) : value(v) {}  // NOLINT: implicit on purpose

  // Never fails: anything but "shop" or "either" (any case, padded) is `customer`.
  static TaxLocationBasis fromString(std::optional<std::string_view> text);
  static const std::array<TaxLocationBasis, 3>& values();

  const char* storedText() const;   // "shop", "customer", "either"
  const char* editorLabel() const;  // "Our shop", "Customer", "Either"
  const char* cardLabel() const;    // "Shop", "Customer", "Either"
  int index() const { return static_cast<int>(value); }

  friend bool operator==(TaxLocationBasis, TaxLocationBasis) = default;

  Value value;
};

// One named rate of a profile; `rate` is a fraction (0.056 is 5.6 %).
struct TaxRateLine {
  std::optional<std::int64_t> id;
  std::string name;
  Money rate;
  std::int64_t sortOrder = 0;

  // Throws base::JsonTypeError when "name" is not text or "rate"/"sort_order" not numbers.
  static TaxRateLine fromJson(const base::Json& map);
  base::Json toJson() const;

  friend bool operator==(const TaxRateLine&, const TaxRateLine&) = default;
};

struct TaxProfile {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> country;
  std::optional<std::string> stateRegion;
  std::optional<std::string> city;
  std::optional<std::string> notes;
  bool isDefault = false;
  bool taxParts = true;
  bool taxServices = true;
  TaxLocationBasis locationBasis = TaxLocationBasis::customer;
  std::optional<std::int64_t> organizationLocationId;
  std::vector<TaxRateLine> rates;  // ascending by sortOrder

  // Reads a backend row (rates under "tax_profile_rates") or a local copy object (under "rates").
  // Throws base::JsonTypeError for a text or number field of the wrong kind.
  static TaxProfile fromJson(const base::Json& map);
  // The local copy object; "id" keys are left out while ids are none.
  base::Json toJson() const;

  // The exact sum of the rates; nothing is rounded.
  Money combinedRate() const;
  // City, region and country, trimmed, blanks left out, joined with ", ".
  std::string locationHint() const;

  friend bool operator==(const TaxProfile&, const TaxProfile&) = default;
};

}  // namespace app
