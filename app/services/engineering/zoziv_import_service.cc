/*
 * Imports pasted legacy exports into the current organization's tables: parts, vendors, BOM lines,
 * open work orders and open purchase orders. importCsv checks for an organization, parses the text
 * and hands the rows to the Importer method for the chosen kind, which reads each value through a
 * list of alias headers. The writes are separate backend calls with no transaction around the
 * file, so a failure leaves earlier writes in place and the importer's rowNumber tells which row
 * to report. Stock changes go through InventoryService and work orders through BuildOrderService,
 * so their dependent records are written too.
 */
#include "app/services/engineering/zoziv_import_service.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/zoziv_csv.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

using base::Json;
using Rows = std::vector<ZozivCsvRow>;
using supabase::Condition;

constexpr const char* kSource = "legacy_import";
// Aliases must be in normalised form, as "Part Number" arrives as "part_number". Their order is
// their priority: the first filled column wins.
const std::vector<std::string_view> kPartNumberKeys = {"part_number", "partnumber", "item",
                                                       "item_number", "part",        "pn"};

std::optional<std::string> pick(const ZozivCsvRow& row,
                                const std::vector<std::string_view>& keys) {
  return ZozivCsv::first(row, keys);
}

// Only the first filled alias is read as a number. With "abc" under unit_cost and 5 under cost the
// result is empty, because the pick has already settled on "abc".
std::optional<double> numberAt(const ZozivCsvRow& row, const std::vector<std::string_view>& keys) {
  const auto text = pick(row, keys);
  return text ? ZozivImportService::readNumber(*text) : std::nullopt;
}

// The digits of the current time in milliseconds from the eighth on.
std::string generatedDigits() {
  // A present-day time has 13 digits, so the last six remain: 1700000000123 gives "000123". They
  // repeat after a million milliseconds, about 17 minutes, and two calls within one millisecond
  // give the same digits.
  const std::string ms = std::to_string(base::DateTime::nowUtc().millisecondsSinceEpoch());
  return ms.size() > 7 ? ms.substr(7) : ms;
}

std::optional<std::int64_t> idIn(const std::optional<Json>& row) {
  if (!row) return std::nullopt;
  return base::json::optional<std::int64_t>(*row, "id");
}

// The strings are references held across a suspension, so the caller must keep them alive until
// the result is in. Awaiting the call in the same expression, as the callers here do, is enough;
// the same goes for the other lookups taking references.
base::Future<std::optional<std::int64_t>> partIdByNumber(const std::string& org,
                                                         const std::string& number) {
  auto query = SupaLoom::client()->from("parts");
  query.select("id").eq("organization_id", org).eq("part_number", number);
  co_return idIn(co_await query.maybeSingle());
}

base::Future<std::optional<std::int64_t>> supplierIdByName(const std::string& org,
                                                           const std::string& name) {
  auto query = SupaLoom::client()->from("supplier");
  query.select("id").eq("organization_id", org).eq("supplier_name", name);
  co_return idIn(co_await query.maybeSingle());
}

// Takes its arguments by value, so temporaries built at the call live in the coroutine. Asking for
// the id with the insert saves a second query.
base::Future<std::int64_t> insertedId(std::string table, Json row) {
  auto query = SupaLoom::client()->from(table);
  query.insert(std::move(row)).select("id");
  const Json inserted = co_await query.single();
  co_return inserted.at("id").get<std::int64_t>();
}

// The assembly whose number or name is the text, made at revision "A" when there is none.
base::Future<std::int64_t> findOrCreateBom(const std::string& org, const std::string& assembly) {
  // The text is passed as condition values, not pasted into a filter string, so a name such as
  // A,(1)."x" is matched whole.
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("id")
      .eq("organization_id", org)
      .or_({Condition::eq("assembly_number", assembly), Condition::eq("name", assembly)});
  if (const auto id = idIn(co_await query.maybeSingle())) co_return *id;
  // The same text serves as name and number, so a later file finds this assembly by either.
  co_return co_await insertedId("assembly_boms", {{"organization_id", org},
                                                  {"name", assembly},
                                                  {"assembly_number", assembly},
                                                  {"revision", "A"},
                                                  {"is_active", true}});
}

