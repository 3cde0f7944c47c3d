/*
 * Creates purchase requests, approves them and turns them into purchase orders, keeping the rows
 * in Supabase and leaving the multi-row writes to database functions called through rpc. The
 * creators build JSON lines and a Money total, then hand both over in one call. Approval stores
 * the supplier that both conversions depend on, so a request has to be approved before it can
 * become an order. Conversion reads the request lines back, shapes them as RequestOrderLine values
 * and passes them to one shared helper, where a null answer means that nothing was ordered. Writes
 * that other screens may care about are announced through TableChanges once the database has
 * answered.
 */
#include "app/services/purchasing/purchase_request_service.h"

#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/online_lookup/store_links.h"
#include "app/services/online_lookup/vendor_quote_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

constexpr const char* kPurchasingListLabel = "Purchasing list";

std::string nowIso() { return base::DateTime::nowUtc().toIso8601String(); }

// An absent text becomes an explicit JSON null, so the key is still sent; an empty string stays an
// empty string.
base::Json optionalJson(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json(nullptr);
}

// A missing key, a JSON null and a value of another type all read as absent, so callers choose one
// default or one refusal for all three cases.
std::optional<std::string> textAt(const base::Json& row, const char* key) {
  if (!row.contains(key) || !row[key].is_string()) return std::nullopt;
  return row[key].get<std::string>();
}

// A number stored with a fraction is cut toward zero: 7.0 and 7.9 both read as 7. Numeric text
// such as "7" is not converted and reads as absent.
std::optional<std::int64_t> intAt(const base::Json& row, const char* key) {
  if (!row.contains(key) || !row[key].is_number()) return std::nullopt;
  if (row[key].is_number_integer()) return row[key].get<std::int64_t>();
  return static_cast<std::int64_t>(row[key].get<double>());
}

std::optional<double> realAt(const base::Json& row, const char* key) {
  if (!row.contains(key) || !row[key].is_number()) return std::nullopt;
  return row[key].get<double>();
}

// Only a missing key is settled here; what counts as a valid amount, null included, is left to
// Money::fromJson.
std::optional<Money> moneyAt(const base::Json& row, const char* key) {
  if (!row.contains(key)) return std::nullopt;
  return Money::fromJson(row[key]);
}

// The quantity is turned into Money first so the product is worked out in Money arithmetic instead
// of floating point.
Money times(Money price, double quantity) { return price * Money::fromDouble(quantity); }

// Shared by the creators that need no claim on house items. The organization is taken by
// reference, so a caller has to await the call while its own string is still alive, as the callers
// here do.
base::Future<std::int64_t> insertRequest(const std::string& org, std::optional<std::string> notes,
                                         Money total, base::Json items) {
  const base::Json id = co_await SupaLoom::client()->rpc(
      "create_purchase_request", {{"p_organization_id", org},
                                  {"p_notes", optionalJson(notes)},
                                  {"p_total_amount", total.toJson()},
                                  {"p_items", std::move(items)}});
  // Raised only after the call has returned, so listeners that reload will find the new request;
  // an exception from the call leaves before this point.
  TableChanges::raise("purchase_requests");
  co_return id.get<std::int64_t>();
}

// The part id is left out when a line has none, whereas the request creators send it as null.
base::Json orderItemsJson(const std::vector<RequestOrderLine>& lines) {
  base::Json items = base::Json::array();
  for (const auto& line : lines) {
    base::Json item = {{"description", line.description},
                       {"quantity", line.quantity},
                       {"unit_price", line.unitPrice.toJson()}};
    if (line.partId) item["part_id"] = *line.partId;
    items.push_back(std::move(item));
  }
  return items;
}

