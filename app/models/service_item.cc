/*
 * Reads pricebook rows into items, derives the list-price discount that a document line shows, and
 * builds the starter rows for a new pricebook. One table ties each pricing type to its texts and
 * serves the lookups in both directions, so reading a row and writing a key agree. Starter rows
 * come from a compiled-in template table and are shaped like the backend's rows, but without an
 * "id", which fromMap() demands. Amounts pass through Money on the way in and out.
 */
#include "app/models/service_item.h"

#include <cstdint>
#include <string>

namespace app {
namespace {

struct UnitTypeTexts {
  ServiceUnitType type;
  std::string_view key, label, shortLabel;
};

// The flat row must stay first, because texts() falls back to row 0. The views point at string
// literals, so what the lookups return stays valid for the whole run.
constexpr UnitTypeTexts kUnitTexts[] = {
    {ServiceUnitType::flat, "flat", "Flat rate", "flat"},
    {ServiceUnitType::perHour, "per_hour", "Per hour (shop rate × hours)", "/hr"},
    {ServiceUnitType::perUnit, "per_unit", "Per unit / item", "/unit"},
    {ServiceUnitType::perSqFt, "per_sqft", "Per sq ft", "/sqft"},
    {ServiceUnitType::perLinFt, "per_linft", "Per linear ft", "/lft"},
};

const UnitTypeTexts& texts(ServiceUnitType type) {
  for (const auto& t : kUnitTexts)
    if (t.type == type) return t;
  return kUnitTexts[0];
}

struct Template {
  TradeType trade;
  const char* category;
  const char* name;
  const char* description;  // null: no such key
  const char* unitType;
  const char* basePrice;
  const char* laborHours;  // null: the key holds null
  const char* materialCost;
};

// NONE and ITEM exist only for the included list, which needs both defined before it.
#define NONE nullptr
// The trade is given as a bare enumerator name, and the trailing comma lets entries follow each
// other without separators.
#define ITEM(trade, category, name, description, unit, price, hours, cost) \
  {TradeType::trade, category, name, description, unit, price, hours, cost},
constexpr Template kTemplates[] = {
#include "app/models/service_item_templates.inc"
};
#undef ITEM
#undef NONE

// Text that does not parse becomes 0 rather than an error.
base::Json amount(const char* text) { return Money::parse(text).value_or(Money()).toJson(); }

// A missing column and a null one both mean "not given"; a value that is there but cannot be read
// as an amount throws, so bad data is not mistaken for a blank.
std::optional<Money> money(const base::Json& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || it->is_null()) return std::nullopt;
  auto value = Money::fromJson(*it);
  if (!value) throw base::JsonTypeError(std::string("field \"") + column + "\" is not a number");
  return value;
}

template <typename T>
T required(const base::Json& row, const char* column) {
  auto f = base::json::field<T>(row, column);
  if (!f.ok()) throw base::JsonTypeError(std::string("field \"") + column + "\" is required");
  return *f.value;
}

}  // namespace

std::string_view serviceUnitTypeKey(ServiceUnitType type) { return texts(type).key; }
std::string_view serviceUnitTypeLabel(ServiceUnitType type) { return texts(type).label; }
std::string_view serviceUnitTypeShortLabel(ServiceUnitType type) { return texts(type).shortLabel; }

// Unknown text turns into flat without a sign, so a misspelled key shows up only as a wrong
// pricing type.
ServiceUnitType serviceUnitTypeFromKey(std::string_view key) {
  for (const auto& t : kUnitTexts)
    if (t.key == key) return t.type;
  return ServiceUnitType::flat;
}

