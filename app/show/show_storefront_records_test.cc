// Storefront pages as the catalog procedures send them: defaults, one-way overlays, option
// grouping and pre-selection, money and addresses.
#include "app/show/show_storefront_records.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;
using Ids = std::vector<std::string>;

// Pins the fallbacks in fromJson to the values the struct's own initializers give, since the two
// are written separately and could drift apart.
TEST(ShowProductJson, AnEmptyMapTakesEveryDefault) {
  const ShowProduct p = ShowProduct::fromJson(Json::object());
  EXPECT_EQ(p.id, "");
  EXPECT_EQ(p.name, "Product");
  EXPECT_EQ(p.productKind, "machine");
  EXPECT_EQ(p.catalogKind, "equipment");
  EXPECT_EQ(p.displayMode, "auto");
  EXPECT_EQ(p.currency, "USD");
  EXPECT_EQ(p.minOrderQty, 1);
  EXPECT_EQ(p.optionCount, 0);
  EXPECT_FALSE(p.buyable);
  EXPECT_TRUE(p.quotable);
  EXPECT_TRUE(p.configurable);
  EXPECT_FALSE(p.showPartNumber);
  EXPECT_EQ(p.availability, ShowAvailability{});
}

// A null and the string "true" both fail the boolean test, so quotable stays on and buyable stays
// off.
TEST(ShowProductJson, FlagsCountOnlyRealBooleans) {
  EXPECT_TRUE(ShowProduct::fromJson({{"quotable", nullptr}}).quotable);
  EXPECT_FALSE(ShowProduct::fromJson({{"quotable", false}}).quotable);
  EXPECT_FALSE(ShowProduct::fromJson({{"buyable", "true"}}).buyable);
  EXPECT_TRUE(ShowProduct::fromJson({{"buyable", true}}).buyable);
  // Required text accepts a number and turns it into its text form, whereas the optional summary
  // below throws for one.
  EXPECT_EQ(ShowProduct::fromJson({{"id", 42}, {"lead_time_days", 3.9}}).id, "42");
  // Fractions are cut toward zero: -3.9 becomes -3, where rounding down would give -4.
  EXPECT_EQ(ShowProduct::fromJson({{"lead_time_days", -3.9}}).leadTimeDays, -3);
  EXPECT_THROW(ShowProduct::fromJson({{"summary", 5}}), base::JsonTypeError);
}

// The first overlay pushes every flag against its permitted direction and must change nothing; the
// second pushes the permitted way.
TEST(ShowProductJson, AnOverlaySwitchesOneWayOnly) {
  ShowProduct base = ShowProduct::fromJson({{"buyable", true}, {"quotable", false}});
  const Json off = {
      {"buyable", false}, {"show_part_number", false}, {"quotable", true}, {"configurable", true}};
  const ShowProduct same = base.withExtra(&off, nullptr);
  EXPECT_TRUE(same.buyable);
  EXPECT_FALSE(same.quotable);
  EXPECT_TRUE(same.configurable);
  // The null category checks that an overlay cannot erase a value, so "Presses" has to survive,
  // while the sku and the minimum quantity are replaced.
  const Json on = {{"show_part_number", true},
                   {"configurable", false},
                   {"sku", "S-1"},
                   {"category", nullptr},
                   {"min_order_qty", 5}};
  ShowAvailability stock;
  stock.tracked = true;
  const ShowProduct changed =
      ShowProduct::fromJson({{"category", "Presses"}}).withExtra(&on, &stock);
  EXPECT_TRUE(changed.showPartNumber);
  EXPECT_FALSE(changed.configurable);
  EXPECT_EQ(changed.sku, "S-1");
  EXPECT_EQ(changed.category, "Presses");
  EXPECT_EQ(changed.minOrderQty, 5);
  EXPECT_TRUE(changed.availability.tracked);
}

// With no "machine" key the product starts from its defaults, and the overlay and availability
// must still reach it.
TEST(ShowProductDetailJson, AMissingProductStillReadsWithItsOverlay) {
  const ShowProductDetail d = ShowProductDetail::fromJson(
      {{"product_extra", {{"buyable", true}, {"quotable", true}}},
       {"availability", {{"tracked", true}, {"state", "in_stock"}, {"available", 4}}},
       {"views", "[{\"id\":\"a\"}]"}});
  EXPECT_EQ(d.product.name, "Product");
  EXPECT_TRUE(d.product.buyable);
  EXPECT_TRUE(d.product.quotable);
  EXPECT_EQ(d.product.availability.available, 4.0);
  EXPECT_EQ(d.views.size(), 1u);
  EXPECT_EQ(d.organizationName, "Company");
  // A page without views falls back to the seven default camera views.
  EXPECT_EQ(ShowProductDetail::fromJson(Json::object()).effectiveViews().size(), 7u);
  // An array under "machine" is a wrong type and throws, unlike the missing key above.
  EXPECT_THROW(ShowProductDetail::fromJson({{"machine", Json::array()}}), base::JsonTypeError);
}