// Null when a request was no longer approved by the time it was locked.
base::Future<base::Json> convertRequests(const std::vector<std::int64_t>& ids,
                                         const std::vector<RequestOrderLine>& lines,
                                         std::string notes) {
  // The ids travel as one array so that a whole supplier group is converted by a single database
  // call, giving one order for all of them.
  base::Json idList = base::Json::array();
  for (auto id : ids) idList.push_back(id);
  base::Json order =
      co_await SupaLoom::client()->rpc("convert_purchase_requests",
                                       {{"p_request_ids", idList},
                                        {"p_items", orderItemsJson(lines)},
                                        {"p_notes", std::move(notes)}});
  // A null answer changed nothing, so no one is told to reload. A real order touches both tables:
  // the requests change status and an order appears.
  if (!order.is_null()) {
    TableChanges::raise("purchase_requests");
    TableChanges::raise("purchase_orders");
  }
  co_return order;
}

// Only a count of exactly 1 drops the "s": "1 request", but "0 requests" and "2 requests".
std::string plural(std::size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

PurchaseRequestService& PurchaseRequestService::instance() {
  // Built on the first call and shared from then on; the language guarantees a single construction
  // even when threads race to it.
  static PurchaseRequestService service;
  return service;
}

// An item without a price is kept as a line at zero and adds nothing to the total. For example, 3
// pieces at 2.50 plus one unpriced item give two lines and a total of 7.50.
base::Future<std::int64_t> PurchaseRequestService::createFromShortageItems(
    std::vector<ShortageItem> items, std::optional<std::string> notes) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error(kNoOrganizationForShortages);
  Money total;
  base::Json rows = base::Json::array();
  for (const auto& item : items) {
    const Money price = item.unitPrice.value_or(Money());
    total += times(price, item.quantity);
    base::Json row = {{"part_id", item.partId ? base::Json(*item.partId) : base::Json(nullptr)},
                      {"description", item.description},
                      {"quantity", item.quantity},
                      {"unit_price", price.toJson()}};
    // The link and lead time are added only when known, so their keys are absent from the other
    // rows instead of null.
    if (item.affiliateUrl) row["affiliate_url"] = *item.affiliateUrl;
    if (item.leadTimeDays) row["lead_time_days"] = *item.leadTimeDays;
    rows.push_back(std::move(row));
  }
  co_return co_await insertRequest(*org, std::move(notes), total, std::move(rows));
}

// Refuses by exception, before any write, when there is no organization or no line. The plain path
// and the house path share the same rows and total and differ only in the database function that
// receives them.
base::Future<std::int64_t> PurchaseRequestService::createFromBuyWeek(
    std::vector<BuyWeekLine> lines, std::vector<std::string> houseItemIds) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error(kNotSignedIn);
  if (lines.empty()) throw std::runtime_error(kNothingThisWeek);
  Money total;
  base::Json rows = base::Json::array();
  for (const auto& line : lines) {
    // The estimate is for the whole line, so it goes into the total as it stands and the unit
    // price is derived from it: 60 for 4 pieces adds 60 to the total and stores 15 per piece.
    // Without an estimate, or with a quantity of zero or less, the unit price stays zero and no
    // division takes place.
    Money unitPrice;
    if (line.estimatedCost) {
      const Money cost = Money::fromDouble(*line.estimatedCost);
      total += cost;
      if (line.quantity > 0)
        unitPrice = Money::divide(cost, Money::fromDouble(line.quantity), Money::kPlaces)
                        .value_or(Money());
    }
    const std::string why = line.why();
    rows.push_back(
        {{"part_id", line.partId ? base::Json(*line.partId) : base::Json(nullptr)},
         {"description", why.empty() ? line.label : line.label + " · " + why},
         {"quantity", line.quantity},
         {"unit_price", unitPrice.toJson()}});
  }
  // Without house items there is nothing to claim, so the ordinary creation call is enough. With
  // them, the ids must go in the same call as the lines, because claiming and creating have to
  // succeed or fail together.
  if (houseItemIds.empty())
    co_return co_await insertRequest(*org, "Buy this week · plant", total, std::move(rows));
  base::Json ids = base::Json::array();
  for (auto& id : houseItemIds) ids.push_back(std::move(id));
  const base::Json id = co_await SupaLoom::client()->rpc(
      "send_buy_week", {{"p_organization_id", *org},
                        {"p_item_ids", std::move(ids)},
                        {"p_notes", "Buy this week · houses"},
                        {"p_total_amount", total.toJson()},
                        {"p_items", std::move(rows)}});
  // Null means no request was made, and the caller gets the same message as for an empty list.
  if (id.is_null()) throw std::runtime_error(kNothingThisWeek);
  co_return id.get<std::int64_t>();
}