ServiceItem ServiceItem::fromMap(const base::Json& row) {
  ServiceItem item;
  item.id = required<std::int64_t>(row, "id");
  item.organizationId = required<std::string>(row, "organization_id");
  item.name = required<std::string>(row, "name");
  item.category = base::json::optional<std::string>(row, "category").value_or("General");
  item.description = base::json::optional<std::string>(row, "description");
  item.unitType = serviceUnitTypeFromKey(base::json::optional<std::string>(row, "unit_type").value_or("flat"));
  // For the two plain amounts a blank means 0, while labor hours, margin and list price keep "not
  // given" apart from 0.
  item.basePrice = money(row, "base_price").value_or(Money());
  item.laborHours = money(row, "labor_hours");
  item.materialCost = money(row, "material_cost").value_or(Money());
  item.partId = base::json::optional<std::int64_t>(row, "part_id");
  item.marginPercent = money(row, "margin_percent");
  item.listPrice = money(row, "list_price");
  item.showListOnInvoice = base::json::optional<bool>(row, "show_list_on_invoice").value_or(false);
  item.isActive = base::json::optional<bool>(row, "is_active").value_or(true);
  return item;
}

// An absent change means "keep", so it cannot also mean "remove"; the clear flags exist for that,
// and they are applied last so that they override a value given with them.
ServiceItem ServiceItem::copyWith(const ServiceItemChanges& c) const {
  ServiceItem out = *this;
  if (c.category) out.category = *c.category;
  if (c.name) out.name = *c.name;
  if (c.description) out.description = *c.description;
  if (c.unitType) out.unitType = *c.unitType;
  if (c.basePrice) out.basePrice = *c.basePrice;
  if (c.laborHours) out.laborHours = *c.laborHours;
  if (c.materialCost) out.materialCost = *c.materialCost;
  if (c.partId) out.partId = *c.partId;
  if (c.marginPercent) out.marginPercent = *c.marginPercent;
  if (c.listPrice) out.listPrice = *c.listPrice;
  if (c.showListOnInvoice) out.showListOnInvoice = *c.showListOnInvoice;
  if (c.isActive) out.isActive = *c.isActive;
  if (c.clearPartId) out.partId.reset();
  if (c.clearMarginPercent) out.marginPercent.reset();
  if (c.clearListPrice) out.listPrice.reset();
  return out;
}

std::optional<ListPriceSnapshot> ServiceItem::invoiceListSnapshot() const {
  // Requiring a list price above 0 also keeps the divisor below from being 0, as it would be for a
  // list price of 0 with a negative charge.
  if (!showListOnInvoice || !listPrice || *listPrice <= Money()) return std::nullopt;
  if (*listPrice <= basePrice) return std::nullopt;
  // Multiplying by 100 before dividing keeps the nine places for the percentage itself: list 90
  // and charge 60 give 3000 ÷ 90 = 33.333333333.
  auto fraction = Money::divide((*listPrice - basePrice) * Money::fromInt(100), *listPrice,
                                Money::kPlaces);
  if (!fraction) return std::nullopt;
  return ListPriceSnapshot{*listPrice, *fraction};
}

void ServiceItem::copyListSnapshotTo(std::optional<Money>& linePrice,
                                     std::optional<Money>& discountPercent) const {
  if (auto snapshot = invoiceListSnapshot()) {
    linePrice = snapshot->listPrice;
    discountPercent = snapshot->discountPercent;
  } else {
    // Both are cleared together, so a line reused for another item does not keep the old price or
    // discount.
    linePrice.reset();
    discountPercent.reset();
  }
}

std::vector<base::Json> seedItemsForTrade(const std::string& organizationId, TradeType trade) {
  TradeType source = trade;
  bool hasList = false;
  // A trade counts as having a list once a single template names it; otherwise the general rows
  // are used, still under the caller's organization.
  for (const auto& t : kTemplates) hasList = hasList || t.trade == trade;
  if (!hasList) source = TradeType::general;

  std::vector<base::Json> rows;
  for (const auto& t : kTemplates) {
    if (t.trade != source) continue;
    base::Json row = base::Json::object();
    row["category"] = t.category;
    row["name"] = t.name;
    // The two blanks differ on purpose in the row: no description leaves the key out, while no
    // labor hours writes the key with null.
    if (t.description) row["description"] = t.description;
    row["unit_type"] = t.unitType;
    row["base_price"] = amount(t.basePrice);
    row["labor_hours"] = t.laborHours ? amount(t.laborHours) : base::Json();
    row["material_cost"] = amount(t.materialCost);
    row["organization_id"] = organizationId;
    row["is_active"] = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace app
