// Markup rules, quotes and publish results as the pricing screens read and write them.
#include "app/show/show_pricing_records.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Columns that are null and keys that are absent must both read as the struct's own defaults:
// scope "default", markup 0, no margin floor, switched on. The comparison is member by member, so
// every field is checked at once, including those the row never mentions.
TEST(ShowPricingRule, AnEmptyRowIsAFallbackRuleThatIsOn) {
  const ShowPricingRule r = ShowPricingRule::fromRow({{"id", "r1"},
                                                      {"name", nullptr},
                                                      {"scope", nullptr},
                                                      {"markup_percent", nullptr},
                                                      {"min_margin_percent", nullptr}});
  EXPECT_EQ(r, (ShowPricingRule{.id = "r1"}));
  EXPECT_EQ(r.describedScope(), "Everything else");
  // A row with no id reads as an empty id instead of throwing. Only a value of the wrong type is
  // an error.
  EXPECT_EQ(ShowPricingRule::fromRow(Json::object()).id, "");
}

TEST(ShowPricingRule, WrongTypesFail) {
  // Each row has exactly one bad value, so a throw can only come from that key. The text "12" is
  // not parsed as a markup, nor "yes" as a switch: values are never converted between types.
  for (const Json& row : {Json{{"id", 7}}, Json{{"markup_percent", "12"}}, Json{{"active", "yes"}},
                          Json{{"scope", 1}}})
    EXPECT_THROW(ShowPricingRule::fromRow(row), base::JsonTypeError) << row.dump();
}

TEST(ShowPricingRule, PayloadHoldsTheTenKeysWithBlanksAsNull) {
  // Apart from the blank name, every field is set away from its default, so a member that
  // toPayload() dropped or left at its default would show up in the comparison.
  ShowPricingRule r{.id = "r1",
                    .name = "",
                    .scope = "part_type",
                    .matchValue = "fitting",
                    .markupPercent = 60,
                    .minMarginPercent = 25,
                    .rounding = "ends_99",
                    .preferCatalogPrice = false,
                    .marketStrategy = "cap_at_market",
                    .marketDeltaPercent = 5,
                    .active = false};
  // The empty name turns into null. The rule's id is not among the keys, so whoever sends the
  // payload must pass the id separately.
  const Json expected = {{"name", nullptr},
                         {"scope", "part_type"},
                         {"match_value", "fitting"},
                         {"markup_percent", 60.0},
                         {"min_margin_percent", 25.0},
                         {"rounding", "ends_99"},
                         {"prefer_catalog_price", false},
                         {"market_strategy", "cap_at_market"},
                         {"market_delta_percent", 5.0},
                         {"active", false}};
  EXPECT_EQ(r.toPayload(), expected);
  // Reading the payload back works although it has no id.
  EXPECT_EQ(ShowPricingRule::fromRow(r.toPayload()).matchValue, "fitting");
}

TEST(ShowPricingRule, ScopeLabels) {
  // The default scope ignores its match value, here "x". For other scopes a missing and an empty
  // match both show as a dash, and a scope outside the table, "brand", is shown as it is stored.
  struct Case {
    std::string scope;
    std::optional<std::string> match;
    std::string label, described;
  } cases[] = {
      {"default", "x", "Everything else", "Everything else"},
      {"part_type", std::nullopt, "Part type", "Part type: \u2014"},
      {"part_type", "fitting", "Part type", "Part type: fitting"},
      {"supplier", "", "Supplier", "Supplier: \u2014"},
      {"part", "1042", "One part", "One part: 1042"},
      {"category", "Hoses", "Category", "Category: Hoses"},
      {"brand", "Acme", "brand", "brand: Acme"},
  };
  for (const Case& c : cases) {
    const ShowPricingRule r{.scope = c.scope, .matchValue = c.match};
    EXPECT_EQ(r.scopeLabel(), c.label) << c.scope;
    EXPECT_EQ(r.describedScope(), c.described) << c.scope;
  }
}

TEST(ShowPriceQuote, ReadsTheProcedureResult) {
  // An array and a null both give no quote, while an empty map gives a quote made of defaults.
  EXPECT_FALSE(ShowPriceQuote::fromJson(Json::array()));
  EXPECT_FALSE(ShowPriceQuote::fromJson(Json()));
  const auto empty = ShowPriceQuote::fromJson(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->priceCents, 0);
  EXPECT_EQ(empty->basis, "markup");
  EXPECT_FALSE(empty->cost);
  // A fractional price is cut, not rounded: 1999.7 becomes 1999 cents. The whole number 10 is
  // accepted for the cost, which is a double.
  const auto q = ShowPriceQuote::fromJson(
      {{"price_cents", 1999.7}, {"cost", 10}, {"markup_percent", 60}, {"rule_id", "r"}});
  EXPECT_EQ(q->priceCents, 1999);
  EXPECT_EQ(q->cost, 10.0);
  EXPECT_EQ(q->ruleId, "r");
  EXPECT_THROW(ShowPriceQuote::fromJson({{"price_cents", "12"}}), base::JsonTypeError);
}

TEST(ShowPriceQuote, Explanations) {
  // A rule name is put in front only for a markup price, and only when it is not empty; "catalog"
  // drops the name "x". An unknown basis such as "something" reads as a markup. Decimals are kept
  // here, so 12.5 stays "12.5%".
  struct Case {
    std::string basis;
    double markup;
    std::optional<std::string> ruleName;
    std::string text;
  } cases[] = {
      {"markup", 60, "Fittings at 60%", "Fittings at 60% \u2014 cost plus 60%"},
      {"markup", 60, "", "Cost plus 60%"},
      {"markup", 12.5, std::nullopt, "Cost plus 12.5%"},
      {"something", 35, std::nullopt, "Cost plus 35%"},
      {"catalog", 60, "x", "Catalog price on the part"},
      {"market_cap", 0, std::nullopt, "Capped at the lowest price seen"},
      {"market_match", 0, std::nullopt, "Matched to the lowest price seen"},
      {"market_undercut", 0, std::nullopt, "Set below the lowest price seen"},
  };
  for (const Case& c : cases) {
    const ShowPriceQuote q{.markupPercent = c.markup, .basis = c.basis, .ruleName = c.ruleName};
    EXPECT_EQ(q.explanation(), c.text) << c.basis << " " << c.markup;
  }
}

TEST(ShowPublishResult, Summaries) {
  // Missing counts are zero, fractions are cut (4.9 gives 4) and unknown keys such as "skipped"
  // are ignored. The sentence about missing prices has a singular and a plural form, and it is
  // left out when nothing was added or updated, even with three parts waiting for a price.
  struct Case {
    Json result;
    std::string summary;
  } cases[] = {
      {{{"created", 3}, {"updated", 0}, {"needs_price", 0}}, "3 added"},
      {{{"created", 2}, {"updated", 1}, {"needs_price", 1}},
       "2 added, 1 updated. 1 has no price yet, so it stayed a draft."},
      {{{"updated", 4.9}, {"needs_price", 2}, {"skipped", 1}},
       "4 updated. 2 have no price yet, so they stayed drafts."},
      {{{"created", 0}, {"updated", 0}, {"needs_price", 3}}, "Nothing to add"},
      {Json("not a map"), "Nothing to add"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowPublishResult::fromJson(c.result).summary(), c.summary) << c.result.dump();
}

}  // namespace
}  // namespace app