// One row is enough to answer, so several records with the same number do no harm here.
base::Future<bool> numberTaken(const std::string& org, std::string table, std::string column,
                               const std::string& number) {
  auto query = SupaLoom::client()->from(table);
  query.select("id").eq("organization_id", org).eq(column, number).limit(1);
  const Json rows = co_await query.execute();
  co_return rows.is_array() && !rows.empty();
}

// An empty result means the method is not one of the three known ones, and the caller then leaves
// the column out: "FIFO" gives "fifo", "LIFO" gives nothing.
std::string costingMethod(const std::string& text) {
  const std::string lower = toLowerText(text);
  return lower == "fifo" || lower == "standard" || lower == "average" ? lower : "";
}

// The organization's first warehouse, made with the default places when it has none.
base::Future<std::int64_t> firstWarehouse(const std::string& org) {
  // The first pass may find nothing and has the default places made; the second looks again. If
  // that also finds none, the import fails instead of receiving stock nowhere.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto query = SupaLoom::client()->from("storage_locations");
    query.select("id")
        .eq("organization_id", org)
        .eq("location_type", "warehouse")
        .eq("is_active", true)
        .order("id", true)
        .limit(1);
    const Json rows = co_await query.execute();
    if (rows.is_array() && !rows.empty()) co_return rows.front().at("id").get<std::int64_t>();
    if (attempt == 0) co_await InventoryService::instance().ensureDefaultLocations();
  }
  throw std::runtime_error("No warehouse to receive the imported stock into.");
}

// What the part holds over all its places, as the ledger keeps it.
base::Future<double> stockOnHand(const std::string& org, std::int64_t partId) {
  auto query = SupaLoom::client()->from("part_locations");
  query.select("id, quantity").eq("organization_id", org).eq("part_id", partId);
  double total = 0;
  // A place without a quantity counts as zero.
  for (const Json& row : Json(co_await query.listAll()))
    total += base::json::optional<double>(row, "quantity").value_or(0);
  co_return total;
}

// Serves one import run. It keeps its own copies of the organization and user ids, since its
// methods suspend between calls. The rows are only referenced and must outlive the awaited method.
// rowNumber is public because importCsv reads it after an exception.
class Importer {
 public:
  Importer(std::string org, std::optional<std::string> userId)
      : org_(std::move(org)), userId_(std::move(userId)) {}

  // The data row being handled, counted from 1; for purchase orders, its group's first row.
  std::size_t rowNumber = 0;

  // Gathers parts into chunks so that one call writes many rows. A chunk is sent when it is full
  // or when its newest row has a quantity, so only the last row of a chunk can have one. If rows 1
  // to 3 have no quantity and row 4 has 10, one call writes all four and then row 4's stock is
  // moved.
  base::Future<ZozivImportResult> parts(const Rows& rows) {
    ZozivImportResult result;
    // Looked up at the first stock move and reused for the rest, so a file without quantities
    // never asks for a warehouse.
    std::optional<std::int64_t> warehouse;
    std::vector<PartRow> chunk;
    // Counts rows while they are gathered. rowNumber is set only when a row is sent or its stock
    // moved, so that an error names the row being written and not the last one read.
    std::size_t number = 0;
    for (const ZozivCsvRow& row : rows) {
      ++number;
      const auto partNumber = pick(row, kPartNumberKeys);
      if (!partNumber) {
        ++result.skipped;
        continue;
      }
      const auto cost = numberAt(row, {"unit_cost", "cost", "std_cost", "standard_cost", "average_cost"});
      // A negative cost is dropped as if the cell were blank, while zero is kept as a real cost.
      PartRow part{.row = number,
                   .number = *partNumber,
                   .values = Json::object(),
                   .quantity = numberAt(row, {"quantity", "qty", "qty_on_hand", "on_hand", "stock"}),
                   .cost = cost && *cost >= 0 ? cost : std::nullopt};
      if (const auto d = pick(row, {"description", "desc", "name", "item_description"}))
        part.values["description"] = *d;
      // The one cost of the file fills all three cost columns. Without a cost none is sent.
      if (part.cost)
        for (const char* column : {"last_purchase_cost", "standard_cost", "average_cost"})
          part.values[column] = *part.cost;
      if (const auto m = pick(row, {"costing_method", "cost_method"}))
        if (const std::string method = costingMethod(*m); !method.empty())
          part.values["costing_method"] = method;
      chunk.push_back(std::move(part));
      // A stock move waits for its part and comes before the next row is written.
      if (chunk.size() < kPartsPerCall && !chunk.back().quantity) continue;
      co_await writeParts(chunk, result);
      // This must follow the write, which fills in the part's id and whether it existed; moveStock
      // needs both.
      if (chunk.back().quantity) co_await moveStock(chunk.back(), warehouse);
      chunk.clear();
    }
    // The rows after the last full chunk or quantity are still waiting here.
    if (!chunk.empty()) co_await writeParts(chunk, result);
    co_return result;
  }

