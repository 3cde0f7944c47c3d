// The pure tax arithmetic: stacked rates, rate labels, taxable amounts and place-of-work matching.
#include "app/services/tax/tax_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Rates go through this as well as amounts, since both are held as Money. The parse result is
// dereferenced unchecked, so the text has to be a valid decimal.
Money m(const char* text) {
  return *Money::parse(text);
}

// Numbers the lines from 0 in the order written, so a table row can list its expected breakdown in
// the same order as its rates.
std::vector<TaxRateLine> rates(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<TaxRateLine> out;
  std::int64_t order = 0;
  for (const auto& [name, rate] : list)
    out.push_back({.name = name, .rate = m(rate), .sortOrder = order++});
  return out;
}

TEST(TaxServiceComputeTest, StackedRatesTable) {
  const struct {
    const char* what;
    const char* subtotal;
    std::vector<TaxRateLine> rates;
    std::vector<std::pair<std::string, const char*>> lines;  // name, amount
    const char* total;
    // The sum of the rates that produced a line. Skipped rates stay out of it: 0, -0.02 and 0.01
    // combine to 0.01, not -0.01.
    const char* combined;
  } cases[] = {
      {"state and city",
       "1234.56",
       rates({{"State", "0.056"}, {"City", "0.023"}}),
       {{"State", "69.14"}, {"City", "28.39"}},
       "97.53",
       "0.079"},
      {"exact halves round up",
       "99.99",
       rates({{"State", "0.05"}, {"City", "0.0025"}}),
       {{"State", "5.00"}, {"City", "0.25"}},
       "5.25",
       "0.0525"},
      {"zero and negative rates skipped",
       "100",
       rates({{"Zero", "0"}, {"Credit", "-0.02"}, {" ", "0.01"}}),
       {{"Tax", "1.00"}},
       "1.00",
       "0.01"},
      {"no rates", "100", {}, {}, "0", "0"},
      {"a half cent on the exact value",
       "1.005",
       rates({{"All", "1"}}),
       {{"All", "1.01"}},
       "1.01",
       "1"},
      {"negative subtotal rounds away from zero",
       "-0.5",
       rates({{"State", "0.05"}}),
       {{"State", "-0.03"}},
       "-0.03",
       "0.05"},
  };
  for (const auto& c : cases) {
    // The id and name have no part in the arithmetic. They have to come back unchanged in every
    // row, even the one without rates.
    const auto result = TaxService::computeFromRates(c.rates, m(c.subtotal), 7, "P");
    // An assertion that stops the test, because the loop below indexes the breakdown by the
    // expected count and would read past the end of a shorter one.
    ASSERT_EQ(result.breakdown.size(), c.lines.size()) << c.what;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(result.breakdown[i].name, c.lines[i].first) << c.what;
      EXPECT_EQ(result.breakdown[i].amount, m(c.lines[i].second)) << c.what;
    }
    EXPECT_EQ(result.totalTax, m(c.total)) << c.what;
    EXPECT_EQ(result.combinedRate, m(c.combined)) << c.what;
    // The subtotal is handed back unrounded: 1.005 stays 1.005 although the tax on it is rounded
    // to 1.01.
    EXPECT_EQ(result.taxableSubtotal, m(c.subtotal)) << c.what;
    EXPECT_EQ(result.profileId, 7) << c.what;
    EXPECT_EQ(result.profileName, "P") << c.what;
  }
}

// A whole percentage prints without decimals, and any other with exactly two, so 5.6 becomes
// "5.60%". Rounding happens on the percentage: 0.00005 is 0.005%, a half that goes up to "0.01%".
TEST(TaxServiceComputeTest, RateLabelTable) {
  const struct {
    const char* rate;
    const char* label;
  } cases[] = {{"0.05", "5%"}, {"0.07", "7%"}, {"0.0825", "8.25%"},  {"0.056", "5.60%"},
               {"0", "0%"},    {"1", "100%"},  {"0.00005", "0.01%"}, {"0.123456", "12.35%"}};
  for (const auto& c : cases) EXPECT_EQ(TaxService::rateLabel(m(c.rate)), c.label) << c.rate;
  // A rate read from a double keeps its short decimal: 0.07 stays whole.
  EXPECT_EQ(TaxService::rateLabel(Money::fromDouble(0.07)), "7%");
}

