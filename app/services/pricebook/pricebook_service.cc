/*
 * Keeps an organization's price list in one backend table: listing, creating, changing, deleting
 * and filling it from a trade's templates. Each operation first takes the organization from the
 * signed-in context and puts it into its filter or its rows. Without one, reads come back empty,
 * updates and deletes do nothing, and creating or seeding throws. Creating and updating first send
 * the optional columns too, and repeat the request without them when the backend reports a missing
 * column.
 */
#include "app/services/pricebook/pricebook_service.h"

#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// An empty id counts as no organization. The id is returned as a copy, so a coroutine can hold it
// across a co_await even if the context changes meanwhile.
std::optional<std::string> currentOrganization() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

// None becomes an explicit null, as in the two helpers below, so an update clears the column
// instead of leaving its old value.
base::Json text(const std::optional<std::string>& value) {
  return value ? base::Json(*value) : base::Json();
}
base::Json amount(const std::optional<Money>& value) {
  return value ? value->toJson() : base::Json();
}
base::Json id(const std::optional<std::int64_t>& value) {
  return value ? base::Json(*value) : base::Json();
}

// The editable columns of an update, without "updated_at".
base::Json updateValues(const ServiceItem& item, bool withOptional) {
  base::Json values = base::Json::object();
  values["category"] = item.category;
  values["name"] = item.name;
  values["description"] = text(item.description);
  values["unit_type"] = std::string(serviceUnitTypeKey(item.unitType));
  values["base_price"] = item.basePrice.toJson();
  values["labor_hours"] = amount(item.laborHours);
  values["material_cost"] = item.materialCost.toJson();
  // These four are what the retry leaves out; an update without them leaves their stored values as
  // they are. The list has to match the one in payload and the names in isMissingOptionalColumn.
  if (withOptional) {
    values["part_id"] = id(item.partId);
    values["margin_percent"] = amount(item.marginPercent);
    values["list_price"] = amount(item.listPrice);
    values["show_list_on_invoice"] = item.showListOnInvoice;
  }
  values["is_active"] = item.isActive;
  return values;
}

std::string nowUtc() {
  return base::DateTime::nowUtc().toIso8601String();
}

}  // namespace

// A new query for each request. Filters are added to the query object in place, so a retry has to
// start from a fresh one.
supabase::PostgrestQuery PricebookService::from() const {
  return SupaLoom::client()->from(table_);
}