std::string PurchaseRequestService::buyCategoryLabel(const std::string& key) {
  static const std::map<std::string, std::string> labels = {
      {"special_tool", "Special tool"},
      {"vehicle", "Vehicle / truck"},
      {"manufacturing_equipment", "Manufacturing equipment"},
      {"rd", "R&D / purchased item"},
      {"other", "Other"},
  };
  // An unknown key is returned unchanged, so a new category still shows up as readable text before
  // it has a label here.
  const auto found = labels.find(key);
  return found == labels.end() ? key : found->second;
}

// The cost line appears only for an estimate above zero, so an absent or zero estimate leaves two
// lines. The closing trim matters when the reason is blank, since it removes the space left after
// "Reason:".
std::string PurchaseRequestService::buyRequestNotes(const std::string& category,
                                                    const std::optional<Money>& estimatedCost,
                                                    const std::string& reason) {
  std::string notes = "Buy request · " + buyCategoryLabel(category) + "\nReason: " +
                      trimText(reason);
  if (estimatedCost && *estimatedCost > Money())
    notes += "\nEst. cost: $" + estimatedCost->toString(2);
  return trimText(notes);
}

base::Future<std::optional<std::int64_t>> PurchaseRequestService::createBuyRequest(
    std::string category, std::optional<Money> estimatedCost, std::string reason,
    std::string title) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  // The single line has quantity 1, so its unit price and the request total are the same amount; a
  // missing estimate makes both zero.
  const Money cost = estimatedCost.value_or(Money());
  base::Json rows = base::Json::array({{{"part_id", nullptr},
                                        {"description", trimText(title)},
                                        {"quantity", 1},
                                        {"unit_price", cost.toJson()}}});
  co_return co_await insertRequest(*org, buyRequestNotes(category, estimatedCost, reason), cost,
                                   std::move(rows));
}

base::Future<std::vector<base::Json>> PurchaseRequestService::listOpen() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("purchase_requests");
  // Requests already ordered are left out by the status filter. The second sort key gives requests
  // created at the same instant a fixed order.
  query.select("*")
      .eq("organization_id", *org)
      .in("status", {"draft", "pending_approval", "approved"})
      .order("created_at", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const base::Json rows = co_await query.listAll();
  std::vector<base::Json> out;
  for (const auto& row : rows) out.push_back(row);
  co_return out;
}

// Works in three steps: the database function stores the line and answers the request id, the
// request's total and link are recomputed, and the price is remembered for the supplier when one
// was chosen. Failures inside the try block are logged and turned into one general message.
base::Future<PurchasingAddResult> PurchaseRequestService::addToPurchasingList(PurchaseLine line) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return PurchasingAddResult{.error = kSignInForList};
  // The label is sent as the request's notes and names the supplier when there is one, as in
  // "Purchasing list · supplier 12".
  std::string label = kPurchasingListLabel;
  if (line.supplierId) label += " · supplier " + std::to_string(*line.supplierId);
  try {
    const base::Json requestId = co_await SupaLoom::client()->rpc(
        "add_to_purchasing_list",
        {{"p_organization_id", *org},
         {"p_notes", label},
         {"p_supplier_id", line.supplierId ? base::Json(*line.supplierId) : base::Json(nullptr)},
         {"p_part_id", line.partId ? base::Json(*line.partId) : base::Json(nullptr)},
         {"p_description", line.lineDescription()},
         {"p_quantity", line.quantity},
         {"p_unit_price", line.unitPrice.toJson()},
         {"p_affiliate_url", optionalJson(line.affiliateUrl)}});
    // The line has landed: told before the total, which may fail on its own.
    TableChanges::raise("purchase_requests");
    co_await refreshPurchasingTotal(requestId.get<std::int64_t>());
    // Stays false when no supplier was chosen, since there is then no vendor to remember the price
    // for.
    bool saved = false;
    if (line.supplierId)
      saved = co_await VendorQuoteService::instance().remember(line.partId, line.partNumber,
                                                               *line.supplierId, line.unitPrice);
    co_return PurchasingAddResult{.vendorSaved = saved};
  } catch (...) {
    base::debugConsole("PurchaseRequestService.addToPurchasingList: " +
                       base::describeError(std::current_exception()));
    co_return PurchasingAddResult{.error = kCouldNotAdd};
  }
}

