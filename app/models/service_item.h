// One priced entry of an organization's pricebook (a row of `service_items`), its pricing types,
// the list-price snapshot a document line takes from it, and the starter lists per trade.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/trade_type.h"
#include "app/utils/money.h"
#include "base/json.h"

namespace app {

// Declaration order is the order of the pricing-type menu.
enum class ServiceUnitType { flat, perHour, perUnit, perSqFt, perLinFt };

inline constexpr std::array<ServiceUnitType, 5> kServiceUnitTypes = {
    ServiceUnitType::flat, ServiceUnitType::perHour, ServiceUnitType::perUnit,
    ServiceUnitType::perSqFt, ServiceUnitType::perLinFt};

// The text stored in "unit_type": "flat", "per_hour", "per_unit", "per_sqft", "per_linft".
std::string_view serviceUnitTypeKey(ServiceUnitType type);
// The pricing-type menu's text, e.g. "Per hour (shop rate × hours)".
std::string_view serviceUnitTypeLabel(ServiceUnitType type);
// Shown under a price: "flat", "/hr", "/unit", "/sqft", "/lft".
std::string_view serviceUnitTypeShortLabel(ServiceUnitType type);
// Exact, case-sensitive match of the key; flat for any other text.
ServiceUnitType serviceUnitTypeFromKey(std::string_view key);

// What an estimate or invoice line copies from an item that prints its list price.
struct ListPriceSnapshot {
  Money listPrice;
  Money discountPercent;  // (list − charge) ÷ list × 100, to nine places
  bool operator==(const ListPriceSnapshot&) const = default;
};

struct ServiceItemChanges;

struct ServiceItem {
  std::int64_t id = 0;
  std::string organizationId;
  std::string category = "General";
  std::string name;
  std::optional<std::string> description;
  ServiceUnitType unitType = ServiceUnitType::flat;
  Money basePrice;  // the charge per unit; for a per-hour item the shop rate
  std::optional<Money> laborHours;
  Money materialCost;  // internal cost, never printed
  std::optional<std::int64_t> partId;
  std::optional<Money> marginPercent;  // 40 means 40 %
  std::optional<Money> listPrice;
  bool showListOnInvoice = false;
  bool isActive = true;

  // One backend row. Throws base::JsonTypeError when "id" is not an integer or
  // "organization_id" or "name" is not text.
  static ServiceItem fromMap(const base::Json& row);

  // Same id and organization; fields not given keep their value; a clear flag wins over a value.
  ServiceItem copyWith(const ServiceItemChanges& changes) const;

  // Nothing unless the flag is on and the list price is above 0 and above the charge.
  std::optional<ListPriceSnapshot> invoiceListSnapshot() const;
  // The snapshot as a line keeps it: list price and discount, both none without one.
  void copyListSnapshotTo(std::optional<Money>& listPrice,
                          std::optional<Money>& discountPercent) const;

  bool operator==(const ServiceItem&) const = default;
};

struct ServiceItemChanges {
  std::optional<std::string> category;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<ServiceUnitType> unitType;
  std::optional<Money> basePrice;
  std::optional<Money> laborHours;
  std::optional<Money> materialCost;
  std::optional<std::int64_t> partId;
  std::optional<Money> marginPercent;
  std::optional<Money> listPrice;
  std::optional<bool> showListOnInvoice;
  std::optional<bool> isActive;
  bool clearPartId = false;
  bool clearMarginPercent = false;
  bool clearListPrice = false;
};

// The rows, ready to insert into `service_items`, of the trade's starter pricebook: the
// template's keys in order, then "organization_id" and "is_active" true. Trades without a list
// of their own take the general one.
std::vector<base::Json> seedItemsForTrade(const std::string& organizationId, TradeType trade);

}  // namespace app