  base::Future<ZozivImportResult> vendors(const Rows& rows) {
    ZozivImportResult result;
    for (const ZozivCsvRow& row : rows) {
      ++rowNumber;
      const auto name = pick(row, {"supplier_name", "vendor", "vendor_name", "name", "company"});
      if (!name) {
        ++result.skipped;
        continue;
      }
      // Only filled cells go into the update, so a blank phone does not erase a stored one.
      Json values = Json::object();
      if (const auto e = pick(row, {"email", "contact_email", "supplier_email"}))
        values["supplier_email"] = *e;
      if (const auto p = pick(row, {"phone", "contact_phone", "supplier_phone"}))
        values["supplier_phone"] = *p;
      if (const auto id = co_await supplierIdByName(org_, *name)) {
        auto query = SupaLoom::client()->from("supplier");
        query.update(values).eq("id", *id).eq("organization_id", org_);
        co_await query.execute();
        ++result.updated;
      } else {
        values["organization_id"] = org_;
        values["supplier_name"] = *name;
        co_await insertedId("supplier", values);
        ++result.created;
      }
    }
    co_return result;
  }

  base::Future<ZozivImportResult> bomLines(const Rows& rows) {
    ZozivImportResult result;
    // Remembers the BOM for each assembly text, so many lines of one assembly cost one lookup and
    // a BOM just created is not searched for again.
    std::unordered_map<std::string, std::int64_t> boms;
    for (const ZozivCsvRow& row : rows) {
      ++rowNumber;
      const auto assembly = pick(row, {"assembly", "assembly_number", "bom", "parent", "parent_part"});
      const auto component = pick(row, {"component", "component_part", "part_number", "child", "item"});
      if (!assembly || !component) {
        ++result.skipped;
        continue;
      }
      // A blank or unreadable quantity counts as 1.
      const double quantity = numberAt(row, {"qty_per", "quantity", "qty", "qty_per_parent"}).value_or(1);
      std::int64_t bomId;
      if (const auto it = boms.find(*assembly); it != boms.end()) {
        bomId = it->second;
      } else {
        bomId = co_await findOrCreateBom(org_, *assembly);
        boms.emplace(*assembly, bomId);
      }
      std::int64_t partId;
      // An unknown component becomes a part with zero stock, described by its own number until
      // someone fills it in.
      if (const auto id = co_await partIdByNumber(org_, *component))
        partId = *id;
      else
        partId = co_await insertedId("parts", {{"organization_id", org_},
                                               {"part_number", *component},
                                               {"description", *component},
                                               {"quantity", 0}});
      Json values{{"quantity", quantity},
                  {"part_number", *component},
                  {"description", pick(row, {"description", "desc"}).value_or(*component)}};
      if (const auto url = pick(row, {"drawing_url", "drawing", "dwg"})) values["drawing_url"] = *url;
      if (const auto rev = pick(row, {"drawing_rev", "rev", "revision"})) values["drawing_rev"] = *rev;

      // BOM and part together identify a line, so running the same file again updates its lines
      // instead of adding more.
      auto lookup = SupaLoom::client()->from("assembly_bom_lines");
      lookup.select("id").eq("bom_id", bomId).eq("part_id", partId);
      if (const auto lineId = idIn(co_await lookup.maybeSingle())) {
        auto query = SupaLoom::client()->from("assembly_bom_lines");
        query.update(values).eq("id", *lineId);
        co_await query.execute();
        ++result.updated;
      } else {
        values["bom_id"] = bomId;
        values["part_id"] = partId;
        // Steps by ten over the lines created in this run, whatever their assembly: the first gets
        // 10, the third 30. An updated line keeps the sequence it has.
        values["sequence"] = 10 * result.created + 10;
        auto query = SupaLoom::client()->from("assembly_bom_lines");
        query.insert(values);
        co_await query.execute();
        ++result.created;
      }
    }
    co_return result;
  }