// Sums the stored lines afresh instead of adding the new line to the old total, so running it
// again on unchanged lines gives the same result.
base::Future<void> PurchaseRequestService::refreshPurchasingTotal(std::int64_t requestId) {
  const std::vector<PurchaseLine> lines = co_await linesFor(requestId);
  Money total;
  for (const auto& line : lines) total += times(line.unitPrice, line.quantity);
  // A cart link covering the lines is preferred, then the first product link. When neither exists
  // the column is written as null, which clears a link left from earlier lines.
  std::optional<std::string> link = PurchasingList::amazonCartUrl(lines);
  if (!link) {
    const auto links = PurchasingList::productLinks(lines);
    if (!links.empty()) link = links.front();
  }
  auto query = SupaLoom::client()->from("purchase_requests");
  query
      .update({{"total_amount", total.toJson()},
               {"affiliate_url", optionalJson(link)},
               {"updated_at", nowIso()}})
      .eq("id", requestId);
  co_await query.execute();
}

// Gaps are filled instead of rejected: a row holding only part id 7 becomes "Part", quantity 1,
// price zero. Anything other than an array gives an empty list.
std::vector<PurchaseLine> PurchaseRequestService::purchaseLinesFromRows(const base::Json& rows) {
  std::vector<PurchaseLine> lines;
  if (!rows.is_array()) return lines;
  for (const auto& row : rows) {
    PurchaseLine line;
    line.description = textAt(row, "description").value_or("Part");
    line.quantity = realAt(row, "quantity").value_or(1);
    line.unitPrice = moneyAt(row, "unit_price").value_or(Money());
    line.partId = intAt(row, "part_id");
    line.affiliateUrl = textAt(row, "affiliate_url");
    // The coupon and ASIN are not read from columns but derived from the description and the link,
    // so both of those must be set first.
    line.couponCode = PurchasingList::couponIn(line.description);
    line.asin = PurchasingList::asinIn(line.affiliateUrl);
    lines.push_back(std::move(line));
  }
  return lines;
}

base::Future<std::vector<PurchaseLine>> PurchaseRequestService::linesFor(std::int64_t requestId) {
  auto query = SupaLoom::client()->from("purchase_request_items");
  // Every line, past the server's row cap: the list's total is summed from them.
  query.select("*").eq("purchase_request_id", requestId);
  co_return purchaseLinesFromRows(co_await query.listByKeys({"id"}));
}

std::string PurchaseRequestService::affiliateUrlFor(const std::string& url) {
  return IndustrialPartsService::instance().appendAffiliateParams(url);
}

// Returns a refusal as text instead of throwing it. The supplier saved here is the one
// convertToPurchaseOrder insists on and the grouped conversion groups by.
base::Future<std::optional<std::string>> PurchaseRequestService::approve(std::int64_t requestId,
                                                                         std::int64_t supplierId) {
  auto& auth = AuthService::instance();
  if (!auth.canManageOrganization()) co_return std::string(kOnlyAdmins);
  // Taken once so that the approval time and the update time are identical.
  const std::string now = nowIso();
  const auto& user = auth.currentUser();
  // The status condition is part of the update itself, so no gap exists between checking and
  // writing in which the request could become ordered. Asking for the id back makes the update
  // return the rows it changed, which is how the outcome is known.
  auto query = SupaLoom::client()->from("purchase_requests");
  // An ordered request has its order already; approving it again would order it twice.
  query
      .update({{"status", "approved"},
               {"approved_by", user ? base::Json(user->id) : base::Json(nullptr)},
               {"approved_at", now},
               {"updated_at", now},
               {"supplier_id", supplierId}})
      .eq("id", requestId)
      .neq("status", "ordered")
      .select("id");
  const base::Json changed = co_await query.execute();
  if (changed.is_array() && !changed.empty()) {
    TableChanges::raise("purchase_requests");
    co_return std::nullopt;
  }
  // No row was changed, so the status is read to find out whether an existing order was the
  // reason.
  auto read = SupaLoom::client()->from("purchase_requests");
  read.select("status").eq("id", requestId);
  const auto row = co_await read.maybeSingle();
  if (row && textAt(*row, "status") == "ordered") co_return std::string(kAlreadyOrdered);
  co_return std::nullopt;
}