base::Future<std::vector<ServiceItem>> PricebookService::list(std::optional<std::string> category,
                                                              bool activeOnly) {
  auto organizationId = currentOrganization();
  if (!organizationId) co_return std::vector<ServiceItem>{};
  auto query = from();
  query.select("*").eq("organization_id", *organizationId);
  if (activeOnly) query.eq("is_active", true);
  if (category) query.eq("category", *category);
  // The id comes last to make the order total: two items with the same category and name still
  // have a fixed place.
  query.order("category", /*ascending=*/false)
      .order("name", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  base::Json rows = co_await query.listAll();
  std::vector<ServiceItem> items;
  items.reserve(rows.size());
  for (const auto& row : rows) items.push_back(ServiceItem::fromMap(row));
  co_return items;
}

PricebookService& PricebookService::instance() {
  static PricebookService service;
  return service;
}

// Decides whether a failed write is worth repeating without the optional columns. An error code
// settles it where there is one; otherwise the message is searched.
bool PricebookService::isMissingOptionalColumn(const std::exception& error) {
  std::string text = error.what();
  if (const auto* rest = dynamic_cast<const supabase::PostgrestException*>(&error)) {
    // PostgREST's code for a column it doesn't know, and PostgreSQL's for an undefined column.
    // Neither says that the column is an optional one; if it isn't, the repeated request fails as
    // well and that error reaches the caller.
    if (rest->code() == "PGRST204" || rest->code() == "42703") return true;
    // Any other answer of the backend (a foreign key, a check) is a real refusal.
    if (!rest->code().empty()) return false;
    text += " " + rest->message() + " " + rest->details();
  }
  if (text.find("PGRST204") != std::string::npos) return true;
  // Both the word and one of the names are needed: "column list_price does not exist" counts,
  // while a message that just mentions list_price doesn't.
  if (text.find("column") == std::string::npos) return false;
  for (const char* column : {"part_id", "margin_percent", "list_price", "show_list_on_invoice"})
    if (text.find(column) != std::string::npos) return true;
  return false;
}

base::Json PricebookService::payload(const std::string& organizationId, const NewServiceItem& item,
                                     bool withOptional) {
  base::Json values = base::Json::object();
  // Unlike updateValues, a new row carries its organization and starts out active.
  values["organization_id"] = organizationId;
  values["category"] = item.category;
  values["name"] = item.name;
  values["description"] = text(item.description);
  values["unit_type"] = std::string(serviceUnitTypeKey(item.unitType));
  values["base_price"] = item.basePrice.toJson();
  values["labor_hours"] = amount(item.laborHours);
  values["material_cost"] = item.materialCost.toJson();
  if (withOptional) {
    values["part_id"] = id(item.partId);
    values["margin_percent"] = amount(item.marginPercent);
    values["list_price"] = amount(item.listPrice);
    values["show_list_on_invoice"] = item.showListOnInvoice;
  }
  values["is_active"] = true;
  return values;
}

base::Future<std::vector<ServiceItem>> PricebookService::listItems(
    std::optional<std::string> category) {
  return list(std::move(category), /*activeOnly=*/true);
}

base::Future<std::vector<ServiceItem>> PricebookService::listAllItems(
    std::optional<std::string> category) {
  return list(std::move(category), /*activeOnly=*/false);
}

base::Future<ServiceItem> PricebookService::createItem(NewServiceItem item) {
  auto organizationId = currentOrganization();
  if (!organizationId) throw std::logic_error("Not signed in.");
  // C++ doesn't allow co_await inside a catch block, so the handler just sets this flag and the
  // second request is made after it.
  bool retry = false;
  try {
    auto query = from();
    // The insert asks for the row back, so the returned item has what the database filled in, such
    // as its id.
    query.insert(payload(*organizationId, item)).select("*");
    co_return ServiceItem::fromMap(co_await query.single());
  } catch (const std::exception& e) {
    if (!isMissingOptionalColumn(e)) throw;
    retry = true;
  }
  if (retry) {
    auto query = from();
    // The item is saved without its part, margin and list price values. An error from this second
    // attempt goes to the caller.
    query.insert(payload(*organizationId, item, /*withOptional=*/false)).select("*");
    co_return ServiceItem::fromMap(co_await query.single());
  }
  throw std::logic_error("unreachable");
}

base::Future<void> PricebookService::updateItem(ServiceItem item) {
  // The organization filter keeps an id of another organization from reaching its row even
  // where row security would allow it (a member of both).
  auto organizationId = currentOrganization();
  if (!organizationId) co_return;
  bool retry = false;
  try {
    base::Json values = updateValues(item, /*withOptional=*/true);
    // The stamp comes from this machine's clock, in UTC, and is taken again for the retry.
    values["updated_at"] = nowUtc();
    auto query = from();
    query.update(std::move(values)).eq("id", item.id).eq("organization_id", *organizationId);
    co_await query.execute();
  } catch (const std::exception& e) {
    if (!isMissingOptionalColumn(e)) throw;
    retry = true;
  }
  if (retry) {
    base::Json values = updateValues(item, /*withOptional=*/false);
    values["updated_at"] = nowUtc();
    auto query = from();
    query.update(std::move(values)).eq("id", item.id).eq("organization_id", *organizationId);
    co_await query.execute();
  }
}

base::Future<void> PricebookService::toggleActive(ServiceItem item) {
  // Goes through updateItem, so the item's other editable columns are written along with the
  // flipped flag.
  return updateItem(item.copyWith({.isActive = !item.isActive}));
}

base::Future<void> PricebookService::deleteItem(std::int64_t itemId) {
  auto organizationId = currentOrganization();
  if (!organizationId) co_return;
  auto query = from();
  query.deleteRows().eq("id", itemId).eq("organization_id", *organizationId);
  co_await query.execute();
}

base::Future<bool> PricebookService::hasItems() {
  auto organizationId = currentOrganization();
  if (!organizationId) co_return false;
  auto query = from();
  // One id is enough to know whether there are any items, inactive ones included.
  query.select("id").eq("organization_id", *organizationId).limit(1);
  base::Json rows = co_await query.list();
  co_return !rows.empty();
}

// Returns how many rows were sent: 0 when the organization already has items and force is off, or
// when the trade has no templates.
base::Future<int> PricebookService::seedFromTrade(TradeType trade, bool force) {
  if (!force && co_await hasItems()) co_return 0;
  auto organizationId = currentOrganization();
  if (!organizationId) {
    // The context may not be loaded yet, so it is refreshed once before giving up.
    co_await AuthService::instance().refreshOrganizationContext();
    organizationId = currentOrganization();
  }
  if (!organizationId)
    throw std::logic_error("Organization not found. Please sign out and back in.");
  // The rows are built with the organization's id, so this has to wait until that is known.
  auto rows = seedItemsForTrade(*organizationId, trade);
  if (rows.empty()) co_return 0;
  const int count = static_cast<int>(rows.size());
  // One request takes rows of one shape only: templates without a description send null.
  base::Json batch = base::Json::array();
  for (auto& row : rows) {
    if (!row.contains("description")) row["description"] = nullptr;
    batch.push_back(std::move(row));
  }
  auto query = from();
  // All rows go in one insert: if the database refuses one of them, none is kept.
  query.insert(std::move(batch));
  co_await query.execute();
  co_return count;
}

}  // namespace app