  base::Future<ZozivImportResult> openWorkOrders(const Rows& rows) {
    ZozivImportResult result;
    for (const ZozivCsvRow& row : rows) {
      ++rowNumber;
      const auto assembly = pick(row, {"assembly", "assembly_number", "bom", "part_number", "item"});
      const double quantity = numberAt(row, {"quantity", "qty", "order_qty"}).value_or(1);
      // A blank quantity has already become 1, so only an explicit zero or negative one is skipped
      // here.
      if (!assembly || quantity <= 0) {
        ++result.skipped;
        continue;
      }
      // The count of orders created so far is part of a generated number, so two orders made
      // within the same millisecond still differ, as in WO-IMP-000123-0 and WO-IMP-000123-1.
      const std::string number =
          pick(row, {"wo_number", "work_order", "order_number", "job"})
              .value_or("WO-IMP-" + generatedDigits() + "-" + std::to_string(result.created));
      // Running a file again adds no second order.
      if (co_await numberTaken(org_, "build_orders", "order_number", number)) {
        ++result.skipped;
        continue;
      }
      // Comes after the check of the number, so a row skipped there does not leave a new assembly
      // behind.
      const std::int64_t bomId = co_await findOrCreateBom(org_, *assembly);
      std::string dateText = pick(row, {"required_date", "due_date", "need_by"}).value_or("");
      // Keeps the date of a timestamp: "2026-05-01T08:00:00Z" becomes "2026-05-01". Without a "T"
      // the whole text stays.
      dateText = dateText.substr(0, dateText.find('T'));
      const auto dueDay = base::DateTime::tryParse(dateText);
      // The calendar day is rebuilt as local midnight. Without a readable date the schedule starts
      // from now, but the text itself is still handed to the release, so a word such as "someday"
      // can be refused there.
      const base::DateTime scheduleFrom =
          dueDay ? base::DateTime::local(dueDay->year(), dueDay->month(), dueDay->day())
                 : base::DateTime::now();
      // The release writes the materials, phases and inspections a build needs to complete.
      co_await BuildOrderService::instance().releaseBuildOrder(
          bomId, quantity, scheduleFrom, "Imported from ZOZIV / Access open WO", std::nullopt,
          std::nullopt, {.orderNumber = number, .requiredDateText = dateText});
      ++result.created;
    }
    co_return result;
  }

