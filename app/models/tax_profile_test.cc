/*
 * Checks how tax profiles are read, written and added up, mostly with tables of small inputs run
 * through one loop. The reading tests build JSON by hand and compare the parsed profile field by
 * field. The round-trip test writes a profile to text and reads it back, so writer and reader must
 * change together. Rates are compared as exact decimal values, without tolerance.
 */
#include "app/models/tax_profile.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Dereferences the parse result unchecked, so `text` must be a valid decimal literal. Starting
// from text keeps rates such as 0.056 free of binary rounding.
Money m(const char* text) {
  return *Money::parse(text);
}

TEST(TaxLocationBasisTest, FromStringTable) {
  const struct {
    std::optional<std::string_view> text;
    TaxLocationBasis expected;
  } cases[] = {
      {" shop ", TaxLocationBasis::shop},       {"SHOP", TaxLocationBasis::shop},
      {"shop", TaxLocationBasis::shop},         {"EITHER", TaxLocationBasis::either},
      {"customer", TaxLocationBasis::customer}, {"job site", TaxLocationBasis::customer},
      {"", TaxLocationBasis::customer},         {std::nullopt, TaxLocationBasis::customer},
  };
  // The input is printed on failure because a table loop reports the same source line for each
  // case; a missing text shows as "(null)".
  for (const auto& c : cases)
    EXPECT_EQ(TaxLocationBasis::fromString(c.text), c.expected) << c.text.value_or("(null)");
}

// The expected arrays are indexed by `index()`, so they must stay in enumerator order: shop,
// customer, either. Reading each stored text back guards against a label that is written but not
// recognized.
TEST(TaxLocationBasisTest, StoredTextAndLabelsFollowTheIndex) {
  const char* stored[] = {"shop", "customer", "either"};
  const char* editor[] = {"Our shop", "Customer", "Either"};
  const char* card[] = {"Shop", "Customer", "Either"};
  for (const auto basis : TaxLocationBasis::values()) {
    EXPECT_STREQ(basis.storedText(), stored[basis.index()]);
    EXPECT_STREQ(basis.editorLabel(), editor[basis.index()]);
    EXPECT_STREQ(basis.cardLabel(), card[basis.index()]);
    EXPECT_EQ(TaxLocationBasis::fromString(basis.storedText()), basis);
  }
}

// An id may be a number or digits in text ("42" gives 42), but "x42" and 4.5 give none. Flags are
// stricter: the text "true" leaves `isDefault` false, and a null `tax_parts` keeps its default of
// true.
TEST(TaxProfileTest, FromJsonReadsLooselyTypedFields) {
  const struct {
    const char* what;
    Json row;
    std::optional<std::int64_t> id;
    bool isDefault, taxParts, taxServices;
  } cases[] = {
      {"id text", {{"id", "42"}}, 42, false, true, true},
      {"letter before the digits", {{"id", "x42"}}, std::nullopt, false, true, true},
      {"real id", {{"id", 4.5}}, std::nullopt, false, true, true},
      {"default as text", {{"id", 7}, {"is_default", "true"}}, 7, false, true, true},
      {"flags",
       {{"is_default", true}, {"tax_services", false}, {"tax_parts", nullptr}},
       std::nullopt,
       true,
       true,
       false},
  };
  for (const auto& c : cases) {
    const auto p = TaxProfile::fromJson(c.row);
    EXPECT_EQ(p.id, c.id) << c.what;
    EXPECT_EQ(p.isDefault, c.isDefault) << c.what;
    EXPECT_EQ(p.taxParts, c.taxParts) << c.what;
    EXPECT_EQ(p.taxServices, c.taxServices) << c.what;
    // No row in the table has a name or a basis, so each one must come out with the fallbacks.
    EXPECT_EQ(p.name, "Tax profile") << c.what;
    EXPECT_EQ(p.locationBasis, TaxLocationBasis::customer) << c.what;
  }
}

