// The organization's pricebook on the backend (`service_items`). Every call reads the current
// organization afresh. Writers retry once without the four optional columns when an older
// backend does not know them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/models/service_item.h"
#include "app/models/trade_type.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "platform/supabase/postgrest.h"

namespace app {

// The fields of a new item; the backend gives the id and it starts active.
struct NewServiceItem {
  std::string name;
  std::string category = "General";
  std::optional<std::string> description;
  ServiceUnitType unitType = ServiceUnitType::flat;
  Money basePrice;
  std::optional<Money> laborHours;
  Money materialCost;
  std::optional<std::int64_t> partId;
  std::optional<Money> marginPercent;
  std::optional<Money> listPrice;
  bool showListOnInvoice = false;
};

class PricebookService {
 public:
  static PricebookService& instance();
  virtual ~PricebookService() = default;

  // Active items of the organization, optionally of one category; by category, then name, both
  // descending. Empty without an organization (no request). For pickers.
  virtual base::Future<std::vector<ServiceItem>> listItems(
      std::optional<std::string> category = std::nullopt);
  // The same order with the inactive items too, for the pricebook screen.
  virtual base::Future<std::vector<ServiceItem>> listAllItems(
      std::optional<std::string> category = std::nullopt);
  // The new item as stored. Throws std::logic_error "Not signed in." without an organization.
  virtual base::Future<ServiceItem> createItem(NewServiceItem item);
  // Writes every editable column to the organization's row of that id; no such row changes
  // nothing.
  virtual base::Future<void> updateItem(ServiceItem item);
  virtual base::Future<void> toggleActive(ServiceItem item);
  // Deletes the organization's row of that id, for good.
  virtual base::Future<void> deleteItem(std::int64_t id);
  // Whether the organization has any item, inactive ones too; false without an organization.
  virtual base::Future<bool> hasItems();
  // Inserts the trade's starter list and answers how many rows; unless forced, nothing when the
  // pricebook has items. Throws std::logic_error when no organization can be found.
  virtual base::Future<int> seedFromTrade(TradeType trade, bool force = false);

  // The insert map, in column order; `withOptional` false leaves out part, margin, list price and
  // the show-list flag.
  static base::Json payload(const std::string& organizationId, const NewServiceItem& item,
                            bool withOptional = true);
  // Whether a failed write says the backend lacks a column: the unknown-column code, or an
  // optional column named in an error that is about a missing column. A refusal that merely names
  // one (a part of another organization) is not retried.
  static bool isMissingOptionalColumn(const std::exception& error);

 protected:
  // Another table of the same shape (an older schema, in tests).
  explicit PricebookService(std::string table = "service_items") : table_(std::move(table)) {}

 private:
  base::Future<std::vector<ServiceItem>> list(std::optional<std::string> category, bool activeOnly);
  supabase::PostgrestQuery from() const;

  std::string table_;
};

}  // namespace app