// Builds one option map. A null group leaves the key out entirely, which differs from passing "",
// so tests can cover both forms of an ungrouped option.
Json opt(const char* id, const char* group, int sort, bool isDefault = false,
         const char* name = "o") {
  Json o = {{"id", id}, {"name", name}, {"sort_order", sort}, {"default_selected", isDefault}};
  if (group) o["option_group"] = group;
  return o;
}

// Groups a and b share sort order 2 and b is declared first, so only the key tie-break puts a
// ahead. The undeclared x follows them, and u1 (no group) and u2 (empty group) end up together in
// the last bucket.
TEST(ShowProductDetailOptions, GroupsByDeclaredOrderThenKeyUngroupedLast) {
  const ShowProductDetail d = ShowProductDetail::fromJson(
      {{"option_groups",
        {{{"key", "b"}, {"name", "B"}, {"sort_order", 2}},
         {{"key", "a"}, {"name", "A"}, {"sort_order", 2}}}},
       {"options",
        {opt("u1", nullptr, 0), opt("x1", "x", 0), opt("b2", " b ", 1, false, "z"),
         opt("b1", "b", 1, false, "y"), opt("a1", "a", 0), opt("u2", "", 0)}}});
  const auto buckets = d.groupedOptions();
  // An assertion that stops the test, because the checks below index into the buckets.
  ASSERT_EQ(buckets.size(), 4u);
  std::vector<std::string> keys;
  for (const auto& b : buckets) keys.push_back(b.group ? b.group->key : "(none)");
  EXPECT_EQ(keys, (Ids{"a", "b", "x", "(none)"}));
  // x has no declaration, so its group must carry the optional, pick-one defaults.
  EXPECT_EQ(buckets[2].group->selection, "single");
  EXPECT_FALSE(buckets[2].group->required);
  Ids b;
  for (const auto& o : buckets[1].options) b.push_back(o.id);
  // " b " is trimmed into the same bucket as "b". Both options have sort order 1, so the names "y"
  // and "z" decide and b1 precedes b2 although it was sent later.
  EXPECT_EQ(b, (Ids{"b1", "b2"}));
  EXPECT_EQ(buckets[3].options.size(), 2u);
}

// Covers the choice within a group and how ungrouped options add to it.
TEST(ShowProductDetailOptions, DefaultSelection) {
  // Fixes the options and varies only the group, mixing g with two ungrouped options of which just
  // "free" is a default.
  auto selection = [](Json group) {
    return ShowProductDetail::fromJson(
               {{"option_groups", {group}},
                {"options",
                 {opt("g2", "g", 2), opt("g1", "g", 1), opt("g3", "g", 3, true),
                  opt("free", nullptr, 0, true), opt("other", nullptr, 1)}}})
        .defaultSelection();
  };
  // Options are listed out of sort order on purpose. The required group must pick g1 (order 1)
  // although g2 comes first, and of the two defaults g3 and g4 the pick-one group keeps only g3. A
  // multi group keeps both of its defaults.
  struct Case {
    const char* name;
    Json group;
    Json options;
    Ids want;
  } cases[] = {
      {"required single, none default",
       {{"key", "g"}, {"selection", "single"}, {"required", true}},
       {opt("g2", "g", 2), opt("g1", "g", 1)},
       {"g1"}},
      {"single, not required, none default", {{"key", "g"}}, {opt("g2", "g", 2)}, {}},
      {"single with a default",
       {{"key", "g"}, {"required", true}},
       {opt("g2", "g", 2), opt("g3", "g", 3, true), opt("g4", "g", 4, true)},
       {"g3"}},
      {"multi",
       {{"key", "g"}, {"selection", "multi"}},
       {opt("g2", "g", 2, true), opt("g1", "g", 1), opt("g3", "g", 3, true)},
       {"g2", "g3"}},
  };
  for (const Case& c : cases) {
    const auto got =
        ShowProductDetail::fromJson({{"option_groups", {c.group}}, {"options", c.options}})
            .defaultSelection();
    EXPECT_EQ(got, c.want) << c.name;
  }
  // g3 is chosen as the group's default, so the required fallback to g1 must not apply; "free"
  // comes after it because the ungrouped bucket is last.
  EXPECT_EQ(selection({{"key", "g"}, {"required", true}}), (Ids{"g3", "free"}));
}

