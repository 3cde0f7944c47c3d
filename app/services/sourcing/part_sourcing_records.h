// What the sourcing questions about catalog parts read back: a part's quotes and life stage,
// the parts going away that products still use, and the assemblies that hold a part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/parts.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class PartLifecycle { active, notForNewDesign, endOfLife, obsolete };

// "active", "not_for_new_design", "end_of_life", "obsolete"; any other text, exactly, is active.
PartLifecycle partLifecycleFromId(const std::optional<std::string>& id);
std::string partLifecycleId(PartLifecycle lifecycle);
std::string partLifecycleLabel(PartLifecycle lifecycle);

// Whole days from `from` to `to`, cut toward zero.
std::int64_t wholeDaysBetween(const base::DateTime& from, const base::DateTime& to);

struct VendorQuote {
  std::optional<std::string> supplierName;
  std::optional<double> unitPrice;
  double priceBreakQty = 1;
  std::optional<std::int64_t> leadTimeDays;
  std::optional<base::DateTime> quotedAt;

  // Throws base::json::JsonTypeError for a column of the wrong type.
  static VendorQuote fromMap(const base::Json& row);
  // Never quoted, or quoted more than 365 whole days ago.
  bool isStale() const;
};

struct PartSourcing {
  std::int64_t id = 0;
  std::string partNumber;
  PartLifecycle lifecycle = PartLifecycle::active;
  std::optional<std::string> description;
  std::optional<double> standardCost;
  std::optional<double> lastPurchaseCost;
  std::optional<double> onHand;
  std::vector<VendorQuote> quotes;
  std::optional<base::DateTime> lastTimeBuyDate;
  std::optional<std::string> lifecycleSource;

  // A `parts` row with its embedded `part_suppliers`; throws without an integer id.
  static PartSourcing fromMap(const base::Json& row);
  // A catalog row before its quotes are read: active, no quotes.
  static PartSourcing fromCatalogRow(const PartsRow& row);

  // The lowest unit price; the earlier quote among equal prices.
  std::optional<VendorQuote> bestQuote() const;
  // The shortest lead time; the earlier quote among equal ones.
  std::optional<VendorQuote> fastestQuote() const;
  // The best quote's price, else the last price paid, else the standard cost.
  std::optional<double> effectivePrice() const;
  // Negative once the last-time buy has passed.
  std::optional<std::int64_t> daysToLastBuy() const;
};

struct ObsolescenceExposure {
  std::int64_t partId = 0;
  std::string partNumber;
  std::optional<std::string> description;
  PartLifecycle lifecycle = PartLifecycle::active;
  std::int64_t assembliesUsedIn = 0;
  std::int64_t productsAffected = 0;
  std::optional<base::DateTime> lastTimeBuyDate;
  std::optional<base::DateTime> endOfLifeDate;
  std::optional<std::int64_t> daysToLastBuy;
  std::optional<double> onHand;
  std::optional<std::int64_t> replacementPartId;

  static ObsolescenceExposure fromMap(const base::Json& row);
};

struct WhereUsedNode {
  std::int64_t bomId = 0;
  std::string bomName;
  std::int64_t depth = 1;  // 1: the BOM lists the part itself
  bool isTop = false;
  std::optional<std::string> revision;
  std::optional<double> qtyPer;

  static WhereUsedNode fromMap(const base::Json& row);
};

}  // namespace app