TEST(TaxServiceComputeTest, TaxableSubtotalTable) {
  const TaxProfile partsOnly{.name = "p", .taxParts = true, .taxServices = false};
  const TaxProfile servicesOnly{.name = "s", .taxParts = false, .taxServices = true};
  // Sets neither flag, so the "both" row also checks that parts and services are taxed by default:
  // 100.115 + 50 = 150.115, rounded to 150.12.
  const TaxProfile both{.name = "b"};
  const TaxProfile neither{.name = "n", .taxParts = false, .taxServices = false};
  // The first value tells a part (true) from a service (false).
  const std::vector<TaxableLineHint> mixed = {{true, Money::fromDouble(100.10)},
                                              {false, Money::fromInt(50)},
                                              {true, Money::fromDouble(0.015)}};
  const struct {
    const char* what;
    const TaxProfile& profile;
    std::vector<TaxableLineHint> lines;
    // Counts only when there are no hints. The 999 beside the mixed lines differs from every
    // expected result, so using it by mistake would show.
    const char* subtotal;
    const char* expected;
  } cases[] = {
      // The sum 100.115 is exact, so the half cent rounds up.
      {"parts only", partsOnly, mixed, "999", "100.12"},
      {"services only", servicesOnly, mixed, "999", "50"},
      {"both", both, mixed, "999", "150.12"},
      {"neither", neither, mixed, "999", "0"},
      {"a single half-cent part", partsOnly, {{true, Money::fromDouble(1.005)}}, "0", "1.01"},
      {"no hints, taxed: subtotal unrounded", partsOnly, {}, "10.005", "10.005"},
      {"no hints, nothing taxed", neither, {}, "10.005", "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TaxService::taxableSubtotal(c.lines, c.profile, m(c.subtotal)), m(c.expected))
        << c.what;
}

// Leaving the list out and passing an empty one are different requests. With both flags off, the
// first taxes all of 1000 at 0.05, giving 50, and the second taxes nothing.
TEST(TaxServiceComputeTest, ComputeFromProfileHonoursTheHints) {
  const TaxProfile neither{.id = 5,
                           .name = "Phoenix",
                           .taxParts = false,
                           .taxServices = false,
                           .rates = rates({{"State", "0.05"}})};
  // Without hints the whole subtotal is taxed whatever the flags say.
  const auto whole = TaxService::computeFromProfile(neither, m("1000"));
  EXPECT_EQ(whole.totalTax, m("50"));
  EXPECT_EQ(whole.profileId, 5);
  EXPECT_EQ(whole.profileName, "Phoenix");
  // With an empty list the profile's flags apply: nothing taxed.
  const auto none =
      TaxService::computeFromProfile(neither, m("1000"), std::vector<TaxableLineHint>{});
  EXPECT_EQ(none.totalTax, Money());
  EXPECT_EQ(none.taxableSubtotal, Money());
}

TEST(TaxServiceComputeTest, ProfilesForLocationAtShopSeven) {
  // An absent shop makes a profile that is tied to no shop.
  auto profile = [](const char* name, TaxLocationBasis basis, std::optional<std::int64_t> shop) {
    return TaxProfile{.name = name, .locationBasis = basis, .organizationLocationId = shop};
  };
  // The expected lists keep this order, so moving an entry here means moving it in them too.
  const std::vector<TaxProfile> all = {
      profile("shop 7", TaxLocationBasis::shop, 7),
      profile("shop any", TaxLocationBasis::shop, std::nullopt),
      profile("either 9", TaxLocationBasis::either, 9),
      profile("either any", TaxLocationBasis::either, std::nullopt),
      profile("shop 9", TaxLocationBasis::shop, 9),
      profile("customer", TaxLocationBasis::customer, std::nullopt),
      profile("customer 7", TaxLocationBasis::customer, 7),
  };
  auto names = [](const std::vector<TaxProfile>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.name);
    return out;
  };
  const struct {
    TaxLocationBasis basis;
    // When absent, profiles are not filtered by shop: "shop 9" and "either 9" are then returned
    // for work at the shop, while shop 7 excludes both.
    std::optional<std::int64_t> shop;
    std::vector<std::string> expected;
  } cases[] = {
      // Tied to another shop is left out whatever its basis.
      {TaxLocationBasis::shop, 7, {"shop 7", "shop any", "either any"}},
      {TaxLocationBasis::shop,
       std::nullopt,
       {"shop 7", "shop any", "either 9", "either any", "shop 9"}},
      {TaxLocationBasis::customer,
       std::nullopt,
       {"either 9", "either any", "customer", "customer 7"}},
      // Only work at the shop looks at the shop location.
      {TaxLocationBasis::customer, 7, {"either 9", "either any", "customer", "customer 7"}},
      {TaxLocationBasis::either,
       std::nullopt,
       {"shop 7", "shop any", "either 9", "either any", "shop 9", "customer", "customer 7"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(TaxService::profilesForLocation(all, c.basis, c.shop)), c.expected)
        << c.basis.storedText() << " " << c.shop.value_or(-1);
}

TEST(TaxServiceComputeTest, BreakdownStoredFormReadsBack) {
  const auto computed =
      TaxService::computeFromRates(rates({{"State", "0.056"}, {"City", "0.023"}}), m("1234.56"));
  Json stored = Json::array();
  for (const auto& line : computed.breakdown) stored.push_back(line.toJson());
  EXPECT_EQ(stored[0], Json::parse(R"({"name": "State", "rate": 0.056, "amount": 69.14})"));
  // Passing through text checks that rates and amounts written as JSON numbers read back as equal
  // Money values.
  EXPECT_EQ(TaxService::breakdownFromJson(Json::parse(stored.dump())), computed.breakdown);

  // What is not an array reads as an empty breakdown, and an entry that is not an object, such as
  // the 5, is dropped. A null name becomes "Tax" and a missing amount zero, but " City " keeps its
  // spaces.
  const struct {
    Json value;
    std::vector<TaxBreakdownLine> expected;
  } cases[] = {
      {nullptr, {}},
      {"text", {}},
      {{{"name", "State"}}, {}},
      {Json::parse(R"([{"name": " City ", "rate": 0.02, "amount": 1}, 5])"),
       {{" City ", m("0.02"), m("1")}}},
      {Json::parse(R"([{"name": null, "rate": 0.05}])"), {{"Tax", m("0.05"), Money()}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TaxService::breakdownFromJson(c.value), c.expected) << c.value;
  // Null is tolerated for a name, but a value of the wrong type throws instead of falling back to
  // "Tax".
  EXPECT_THROW(TaxService::breakdownFromJson(Json::parse(R"([{"name": 1}])")), base::JsonTypeError);
  // An amount has to be a JSON number; the string "1" is refused even though its text is numeric.
  EXPECT_THROW(TaxService::breakdownFromJson(Json::parse(R"([{"amount": "1"}])")),
               base::JsonTypeError);
}

}  // namespace
}  // namespace app