// The rows cover cent padding, thousands separators, lower-case codes, codes without a symbol and
// a missing amount. In the -50 row the whole part is zero, so the minus sign must not depend on
// it.
TEST(ShowMoney, FormatCents) {
  struct Case {
    std::optional<std::int64_t> cents;
    const char* currency;
    const char* want;
  } cases[] = {
      {0, "USD", "$0.00"},
      {5, "USD", "$0.05"},
      {64000, "USD", "$640.00"},
      {1850000, "USD", "$18,500.00"},
      {1234567, "CAD", "$12,345.67"},
      {12345, "EUR", "\u20ac123.45"},
      {1999, "eur", "\u20ac19.99"},
      {1999, "GBP", "\u00a319.99"},
      {500, "SEK", "5.00 SEK"},
      {500, "sek", "5.00 SEK"},
      {-1234, "USD", "$-12.34"},
      {-50, "USD", "$-0.50"},
      {100000000, "AUD", "$1,000,000.00"},
      {std::nullopt, "USD", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(formatCents(c.cents, c.currency), c.want) << c.want;
  // Leaves the currency out to check the default argument.
  EXPECT_EQ(formatCents(100), "$1.00");
}

// The rows drop parts in different places to show that no separator is left behind: a region
// without a city gets no comma, and a blank second line adds no empty line. A bare string is not
// an address map and formats as empty, while a numeric postal code reads as text.
TEST(ShowAddresses, FormatAndWrite) {
  struct Case {
    Json value;
    const char* want;
  } cases[] = {
      {{{"city", " Reno "}, {"postal_code", "89501"}}, "Reno 89501"},
      {{{"city", "Reno"}, {"region", "NV"}, {"postal_code", "89501"}}, "Reno, NV 89501"},
      {{{"line1", "1 Main"}, {"line2", " "}, {"region", "NV"}, {"country", "US"}},
       "1 Main\nNV\nUS"},
      {"1 Main", ""},
      {{{"postal_code", 89501}}, "89501"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatShowPostalAddress(c.value), c.want) << c.value;
  // Blank parts are left out, and when none remain the result is null, not an empty object.
  EXPECT_TRUE(ShowPostalAddress::fromJson({{"line1", "  "}, {"city", ""}}).toJson().is_null());
  EXPECT_EQ(ShowPostalAddress::fromJson({{"city", " Reno "}, {"line1", " "}}).toJson(),
            (Json{{"city", "Reno"}}));
  // Reading keeps the surrounding spaces; only writing and formatting trim them.
  EXPECT_EQ(ShowPostalAddress::fromJson({{"line1", " a "}}).line1, " a ");
}

// Feeds lists with stray entries: the number among the items and the blank and null categories are
// dropped without failing the page.
TEST(ShowCatalogPageJson, HeaderAtTopLevelAndTolerantLists) {
  const ShowCatalogPage page =
      ShowCatalogPage::fromJson({{"organization_name", "Acme"},
                                 {"slug", "acme"},
                                 {"items", {{{"name", "A"}}, 3, {{"name", "B"}}}},
                                 {"categories", {" Presses ", "", nullptr, "Parts"}},
                                 {"visible_kinds", {"part"}},
                                 {"accepts_payment", true},
                                 {"total", 9}});
  EXPECT_EQ(page.storefront.organizationName, "Acme");
  EXPECT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.categories, (Ids{"Presses", "Parts"}));
  EXPECT_EQ(page.visibleKinds, (Ids{"part"}));
  EXPECT_TRUE(page.acceptsPayment);
  // A total that was sent wins over the number of items read, so it can exceed the two on this
  // page.
  EXPECT_EQ(page.total, 9);
  // Without "visible_kinds" the page shows five kinds, while the explicit list above narrows them
  // to one.
  EXPECT_EQ(ShowCatalogPage::fromJson(Json::object()).visibleKinds.size(), 5u);
  // A string where the item list belongs reads as no items and does not throw.
  EXPECT_TRUE(ShowCatalogPage::fromJson({{"items", "x"}}).items.empty());
}

}  // namespace
}  // namespace app