  // Works in two passes, because the rows of one order need not be next to each other: first the
  // row indexes are grouped by number, then each group becomes one order with its lines.
  base::Future<ZozivImportResult> openPurchaseOrders(const Rows& rows) {
    ZozivImportResult result;
    // The vector keeps the orders as they first appear, and the map only finds a group's place in
    // it. Numbers 7001, 7002, 7001 give the groups {0, 2} and {1}.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
    std::map<std::string, std::size_t> groupOf;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string number = pick(rows[i], {"po_number", "po", "purchase_order"})
                                     .value_or("PO-IMP-" + generatedDigits());
      // emplace leaves a known number alone and returns its place, so the new group is appended
      // only when the number was added.
      auto [it, added] = groupOf.emplace(number, groups.size());
      if (added) groups.push_back({number, {}});
      groups[it->second].second.push_back(i);
    }
    for (const auto& [number, members] : groups) {
      // Indexes start at 0 and reported rows at 1. The number stays on the group's first row while
      // its lines are written.
      rowNumber = members.front() + 1;
      const auto supplierName =
          pick(rows[members.front()], {"supplier", "supplier_name", "vendor", "vendor_name"});
      // The first row alone decides the supplier, and without one the number is not looked up. A
      // skipped order counts with all its rows, while a created one counts once.
      if (!supplierName || co_await numberTaken(org_, "purchase_orders", "po_number", number)) {
        result.skipped += static_cast<int>(members.size());
        continue;
      }
      std::int64_t supplierId;
      if (const auto id = co_await supplierIdByName(org_, *supplierName))
        supplierId = *id;
      else
        supplierId = co_await insertedId(
            "supplier", {{"organization_id", org_}, {"supplier_name", *supplierName}});
      // The lines need the order's id, so the order is inserted first with a total of 0 and gets
      // its real total after the last line.
      const std::int64_t orderId =
          co_await insertedId("purchase_orders", {{"organization_id", org_},
                                                  {"po_number", number},
                                                  {"supplier_id", supplierId},
                                                  {"status", "sent"},
                                                  {"total_amount", 0},
                                                  {"notes", "Imported from ZOZIV / Access open PO"},
                                                  {"user_id", userId_ ? Json(*userId_) : Json()}});
      double total = 0;
      for (const std::size_t index : members) {
        const ZozivCsvRow* row = &rows[index];
        const double quantity = numberAt(*row, {"quantity", "qty"}).value_or(1);
        // A line without a readable price is kept at 0 and adds nothing to the total.
        const double price = numberAt(*row, {"unit_price", "price", "cost"}).value_or(0);
        Json item{{"purchase_order_id", orderId},
                  {"organization_id", org_},
                  {"description",
                   pick(*row, {"description", "part_number", "item", "desc"}).value_or("Imported line")},
                  {"quantity", quantity},
                  {"unit_price", price}};
        // A part number not on file leaves the line unlinked; unlike the BOM import, this one
        // creates no part.
        if (const auto pn = pick(*row, {"part_number", "item", "pn"}))
          if (const auto partId = co_await partIdByNumber(org_, *pn)) item["part_id"] = *partId;
        auto query = SupaLoom::client()->from("purchase_order_items");
        query.insert(std::move(item));
        co_await query.execute();
        total += quantity * price;
      }
      auto update = SupaLoom::client()->from("purchase_orders");
      update.update({{"total_amount", total}}).eq("id", orderId);
      co_await update.execute();
      ++result.created;
    }
    co_return result;
  }

 private:
  // Caps one call: 600 rows without quantities go as 500 and then 100.
  static constexpr std::size_t kPartsPerCall = 500;

  // One part on its way to the backend. The row, number and values are sent; quantity and cost
  // wait for the stock move; id and existed are known only after writeParts.
  struct PartRow {
    std::size_t row = 0;
    std::string number;
    Json values;
    std::optional<double> quantity;
    std::optional<double> cost;
    std::int64_t id = 0;
    bool existed = false;
  };

  // One call writes the chunk; the first row the database refuses fails the import there, the
  // rows before it written.
  base::Future<void> writeParts(std::vector<PartRow>& chunk, ZozivImportResult& result) {
    Json list = Json::array();
    for (const PartRow& part : chunk)
      list.push_back({{"row", part.row}, {"part_number", part.number}, {"values", part.values}});
    // Set before the call, so that when the whole call fails the error names the chunk's first
    // row, such as 501 for the second full chunk.
    rowNumber = chunk.front().row;
    const Json answer = co_await SupaLoom::client()->rpc(
        "import_legacy_parts", {{"p_organization_id", org_}, {"p_rows", std::move(list)}});
    const Json& ids = answer.at("ids");
    const Json& created = answer.at("created");
    // The answer matches the chunk by position, and the loop ends with the shorter of the two, so
    // rows without an id are not touched.
    for (std::size_t i = 0; i < ids.size() && i < chunk.size(); ++i) {
      chunk[i].id = ids.at(i).get<std::int64_t>();
      chunk[i].existed = !created.at(i).get<bool>();
      ++(chunk[i].existed ? result.updated : result.created);
    }
    const Json& failure = answer.at("failure");
    if (failure.is_null()) co_return;
    // A field that is missing or not a string reads as empty, so an incomplete failure report
    // still produces an error.
    const auto text = [&](const char* key) {
      const auto it = failure.find(key);
      return it != failure.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Moves from the chunk's first row to the one refused, and must come before the throw, since
    // importCsv reads it there.
    rowNumber = failure.at("row").get<std::size_t>();
    throw supabase::PostgrestException(400, text("code"), text("message"), text("details"),
                                       text("hint"));
  }

  // Stock moves through the ledger, so lots, moves and cost layers agree with the total.
  base::Future<void> moveStock(const PartRow& part, std::optional<std::int64_t>& warehouse) {
    rowNumber = part.row;
    // The file gives the stock that should be there, not an amount to add. A new part starts from
    // 0 without a query; for an existing one with 3 in stock, a file quantity of 1 gives a change
    // of -2.
    const double change = *part.quantity - (part.existed ? co_await stockOnHand(org_, part.id) : 0);
    // A difference that rounds to zero moves nothing: 10.4 against 10 leaves 0.4 and the stock
    // stays. Anything larger is passed on unrounded.
    if (std::lround(change) == 0) co_return;
    if (!warehouse) warehouse = co_await firstWarehouse(org_);
    auto& inventory = InventoryService::instance();
    std::optional<std::string> refusal;
    if (change > 0) {
      refusal = co_await inventory.receiveInventory(
          *warehouse, part.id, change,
          {.notes = "Imported from ZOZIV / Access", .sourceType = kSource, .unitCost = part.cost});
    } else {
      // The issue takes a positive amount, so the negative change is turned around. No cost goes
      // with it, since the file's cost describes only stock coming in.
      refusal = (co_await inventory.issueInventory(*warehouse, "Imported from ZOZIV / Access",
                                                   part.id, std::nullopt, -change))
                    .error;
    }
    // The inventory service returns a refusal as text. Throwing it stops the import at this row
    // and lets importCsv put the row number in front.
    if (refusal) throw std::runtime_error(part.number + ": " + *refusal);
  }

  std::string org_;
  std::optional<std::string> userId_;
};

}  // namespace