TEST(TaxProfileTest, FromJsonBackendRowWithEmbeddedRates) {
  const Json row = Json::parse(R"({
    "id": 3, "organization_id": "o", "name": "  Phoenix  ", "country": "US",
    "state_region": " AZ", "city": null, "notes": "", "is_default": true,
    "location_basis": " Shop ", "organization_location_id": "9",
    "tax_profile_rates": [
      {"id": 12, "name": "City", "rate": 0.023, "sort_order": 2},
      {"id": 10, "name": "  ", "rate": 0.056, "sort_order": 0},
      "not a rate",
      {"id": "11", "name": "County", "rate": null, "sort_order": 1.9}
    ],
    "rates": [{"name": "ignored", "rate": 0.5}]
  })");
  const auto p = TaxProfile::fromJson(row);
  EXPECT_EQ(p.id, 3);
  EXPECT_EQ(p.name, "Phoenix");
  EXPECT_EQ(p.stateRegion, " AZ");  // kept as stored
  EXPECT_EQ(p.city, std::nullopt);
  EXPECT_EQ(p.notes, "");
  EXPECT_EQ(p.locationBasis, TaxLocationBasis::shop);
  EXPECT_EQ(p.organizationLocationId, 9);
  // The rows arrive as 12, 10, 11 and must be sorted. The blank name becomes "Tax", the null rate
  // zero and the sort order 1.9 is cut to 1; the text entry is dropped without failing the read.
  const std::vector<TaxRateLine> expected = {
      {.id = 10, .name = "Tax", .rate = m("0.056"), .sortOrder = 0},
      {.id = 11, .name = "County", .rate = Money(), .sortOrder = 1},
      {.id = 12, .name = "City", .rate = m("0.023"), .sortOrder = 2},
  };
  EXPECT_EQ(p.rates, expected);
  // 0.056 + 0 + 0.023 = 0.079; the 0.5 under "rates" would show here if both lists were read.
  EXPECT_EQ(p.combinedRate(), m("0.079"));
}

TEST(TaxProfileTest, NullEmbeddedRatesFallBackToTheLocalCopyKey) {
  const auto p = TaxProfile::fromJson(
      {{"tax_profile_rates", nullptr}, {"rates", {{{"name", "State"}, {"rate", 0.05}}}}});
  ASSERT_EQ(p.rates.size(), 1u);
  EXPECT_EQ(p.rates[0].name, "State");
  // A "rates" value that is no list counts as no rates instead of throwing.
  EXPECT_EQ(TaxProfile::fromJson({{"rates", "x"}}).rates.size(), 0u);
}

// Unlike ids, a rate or sort order given as text is refused, even when it would parse as a number.
TEST(TaxProfileTest, FieldsOfTheWrongKindFailTheRead) {
  const Json cases[] = {
      {{"name", 5}},
      {{"country", true}},
      {{"location_basis", 1}},
      {{"rates", {{{"rate", "0.05"}}}}},
      {{"rates", {{{"sort_order", "1"}}}}},
      {{"rates", {{{"name", 3}}}}},
  };
  for (const auto& c : cases) EXPECT_THROW(TaxProfile::fromJson(c), base::JsonTypeError) << c;
}

TEST(TaxProfileTest, LocalCopyRoundTrip) {
  const TaxProfile profile{
      .name = "Mesa",
      .country = "US",
      .city = "Mesa",
      .taxServices = false,
      .locationBasis = TaxLocationBasis::either,
      .rates = {{.name = "State", .rate = m("0.056"), .sortOrder = 0},
                {.id = 4, .name = "City", .rate = m("0.0175"), .sortOrder = 1}}};
  const Json json = profile.toJson();
  // The profile and its first rate have no id, so their keys must be absent, while other unset
  // fields are written as null.
  EXPECT_FALSE(json.contains("id"));
  EXPECT_FALSE(json["rates"][0].contains("id"));
  EXPECT_EQ(json["rates"][1]["id"], 4);
  EXPECT_EQ(json["location_basis"], "either");
  EXPECT_TRUE(json["state_region"].is_null());
  EXPECT_TRUE(json["organization_location_id"].is_null());
  // Through text, as the copy is stored: the rates come back exactly.
  EXPECT_EQ(TaxProfile::fromJson(Json::parse(json.dump())), profile);
}

TEST(TaxProfileTest, LocationHint) {
  const struct {
    std::optional<std::string> city, region, country;
    const char* hint;
  } cases[] = {
      {"Phoenix", "AZ", "US", "Phoenix, AZ, US"},
      {std::nullopt, "AZ", "US", "AZ, US"},
      {"  Phoenix ", std::nullopt, "US", "Phoenix, US"},
      {" ", "", std::nullopt, ""},
  };
  // Blank parts must vanish together with their separator, so a profile with nothing usable gives
  // an empty hint, not stray commas.
  for (const auto& c : cases) {
    const TaxProfile p{.name = "x", .country = c.country, .stateRegion = c.region, .city = c.city};
    EXPECT_EQ(p.locationHint(), c.hint);
  }
}

// A profile without rates sums to zero, so callers need no special case for an empty list.
TEST(TaxProfileTest, CombinedRateIsExact) {
  const TaxProfile none{.name = "x"};
  EXPECT_EQ(none.combinedRate(), Money());
  const TaxProfile two{
      .name = "x", .rates = {{.name = "a", .rate = m("0.056")}, {.name = "b", .rate = m("0.02")}}};
  EXPECT_EQ(two.combinedRate(), m("0.076"));
}

}  // namespace
}  // namespace app