// Converts one request with its lines as they are, without merging. An expected refusal comes back
// as text, while a malformed line is thrown.
base::Future<std::optional<std::string>> PurchaseRequestService::convertToPurchaseOrder(
    std::int64_t requestId) {
  auto read = SupaLoom::client()->from("purchase_requests");
  read.select("id, organization_id, status, supplier_id").eq("id", requestId);
  const base::Json request = co_await read.single();
  // An early check that saves reading the lines; the database function checks again under its
  // lock, since the status can change in between.
  if (textAt(request, "status") != "approved") co_return std::string(kMustBeApproved);
  auto items = SupaLoom::client()->from("purchase_request_items");
  // Every line, past the server's row cap: the request is marked ordered with the order.
  items.select("id, description, quantity, unit_price, part_id")
      .eq("purchase_request_id", requestId);
  const base::Json rows = co_await items.listByKeys({"id"});
  if (!intAt(request, "supplier_id")) co_return std::string(kSelectSupplier);
  std::vector<RequestOrderLine> lines;
  for (const auto& row : rows) {
    const auto description = textAt(row, "description");
    const auto quantity = realAt(row, "quantity");
    const auto price = moneyAt(row, "unit_price");
    // The grouped conversion fills such gaps with defaults, but here one incomplete line stops
    // everything before the order is written.
    if (!description || !quantity || !price)
      throw std::runtime_error("Purchase request line without description, quantity or price.");
    lines.push_back({*description, *quantity, *price, intAt(row, "part_id")});
  }
  const base::Json order = co_await convertRequests(
      {requestId}, lines, "From purchase request #" + std::to_string(requestId));
  // The request stopped being approved after the first check, so the answer is the same as if it
  // had failed there.
  if (order.is_null()) co_return std::string(kMustBeApproved);
  co_return std::nullopt;
}

RequestOrderLine PurchaseRequestService::groupedLineFromRow(const base::Json& row) {
  const auto description = textAt(row, "description");
  return {description ? trimText(*description) : "Item", realAt(row, "quantity").value_or(1),
          moneyAt(row, "unit_price").value_or(Money()), intAt(row, "part_id")};
}

// Lines keep the order in which their part or description first occurs, and a merged line keeps
// the first one's description. Example: 2 at 10 and 3 at 5 for one part are worth 20 + 15 = 35, so
// the result is quantity 5 at 7.
std::vector<RequestOrderLine> PurchaseRequestService::mergeOrderLines(
    const std::vector<RequestOrderLine>& lines) {
  std::vector<RequestOrderLine> merged;
  std::map<std::string, std::size_t> byKey;
  for (const auto& line : lines) {
    // The prefixes keep the two kinds of key apart, so part 5 never merges with a line described
    // as "5". A line with a part id is matched by that id alone, whatever its description says.
    const std::string key = line.partId ? "p:" + std::to_string(*line.partId)
                                        : "d:" + toLowerText(line.description);
    const auto found = byKey.find(key);
    if (found == byKey.end()) {
      // The position is stored instead of a pointer because adding to the vector may move its
      // elements.
      byKey.emplace(key, merged.size());
      merged.push_back(line);
      continue;
    }
    RequestOrderLine& first = merged[found->second];
    const double quantity = first.quantity + line.quantity;
    // A combined quantity of zero or less cannot be divided by, so the first price is kept and
    // only the quantity changes.
    if (quantity > 0) {
      // Needs the first line's old quantity, which is why that field is overwritten only after the
      // price has been worked out.
      const Money value = times(first.unitPrice, first.quantity) + times(line.unitPrice, line.quantity);
      first.unitPrice =
          Money::divide(value, Money::fromDouble(quantity), Money::kPlaces).value_or(first.unitPrice);
    }
    first.quantity = quantity;
  }
  return merged;
}