// A message replaces the counts altogether, as for an import that never started.
std::string ZozivImportResult::summary() const {
  if (message) return *message;
  return "Import complete · " + std::to_string(created) + " created · " + std::to_string(updated) +
         " updated · " + std::to_string(skipped) + " skipped";
}

ZozivImportService& ZozivImportService::instance() {
  static ZozivImportService service;
  return service;
}

// Strips dollar signs and commas and then demands that the whole rest be a number: "$1,234.50"
// gives 1234.5, while "abc" and "5 ea" give nothing.
std::optional<double> ZozivImportService::readNumber(std::string_view text) {
  std::string digits;
  for (const char c : trimText(text))
    if (c != '$' && c != ',') digits += c;
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const char* end = digits.data() + digits.size();
  // from_chars does not accept a leading plus sign, so it is stepped over.
  const auto [ptr, ec] = std::from_chars(digits.data() + (digits.front() == '+' ? 1 : 0), end, value);
  // Text after the number leaves ptr short of the end. The last test is for words such as "inf"
  // and "nan", which from_chars reads as values.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Missing organization or rows come back as a message in the result, while a failure during the
// import is thrown. The text is taken by value, so it lives in the coroutine while calls are
// awaited.
base::Future<ZozivImportResult> ZozivImportService::importCsv(std::string text,
                                                              ZozivImportKind kind,
                                                              std::optional<char> separator) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return ZozivImportResult{.message = "Sign in required."};
  const Rows rows = ZozivCsv::parse(text, separator);
  if (rows.empty()) co_return ZozivImportResult{.message = "Paste a CSV with a header row first."};
  const auto& user = AuthService::instance().currentUser();
  Importer importer(*org, user ? std::optional<std::string>(user->id) : std::nullopt);
  // The failing row is named, so the user knows the rows before it are in.
  std::optional<std::string> failure;
  // The rows and the importer live in this coroutine, outside the try block, so rowNumber can
  // still be read in the handler. Each import is awaited inside the block, because an exception
  // from it surfaces only there.
  try {
    switch (kind) {
      case ZozivImportKind::parts:
        co_return co_await importer.parts(rows);
      case ZozivImportKind::vendors:
        co_return co_await importer.vendors(rows);
      case ZozivImportKind::bomLines:
        co_return co_await importer.bomLines(rows);
      case ZozivImportKind::openWorkOrders:
        co_return co_await importer.openWorkOrders(rows);
      case ZozivImportKind::openPurchaseOrders:
        co_return co_await importer.openPurchaseOrders(rows);
    }
  } catch (const std::exception& e) {
    failure = "Row " + std::to_string(importer.rowNumber) + ": " + e.what();
  }
  // Callers always see a runtime_error here; the original type, such as a PostgrestException,
  // survives only in the text.
  if (failure) throw std::runtime_error(*failure);
  co_return ZozivImportResult{};
}

}  // namespace app
