// Pricebook items read from backend rows, their list-price snapshot and copies, and the starter
// lists per trade.
#include "app/models/service_item.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace app {
namespace {

using base::Json;

// Dereferences without a check, so it is for literals known to parse.
Money m(const char* text) { return *Money::parse(text); }

// The smallest row that fromMap() accepts, with the given columns added. A column already there is
// replaced, which is how the rejection tests put a bad "id" or "name" in place.
Json row(Json extra) {
  Json r{{"id", 7}, {"organization_id", "org-1"}, {"name", "Tire rotation"}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// The bare row fixes the default of each optional column; the full row gives each one a value
// unlike its default, so a column that is not read cannot pass unnoticed.
TEST(ServiceItemFromMap, ReadsColumnsWithTheirDefaults) {
  const ServiceItem bare = ServiceItem::fromMap(row(Json::object()));
  EXPECT_EQ(bare.id, 7);
  EXPECT_EQ(bare.organizationId, "org-1");
  EXPECT_EQ(bare.category, "General");
  EXPECT_EQ(bare.unitType, ServiceUnitType::flat);
  EXPECT_EQ(bare.basePrice, Money());
  EXPECT_EQ(bare.materialCost, Money());
  EXPECT_FALSE(bare.laborHours);
  EXPECT_FALSE(bare.description);
  EXPECT_FALSE(bare.partId);
  EXPECT_FALSE(bare.marginPercent);
  EXPECT_FALSE(bare.listPrice);
  EXPECT_FALSE(bare.showListOnInvoice);
  EXPECT_TRUE(bare.isActive);

  // Amounts come as a whole number, a fraction and text, since all three forms must read as the
  // same exact type.
  const ServiceItem full = ServiceItem::fromMap(row({{"category", "Tires"},
                                                     {"description", "Rotate all four"},
                                                     {"unit_type", "per_hour"},
                                                     {"base_price", 45},
                                                     {"labor_hours", 0.1},
                                                     {"material_cost", "19.99"},
                                                     {"part_id", 12},
                                                     {"margin_percent", 40},
                                                     {"list_price", 120.5},
                                                     {"show_list_on_invoice", true},
                                                     {"is_active", false}}));
  EXPECT_EQ(full.category, "Tires");
  EXPECT_EQ(full.description, "Rotate all four");
  EXPECT_EQ(full.unitType, ServiceUnitType::perHour);
  EXPECT_EQ(full.basePrice, Money::fromInt(45));
  EXPECT_EQ(full.laborHours, m("0.1"));  // exactly a tenth, not the double's expansion
  EXPECT_EQ(full.materialCost, m("19.99"));
  EXPECT_EQ(full.partId, 12);
  EXPECT_EQ(full.marginPercent, Money::fromInt(40));
  EXPECT_EQ(full.listPrice, m("120.5"));
  EXPECT_TRUE(full.showListOnInvoice);
  EXPECT_FALSE(full.isActive);
}

// Only null or a missing category becomes "General"; an empty text is a value and stays.
TEST(ServiceItemFromMap, KeepsAnEmptyCategoryAndReadsUnknownPricingAsFlat) {
  EXPECT_EQ(ServiceItem::fromMap(row({{"category", ""}})).category, "");
  EXPECT_EQ(ServiceItem::fromMap(row({{"category", nullptr}})).category, "General");
  // Keys in another case must not match, so "PER_HOUR" reads as flat just as an unknown word does.
  for (const char* key : {"hourly", "PER_HOUR", "Per_hour", ""})
    EXPECT_EQ(ServiceItem::fromMap(row({{"unit_type", key}})).unitType, ServiceUnitType::flat)
        << key;
}

TEST(ServiceItemFromMap, RejectsRowsWithoutIdOrganizationOrName) {
  // Missing, null and wrongly typed are separate ways to fail, and the rows below cover each of
  // them. An id of "7" must be refused rather than converted.
  Json noId = row(Json::object());
  noId.erase("id");
  Json textId = row({{"id", "7"}});
  Json noOrg = row(Json::object());
  noOrg.erase("organization_id");
  Json nullName = row({{"name", nullptr}});
  Json numberName = row({{"name", 5}});
  for (const Json& bad : {noId, textId, noOrg, nullName, numberName})
    EXPECT_THROW(ServiceItem::fromMap(bad), base::JsonTypeError) << bad.dump();
}

// The texts are written out again here instead of being taken from the code, so changing a stored
// key by accident fails the test. The last check reads each key back to its type.
TEST(ServiceUnitType, KeysLabelsAndShortLabelsRoundTrip) {
  struct Case {
    ServiceUnitType type;
    const char* key;
    const char* label;
    const char* shortLabel;
  };
  const Case cases[] = {
      {ServiceUnitType::flat, "flat", "Flat rate", "flat"},
      {ServiceUnitType::perHour, "per_hour", "Per hour (shop rate × hours)", "/hr"},
      {ServiceUnitType::perUnit, "per_unit", "Per unit / item", "/unit"},
      {ServiceUnitType::perSqFt, "per_sqft", "Per sq ft", "/sqft"},
      {ServiceUnitType::perLinFt, "per_linft", "Per linear ft", "/lft"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serviceUnitTypeKey(c.type), c.key);
    EXPECT_EQ(serviceUnitTypeLabel(c.type), c.label);
    EXPECT_EQ(serviceUnitTypeShortLabel(c.type), c.shortLabel);
    EXPECT_EQ(serviceUnitTypeFromKey(c.key), c.type);
  }
}

// The two percentages can be followed by hand: (120 − 90) × 100 ÷ 120 = 25, and (90 − 60) × 100 ÷
// 90 = 33.333333333, cut off at nine places.
TEST(ServiceItemSnapshot, OnlyAListPriceAboveTheChargeWithTheFlagOn) {
  struct Case {
    const char* name;
    bool show;
    // Optional so that "no list price" and a list price of "0" remain separate cases.
    std::optional<const char*> list;
    const char* charge;
    // The negative case has a list price of -5 above a charge of -10, so only the rule that the
    // list price be above 0 can turn it down.
    std::optional<ListPriceSnapshot> expected;
  };
  const Case cases[] = {
      {"a quarter off", true, "120", "90", ListPriceSnapshot{m("120"), m("25")}},
      {"not rounded", true, "90", "60", ListPriceSnapshot{m("90"), m("33.333333333")}},
      {"list equals charge", true, "90", "90", std::nullopt},
      {"list below charge", true, "80", "90", std::nullopt},
      {"flag off", false, "120", "90", std::nullopt},
      {"no list price", true, std::nullopt, "90", std::nullopt},
      {"zero list price", true, "0", "0", std::nullopt},
      {"negative list price", true, "-5", "-10", std::nullopt},
  };
  for (const auto& c : cases) {
    ServiceItem item;
    item.showListOnInvoice = c.show;
    if (c.list) item.listPrice = m(*c.list);
    item.basePrice = m(c.charge);
    EXPECT_EQ(item.invoiceListSnapshot(), c.expected) << c.name;
  }
}

TEST(ServiceItemCopyWith, ChangesOnlyWhatIsGivenAndClearFlagsWin) {
  // The fields that the clear flags empty are set here, as clearing an empty field would prove
  // nothing.
  ServiceItem item = ServiceItem::fromMap(row({{"part_id", 3},
                                               {"margin_percent", 40},
                                               {"list_price", 120},
                                               {"base_price", 90},
                                               {"description", "Rotate"}}));

  ServiceItem listed = item.copyWith({.listPrice = m("99")});
  ServiceItem expected = item;
  expected.listPrice = m("99");
  // Comparing whole items proves that the other fields did not move, including ones added later,
  // since equality is defaulted.
  EXPECT_EQ(listed, expected);

  EXPECT_EQ(item.copyWith({}), item);
  // Value and flag are given together to show which one wins.
  EXPECT_FALSE(item.copyWith({.partId = 7, .clearPartId = true}).partId);
  EXPECT_FALSE(item.copyWith({.clearMarginPercent = true}).marginPercent);
  EXPECT_FALSE(item.copyWith({.listPrice = m("5"), .clearListPrice = true}).listPrice);
  // Clearing one field must leave the other clearable ones alone.
  EXPECT_EQ(item.copyWith({.clearPartId = true}).listPrice, m("120"));

  // An empty category is a change like any other and must not be taken for "not given".
  ServiceItem renamed = item.copyWith({.category = "", .name = "Rotation", .isActive = false});
  EXPECT_EQ(renamed.id, item.id);
  EXPECT_EQ(renamed.organizationId, item.organizationId);
  EXPECT_EQ(renamed.category, "");
  EXPECT_EQ(renamed.name, "Rotation");
  EXPECT_FALSE(renamed.isActive);
  EXPECT_EQ(renamed.description, "Rotate");
}

// Sizes and first names pin both the choice of list and its order. Adding or removing a template
// means changing the count here.
TEST(SeedItemsForTrade, EachTradeGetsItsListAndTheOthersTheGeneralOne) {
  struct Case {
    TradeType trade;
    size_t size;
    const char* first;
  };
  const Case cases[] = {
      {TradeType::auto_, 19, "Conventional oil change"},
      {TradeType::hvac, 12, "AC tune-up / seasonal check"},
      {TradeType::plumbing, 11, "Drain clearing (snake)"},
      {TradeType::electrical, 9, "Outlet replacement (standard)"},
      {TradeType::roofing, 6, "Shingle repair (per square)"},
      {TradeType::cleaning, 8, "Standard cleaning (1BR)"},
      {TradeType::lawnCare, 9, "Lawn mow (small yard < 5k sqft)"},
      {TradeType::dogWalking, 9, "20-minute walk"},
      {TradeType::petCare, 3, "General labor (per hour)"},
      {TradeType::painting, 5, "Interior painting (per room)"},
      {TradeType::general, 3, "General labor (per hour)"},
      {TradeType::custom, 3, "General labor (per hour)"},
  };
  // The only keys a starter row may hold. A key outside this set would be sent along with the
  // insert into `service_items`.
  const std::set<std::string> templateKeys = {"category",      "name",        "description",
                                              "unit_type",     "base_price",  "labor_hours",
                                              "material_cost", "organization_id", "is_active"};
  for (const auto& c : cases) {
    const auto rows = seedItemsForTrade("org-9", c.trade);
    // Must be an ASSERT, because front() on an empty list is undefined. It ends the whole test, so
    // trades after a failing one are not checked.
    ASSERT_EQ(rows.size(), c.size) << tradeTypeLabel(c.trade);
    EXPECT_EQ(rows.front()["name"], c.first);
    std::set<std::string> names;
    for (const auto& r : rows) {
      EXPECT_EQ(r["organization_id"], "org-9");
      EXPECT_EQ(r["is_active"], true);
      // Checks for the key, not a value: rows without labor hours carry it with null.
      EXPECT_TRUE(r.contains("labor_hours"));
      for (auto& [key, value] : r.items()) EXPECT_TRUE(templateKeys.count(key)) << key;
      // Every row reads back as an item of a known pricing type with a believable price.
      Json stored = r;
      // Starter rows have no id of their own, and fromMap() would throw without one.
      stored["id"] = 1;
      const ServiceItem item = ServiceItem::fromMap(stored);
      // Catches a misspelled unit in a template: it would read as flat, whose key "flat" differs
      // from the text in the row.
      EXPECT_EQ(serviceUnitTypeKey(item.unitType), r["unit_type"].get<std::string>());
      EXPECT_GE(item.basePrice, Money());
      // The upper limit is a guard against slips such as a lost decimal point; a dearer template
      // needs it raised.
      EXPECT_LE(item.basePrice, Money::fromInt(3500));
      // insert() reports false for a name already seen, so each name may appear once per trade.
      EXPECT_TRUE(names.insert(item.name).second) << "twice: " << item.name;
    }
  }
  const auto general = seedItemsForTrade("org-9", TradeType::general);
  const auto petCare = seedItemsForTrade("org-9", TradeType::petCare);
  // Same organization in both calls, so the rows must be equal throughout, not just in number.
  EXPECT_EQ(petCare, general);
  EXPECT_EQ(general[1]["name"], "Service call / trip charge");
  EXPECT_EQ(general[2]["name"], "Materials markup (% based)");
}

TEST(SeedItemsForTrade, TemplatesKeepTheirValuesAndMissingKeys) {
  const auto autoRows = seedItemsForTrade("o", TradeType::auto_);
  // Compares the whole object, so an extra or missing key fails too. The amounts must come out as
  // JSON numbers, not as text.
  EXPECT_EQ(autoRows[0], (Json{{"category", "Oil Service"},
                               {"name", "Conventional oil change"},
                               {"description", "Drain, refill conventional oil, replace filter"},
                               {"unit_type", "flat"},
                               {"base_price", 45},
                               {"labor_hours", 0.5},
                               {"material_cost", 20},
                               {"organization_id", "o"},
                               {"is_active", true}}));

  const auto cleaning = seedItemsForTrade("o", TradeType::cleaning);
  // The last cleaning row has no labor hours and prices of a few cents, which shows that null and
  // small fractions survive the way through Money.
  const Json& office = cleaning.back();
  EXPECT_EQ(office["name"], "Office cleaning (per sqft)");
  EXPECT_TRUE(office["labor_hours"].is_null());
  EXPECT_EQ(office["base_price"], 0.12);
  EXPECT_EQ(office["material_cost"], 0.02);
  // These columns are left to the defaults that fromMap() gives: no part, margin or list price,
  // and the list price not shown.
  for (const char* absent : {"part_id", "margin_percent", "list_price", "show_list_on_invoice"})
    EXPECT_FALSE(office.contains(absent)) << absent;
  EXPECT_EQ(cleaning[1]["name"], "Standard cleaning (2BR)");
  // A template without a description must leave the key out, not store null.
  EXPECT_FALSE(cleaning[1].contains("description"));

  const auto hvac = seedItemsForTrade("o", TradeType::hvac);
  EXPECT_EQ(hvac[2]["name"], "Filter replacement (standard 1\")");
  EXPECT_EQ(hvac[10]["base_price"], 1800);
  EXPECT_EQ(hvac[10]["material_cost"], 800);
}

// Joining all labels into one text checks wording, order and number at once. The separator after
// each label also shows where an empty one would be.
TEST(TradeType, LabelsInMenuOrder) {
  std::string labels;
  for (TradeType t : kTradeTypes) labels += std::string(tradeTypeLabel(t)) + "|";
  EXPECT_EQ(labels,
            "Auto / Mechanic|HVAC|Plumbing|Electrical|Roofing|Cleaning|Lawn Care / Landscaping|"
            "Dog Walking / Pet Care|Pet Care|Painting|General (any trade)|Custom / Start blank|");
}

}  // namespace
}  // namespace app