// Makes one order per supplier in three passes: group the approved requests, load all their lines
// with one query, then convert group by group. Each group is its own database call, so orders
// already made stand even if a later group is refused.
base::Future<std::string> PurchaseRequestService::convertApprovedRequestsGroupedBySupplier() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::string("Error: ") + kNotSignedIn;
  auto read = SupaLoom::client()->from("purchase_requests");
  read.select("id, supplier_id, created_at")
      .eq("organization_id", *org)
      .eq("status", "approved")
      .order("created_at", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const base::Json requests = co_await read.listAll();

  // Suppliers in the order they first occur among the newest-first requests.
  std::vector<std::int64_t> suppliers;
  std::map<std::int64_t, std::vector<std::int64_t>> groups;
  std::vector<base::Json> requestIds;
  for (const auto& row : requests) {
    const auto supplier = intAt(row, "supplier_id");
    const auto id = intAt(row, "id");
    // A request without a supplier belongs to no group and is left as it is.
    if (!supplier || !id) continue;
    // Must be asked before the next line, because indexing the map creates the group and the
    // supplier would then never be recorded.
    if (!groups.contains(*supplier)) suppliers.push_back(*supplier);
    groups[*supplier].push_back(*id);
    requestIds.push_back(*id);
  }
  if (suppliers.empty())
    co_return std::string(
        "Error: No approved requests with a supplier. Approve requests and pick a supplier "
        "first.");

  auto items = SupaLoom::client()->from("purchase_request_items");
  // Every line, past the server's row cap: each request converted is marked ordered.
  items.select("id, purchase_request_id, description, quantity, unit_price, part_id")
      .in("purchase_request_id", requestIds);
  const base::Json rows = co_await items.listByKeys({"id"});
  // Lines are collected by request first, so each supplier's lines can be gathered in the order of
  // its requests.
  std::map<std::int64_t, std::vector<RequestOrderLine>> linesOf;
  for (const auto& row : rows)
    if (const auto id = intAt(row, "purchase_request_id"))
      linesOf[*id].push_back(groupedLineFromRow(row));

  std::size_t orders = 0, converted = 0;
  bool takenElsewhere = false;
  for (const auto supplier : suppliers) {
    const auto& ids = groups[supplier];
    std::vector<RequestOrderLine> lines;
    std::string notes = "From purchase requests ";
    // Requests 9 and 4 give the note "From purchase requests #9, #4", with their lines appended in
    // the same order; that order decides which line is the first in a merge.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      notes += (i ? ", #" : "#") + std::to_string(ids[i]);
      const auto& own = linesOf[ids[i]];
      lines.insert(lines.end(), own.begin(), own.end());
    }
    // A group with no lines at all gets no order, and its requests are not sent for conversion.
    if (lines.empty()) continue;
    // The merged lines are a temporary passed by reference; it lives until the whole awaited
    // expression ends, so the call must be awaited right here and not stored for later.
    const base::Json order = co_await convertRequests(ids, mergeOrderLines(lines), notes);
    // The refusal covers this supplier's group only, so the loop goes on and the flag remembers
    // why an order is missing.
    if (order.is_null()) {
      takenElsewhere = true;
      continue;
    }
    ++orders;
    converted += ids.size();
  }
  // With no order made, the flag separates the two causes: requests that were no longer approved
  // when locked, or groups that had no lines.
  if (orders == 0) {
    if (takenElsewhere)
      co_return std::string(
          "Error: No approved requests with a supplier. Approve requests and pick a supplier "
          "first.");
    co_return std::string("Error: Approved requests had no line items.");
  }
  // Counts only the groups that were converted, for example "Created 2 purchase orders from 5
  // requests (grouped by supplier)."
  co_return "Created " + plural(orders, "purchase order") + " from " +
      plural(converted, "request") + " (grouped by supplier).";
}

}  // namespace app
