/*
 * Gathers an organization's planning data from the database and hands it to the forecast engine;
 * it also stores yearly product goals. compute() starts its reads together, then awaits them and
 * joins the rows in memory by id. The helpers follow one pattern: read parents and children side
 * by side, index the parents, then attach the children whose parent was found. The typed column
 * readers treat null as no value but throw on a wrong type, so bad data ends the computation
 * instead of skewing it. The settings and sales reads are shared, each awaited both in a helper
 * and in compute().
 */
#include "app/services/plan/plan_forecast_service.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/plan/plan_settings_service.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using supabase::JsonView;
using supabase::Row;
using supabase::Rows;

// Treats a missing column and a null alike as no value, so the typed readers check the kind only
// of a value that is there.
std::optional<JsonView> columnOf(const Row& row, std::string_view name) {
  auto v = row.find(name);
  if (!v || v->isNull()) return std::nullopt;
  return v;
}

[[noreturn]] void wrongKind(std::string_view table, std::string_view column, const char* kind) {
  throw std::runtime_error(std::string(table) + "." + std::string(column) + " is not " + kind);
}

std::optional<double> realOf(const Row& row, std::string_view table, std::string_view name) {
  const auto v = columnOf(row, name);
  if (!v) return std::nullopt;
  if (!v->isNumber()) wrongKind(table, name, "a number");
  return v->number();
}

// Ids are read here and not through roundedOf(), since rounding an id could point at another row.
std::optional<std::int64_t> integerOf(const Row& row, std::string_view table,
                                      std::string_view name) {
  const auto v = columnOf(row, name);
  if (!v) return std::nullopt;
  if (!v->isInteger()) wrongKind(table, name, "an integer");
  return v->integer();
}

// A count stored as a number: a fraction is rounded.
std::optional<std::int64_t> roundedOf(const Row& row, std::string_view table,
                                      std::string_view name) {
  const auto v = realOf(row, table, name);
  if (!v) return std::nullopt;
  // Halves go away from zero: 2.5 becomes 3.
  return std::llround(*v);
}

std::optional<std::string> textOf(const Row& row, std::string_view table, std::string_view name) {
  const auto v = columnOf(row, name);
  if (!v) return std::nullopt;
  if (!v->isString()) wrongKind(table, name, "text");
  return std::string(v->string());
}

std::optional<bool> boolOf(const Row& row, std::string_view table, std::string_view name) {
  const auto v = columnOf(row, name);
  if (!v) return std::nullopt;
  if (!v->isBool()) wrongKind(table, name, "true or false");
  return v->boolean();
}

// A date that does not parse counts as none. The zone the text gives is kept.
std::optional<base::DateTime> dateOf(const Row& row, std::string_view table,
                                     std::string_view name) {
  const auto text = textOf(row, table, name);
  if (!text) return std::nullopt;
  return base::DateTime::tryParse(*text);
}

// Steps in spans of 24 hours. It supplies the default dates, 30 days out for an estimate and 21
// for a build order.
base::DateTime daysAfter(const base::DateTime& t, int days) {
  return t.add(std::chrono::hours(24 * days));
}

std::vector<base::Json> jsonList(std::initializer_list<const char*> values) {
  std::vector<base::Json> out;
  for (const char* v : values) out.emplace_back(v);
  return out;
}

// Every row of a query, paged on id so the server's row cap cannot cut the list short. Large
// pages: each page is a round trip, and a capped page is followed up all the same.
base::Future<Rows> allRows(supabase::PostgrestQuery query) {
  // Pages need a fixed, unique order; without it a row could appear on two pages or on none.
  query.order("id", true);
  co_return co_await query.listAll(10000);
}

// The rows of `table` whose parent, embedded as `embed` and filtered as `parent`, is of the
// organization and passes `filter`: read beside the parents rather than after them, paged on id.
base::Future<Rows> rowsOfParents(std::string table, std::string columns, std::string embed,
                                 std::string parent, std::string org,
                                 std::function<void(supabase::PostgrestQuery&)> filter) {
  auto query = SupaLoom::client()->from(table);
  // The inner embed drops child rows whose parent fails a filter; with a plain embed they would
  // come back with an empty parent. The strings are taken by value because the coroutine may still
  // need them after the caller's temporaries are gone.
  query.select(columns + "," + embed + "!inner(id)").eq(parent + ".organization_id", org);
  filter(query);
  co_return co_await allRows(std::move(query));
}

// The defaults double as "not set yet" marks in supplierMeta(): a lead time of 0 or a minimum of 1
// may be replaced by any later supplier's value. They also serve parts that have no supplier.
struct SupplierMeta {
  int supplierCount = 0;
  int leadTimeDays = 0;
  int minOrderQty = 1;
};

// Adds up the ordered quantity per part over orders in the listed statuses. An item without a
// quantity counts as 1, and one without a part is skipped.
base::Future<std::unordered_map<std::int64_t, double>> onOrderByPart(std::string org) {
  std::unordered_map<std::int64_t, double> out;
  const Rows items = co_await rowsOfParents(
      "purchase_order_items", "id,part_id,quantity", "purchase_orders", "purchase_orders", org,
      [](supabase::PostgrestQuery& q) {
        q.in("purchase_orders.status", jsonList({"sent", "confirmed", "approved", "partial"}));
      });
  for (const Row& item : items) {
    const auto part = integerOf(item, "purchase_order_items", "part_id");
    if (!part) continue;
    out[*part] += realOf(item, "purchase_order_items", "quantity").value_or(1);
  }
  co_return out;
}

// Folds the supplier links of a part into one count, lead time and minimum. A preferred supplier's
// value replaces what is there; another's only fills a value still at its default. Lead times of
// 10, then 21 from the preferred supplier, then 5 end at 21. Lead time and minimum are chosen
// separately, so they can come from different suppliers.
base::Future<std::unordered_map<std::int64_t, SupplierMeta>> supplierMeta(std::string org) {
  std::unordered_map<std::int64_t, SupplierMeta> out;
  auto links = SupaLoom::client()->from("part_suppliers");
  links.select("id,part_id,lead_time_days,min_order_qty,preferred").eq("organization_id", org);
  const Rows rows = co_await allRows(links);
  constexpr std::string_view t = "part_suppliers";
  for (const Row& r : rows) {
    const auto part = integerOf(r, t, "part_id");
    if (!part) continue;
    // Creates the entry with its defaults on the first link, so a supplier without lead time or
    // minimum still counts.
    SupplierMeta& m = out[*part];
    const bool preferred = boolOf(r, t, "preferred").value_or(false);
    ++m.supplierCount;
    const auto lead = roundedOf(r, t, "lead_time_days");
    if (lead && (preferred || m.leadTimeDays == 0)) m.leadTimeDays = static_cast<int>(*lead);
    const auto minimum = roundedOf(r, t, "min_order_qty");
    if (minimum && (preferred || m.minOrderQty == 1)) m.minOrderQty = static_cast<int>(*minimum);
  }
  co_return out;
}

// Builds the stock side of the forecast from active parts, at most kMaxParts of them. Parts beyond
// that limit get no line, even if there is demand for them, because the engine loops over parts
// and not over demand.
base::Future<std::vector<PlanPartSnapshot>> readParts(std::string org) {
  auto query = SupaLoom::client()->from("parts");
  query
      .select(
          "id,part_number,mfg_part_number,description,quantity,safety_stock,last_purchase_cost,"
          "cost,last_purchase_at,is_controlled")
      .eq("organization_id", org)
      .eq("is_active", true)
      .order("part_number", false, false)
      .limit(PlanForecastService::kMaxParts);
  // The three reads do not depend on one another; they run at once.
  auto rowsRead = query.list();
  auto onOrderRead = onOrderByPart(org);
  auto metaRead = supplierMeta(org);
  const Rows rows = co_await rowsRead;
  const auto onOrder = co_await onOrderRead;
  const auto meta = co_await metaRead;
  constexpr std::string_view t = "parts";
  std::vector<PlanPartSnapshot> parts;
  parts.reserve(rows.size());
  for (const Row& r : rows) {
    PlanPartSnapshot p;
    const auto id = integerOf(r, t, "id");
    if (!id) continue;
    p.id = *id;
    auto number = textOf(r, t, "part_number");
    if (!number) number = textOf(r, t, "mfg_part_number");
    // Falls back to the manufacturer's number and then to the id, so part 42 without either shows
    // as "#42".
    p.partNumber = number ? *number : "#" + std::to_string(p.id);
    p.description = textOf(r, t, "description").value_or("");
    p.onHand = realOf(r, t, "quantity").value_or(0);
    if (auto it = onOrder.find(p.id); it != onOrder.end()) p.onOrder = it->second;
    p.safetyStock = static_cast<double>(roundedOf(r, t, "safety_stock").value_or(0));
    // A part without supplier links keeps a count of 0, which the engine flags as single-source
    // when it must be bought.
    if (auto it = meta.find(p.id); it != meta.end()) {
      p.leadTimeDays = it->second.leadTimeDays;
      p.minOrderQty = it->second.minOrderQty;
      p.supplierCount = it->second.supplierCount;
    }
    // The last price paid goes before the listed cost. If both are null the cost stays empty, not
    // 0, because the engine's no-price-history test depends on that difference.
    p.unitCost = realOf(r, t, "last_purchase_cost");
    if (!p.unitCost) p.unitCost = realOf(r, t, "cost");
    // Only a first value: compute() replaces it if the purchase history holds a later date.
    if (auto at = dateOf(r, t, "last_purchase_at")) p.lastPurchaseAt = at->toLocal();
    p.isControlled = boolOf(r, t, "is_controlled").value_or(false);
    parts.push_back(std::move(p));
  }
  co_return parts;
}

// Turns the items of open estimates into demand weighted by the chance of winning. The settings
// arrive as a future so that the estimate reads can start without waiting for them; they supply
// the win rate for estimates that have none.
base::Future<std::vector<PlanDemandSource>> estimateDemand(
    std::string org, base::Future<PlanSettingsSnapshot> settingsRead, base::DateTime now) {
  std::vector<PlanDemandSource> out;
  auto query = SupaLoom::client()->from("estimates");
  query.select("id,promised_date,valid_until,created_at,win_percent")
      .eq("organization_id", org)
      .in("status", jsonList({"draft", "sent"}));
  auto itemsRead = rowsOfParents("estimate_items", "id,estimate_id,part_id,quantity", "estimates",
                                 "estimates", org, [](supabase::PostgrestQuery& q) {
                                   q.in("estimates.status", jsonList({"draft", "sent"}));
                                 });
  const Rows estimates = co_await allRows(query);
  const Rows items = co_await itemsRead;
  const PlanSettingsSnapshot settings = co_await settingsRead;
  // Returns only after all three reads have been awaited, so none is left running.
  if (estimates.empty()) co_return out;
  constexpr std::string_view t = "estimates";
  struct Facts {
    base::DateTime required;
    double weight;
  };
  std::unordered_map<std::int64_t, Facts> byId;
  for (const Row& e : estimates) {
    const auto id = integerOf(e, t, "id");
    if (!id) continue;
    // The need date is the promised date, else the end of validity, else 30 days after creation,
    // or after now if that date is missing too.
    std::optional<base::DateTime> when = dateOf(e, t, "promised_date");
    if (!when) when = dateOf(e, t, "valid_until");
    if (!when) {
      const auto created = dateOf(e, t, "created_at");
      when = daysAfter(created.value_or(now), 30);
    }
    const auto win = realOf(e, t, "win_percent");
    // The percentage becomes a fraction, so 40 gives a weight of 0.4. A stored 0 stays 0 and
    // doesn't take the default. Values outside 0 to 1 pass through here; the engine clamps them.
    byId.emplace(*id, Facts{when->toLocal(), win ? *win / 100 : settings.defaultWinRate});
  }
  for (const Row& item : items) {
    const auto part = integerOf(item, "estimate_items", "part_id");
    const auto estimate = integerOf(item, "estimate_items", "estimate_id");
    if (!part || !estimate) continue;
    // The two reads are separate requests, so an item can arrive whose estimate isn't in the other
    // result. It has no date or weight and is dropped.
    const auto facts = byId.find(*estimate);
    if (facts == byId.end()) continue;
    out.push_back({*part, realOf(item, "estimate_items", "quantity").value_or(0),
                   facts->second.required, facts->second.weight, PlanDemandKind::estimate, false});
  }
  co_return out;
}

// Turns the unpicked materials of open build orders into firm demand at full weight. An order
// without a date is taken to need its materials 21 days from now.
base::Future<std::vector<PlanDemandSource>> buildOrderDemand(std::string org, base::DateTime now) {
  std::vector<PlanDemandSource> out;
  auto query = SupaLoom::client()->from("build_orders");
  query.select("id,order_number,required_date,status")
      .eq("organization_id", org)
      .in("status", jsonList({"planned", "in_progress", "draft"}));
  auto materialsRead = rowsOfParents(
      "build_order_materials", "id,build_order_id,part_id,required_qty,picked_qty,status",
      "build_orders", "build_orders", org, [](supabase::PostgrestQuery& q) {
        q.in("build_orders.status", jsonList({"planned", "in_progress", "draft"}));
      });
  const Rows orders = co_await allRows(query);
  const Rows materials = co_await materialsRead;
  if (orders.empty()) co_return out;
  constexpr std::string_view t = "build_orders";
  std::unordered_map<std::int64_t, base::DateTime> required;
  for (const Row& o : orders) {
    const auto id = integerOf(o, t, "id");
    if (!id) continue;
    required.emplace(*id, dateOf(o, t, "required_date").value_or(daysAfter(now, 21)));
  }
  constexpr std::string_view m = "build_order_materials";
  for (const Row& r : materials) {
    const auto part = integerOf(r, m, "part_id");
    // A null status isn't equal to "picked", so such a line still counts.
    if (!part || textOf(r, m, "status") == "picked") continue;
    // Only what is left to pick is demand: 10 required and 4 picked give 6. Lines picked in full
    // or beyond are skipped, so they can't lower the need of other orders.
    const double remaining =
        realOf(r, m, "required_qty").value_or(0) - realOf(r, m, "picked_qty").value_or(0);
    if (!(remaining > 0)) continue;
    const auto order = integerOf(r, m, "build_order_id");
    // Unlike an estimate item, a material whose order isn't found is kept, with the default date:
    // the need is firm even when its day is unknown.
    const auto when = order ? required.find(*order) : required.end();
    out.push_back({*part, remaining, when == required.end() ? daysAfter(now, 21) : when->second, 1,
                   PlanDemandKind::buildOrder, true});
  }
  co_return out;
}

// Finds the latest purchase date per part. Rows come in id order, not date order, so each date
// must be compared with the one kept. Rows without a part or a readable date are skipped.
base::Future<std::unordered_map<std::int64_t, base::DateTime>> lastPurchaseByPart(std::string org) {
  std::unordered_map<std::int64_t, base::DateTime> out;
  auto query = SupaLoom::client()->from("purchase_history");
  query.select("id,part_id,purchase_date").eq("organization_id", org);
  const Rows rows = co_await allRows(query);
  for (const Row& r : rows) {
    const auto part = integerOf(r, "purchase_history", "part_id");
    const auto at = dateOf(r, "purchase_history", "purchase_date");
    if (!part || !at) continue;
    auto [it, added] = out.emplace(*part, *at);
    if (!added && at->isAfter(it->second)) it->second = *at;
  }
  co_return out;
}

// Finds when each part was last in a sent or closed RFQ, with the RFQ's updated_at as the date.
// Drafts are left out, so preparing an RFQ doesn't quiet the availability check in the engine.
base::Future<std::unordered_map<std::int64_t, base::DateTime>> lastSentRfqByPart(std::string org) {
  std::unordered_map<std::int64_t, base::DateTime> out;
  auto query = SupaLoom::client()->from("plan_rfqs");
  query.select("id,updated_at")
      .eq("organization_id", org)
      .in("status", jsonList({"sent", "closed"}));
  auto linesRead = rowsOfParents("plan_rfq_lines", "id,rfq_id,part_id", "plan_rfqs", "plan_rfqs",
                                 org, [](supabase::PostgrestQuery& q) {
                                   q.in("plan_rfqs.status", jsonList({"sent", "closed"}));
                                 });
  const Rows rfqs = co_await allRows(query);
  const Rows lines = co_await linesRead;
  std::unordered_map<std::int64_t, base::DateTime> updated;
  std::vector<std::int64_t> ids;
  for (const Row& r : rfqs) {
    const auto id = integerOf(r, "plan_rfqs", "id");
    const auto at = dateOf(r, "plan_rfqs", "updated_at");
    if (!id || !at) continue;
    updated.emplace(*id, *at);
    ids.push_back(*id);
  }
  if (ids.empty()) co_return out;
  for (const Row& l : lines) {
    const auto part = integerOf(l, "plan_rfq_lines", "part_id");
    const auto rfq = integerOf(l, "plan_rfq_lines", "rfq_id");
    if (!part || !rfq) continue;
    const auto at = updated.find(*rfq);
    if (at == updated.end()) continue;
    // emplace() leaves an existing entry alone and reports it, so the date is replaced only when
    // this RFQ's is later.
    auto [it, added] = out.emplace(*part, at->second);
    if (!added && at->second.isAfter(it->second)) it->second = at->second;
  }
  co_return out;
}

// Sums invoiced quantities per part and calendar year, the form projectAnnual() takes. The
// statuses are excluded, not listed, so an invoice in any status but draft or void counts as a
// sale.
base::Future<std::unordered_map<std::int64_t, std::vector<PlanYearQuantity>>> partsSoldByYear(
    std::string org) {
  std::unordered_map<std::int64_t, std::vector<PlanYearQuantity>> out;
  auto query = SupaLoom::client()->from("invoices");
  query.select("id,created_at,status")
      .eq("organization_id", org)
      .not_("status", "in", base::Json::array({"draft", "void"}));
  auto itemsRead =
      rowsOfParents("invoice_items", "id,invoice_id,part_id,quantity", "invoices", "invoices", org,
                    [](supabase::PostgrestQuery& q) {
                      q.not_("invoices.status", "in", base::Json::array({"draft", "void"}));
                    });
  const Rows invoices = co_await allRows(query);
  const Rows items = co_await itemsRead;
  std::unordered_map<std::int64_t, int> yearOf;
  std::vector<std::int64_t> ids;
  for (const Row& r : invoices) {
    const auto id = integerOf(r, "invoices", "id");
    const auto at = dateOf(r, "invoices", "created_at");
    if (!id || !at) continue;
    // The year comes from the date in the zone its text gives, so an invoice close to New Year
    // falls in the year written there.
    yearOf.emplace(*id, at->year());
    ids.push_back(*id);
  }
  if (ids.empty()) co_return out;
  for (const Row& r : items) {
    const auto part = integerOf(r, "invoice_items", "part_id");
    const auto invoice = integerOf(r, "invoice_items", "invoice_id");
    const double qty = realOf(r, "invoice_items", "quantity").value_or(0);
    // Zero and negative quantities are left out, so they don't reduce a year's sales.
    if (!part || !invoice || !(qty > 0)) continue;
    const auto year = yearOf.find(*invoice);
    if (year == yearOf.end()) continue;
    auto& years = out[*part];
    // A linear search is enough, as a part has one entry per year. Items of 5 and 7 sold in 2023
    // end as a single entry of 12.
    auto y = std::find_if(years.begin(), years.end(),
                          [&](const PlanYearQuantity& e) { return e.year == year->second; });
    if (y == years.end()) {
      years.push_back({year->second, qty});
    } else {
      y->qty += qty;
    }
  }
  co_return out;
}

// Makes the key for matching assembly numbers to part numbers, so " AB-100 " and "ab-100" meet.
// The unsigned char matters: passing tolower() a negative char is undefined behaviour.
std::string lowerTrimmed(const std::string& text) {
  std::string out = trimText(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct ProductLines {
  std::vector<PlanRdChange> changes;
  std::vector<PlanProductLineInput> lines;
};

// Builds one engine input per active BOM, with its sales, builds, goal and open units, plus the
// pending engineering changes. The sales future is passed in so that the invoices are read once
// for both this and the part projections.
base::Future<ProductLines> productLines(
    std::string org, int year,
    base::Future<std::unordered_map<std::int64_t, std::vector<PlanYearQuantity>>> soldRead) {
  ProductLines out;
  const auto client = SupaLoom::client();
  auto bomQuery = client->from("assembly_boms");
  bomQuery.select("id,name,assembly_number").eq("organization_id", org).eq("is_active", true);
  auto goalQuery = client->from("plan_product_goals");
  goalQuery.select("id,bom_id,target_units").eq("organization_id", org).eq("target_year", year);
  auto partQuery = client->from("parts");
  partQuery.select("id,part_number").eq("organization_id", org).eq("is_active", true);
  auto ecoQuery = client->from("engineering_change_orders");
  ecoQuery.select("id,eco_number,bom_id,title,status")
      .eq("organization_id", org)
      .in("status", jsonList({"draft", "in_review", "approved"}));
  // The lines and orders of the active BOMs and the changes' lines are read beside their parents:
  // everything runs at once.
  const auto activeBom = [](supabase::PostgrestQuery& q) { q.eq("assembly_boms.is_active", true); };
  auto bomRead = allRows(bomQuery);
  // The embed names its foreign key because a BOM line has two BOM columns, bom_id and
  // component_bom_id. The parent wanted here is the BOM that holds the line.
  auto lineRead = rowsOfParents(
      "assembly_bom_lines", "id,bom_id,part_id,quantity,is_phantom,component_bom_id",
      "assembly_boms!assembly_bom_lines_bom_id_fkey", "assembly_boms", org, activeBom);
  auto orderRead = rowsOfParents("build_orders", "id,bom_id,quantity,status,created_at",
                                 "assembly_boms", "assembly_boms", org, activeBom);
  auto goalRead = allRows(goalQuery);
  auto partRead = allRows(partQuery);
  auto ecoRead = allRows(ecoQuery);
  auto changeRead = rowsOfParents(
      "engineering_change_lines", "id,eco_id,action,part_id,qty_per,part_number",
      "engineering_change_orders", "engineering_change_orders", org,
      [](supabase::PostgrestQuery& q) {
        q.in("engineering_change_orders.status", jsonList({"draft", "in_review", "approved"}));
      });
  // Every read is awaited, so none is left running when there is no BOM.
  const Rows boms = co_await bomRead;
  const Rows lineRows = co_await lineRead;
  const Rows orders = co_await orderRead;
  const Rows goalRows = co_await goalRead;
  const Rows partRows = co_await partRead;
  const Rows ecos = co_await ecoRead;
  const Rows changeRows = co_await changeRead;
  if (boms.empty()) co_return out;

  constexpr std::string_view bl = "assembly_bom_lines";
  std::vector<PlanBomLine> bomLines;
  bomLines.reserve(lineRows.size());
  for (const Row& r : lineRows) {
    const auto bom = integerOf(r, bl, "bom_id");
    if (!bom) continue;
    // A line without a quantity counts as 1, while a stored 0 is kept. Part and component BOM may
    // both be set; qtyPerUnit() decides which of them is used.
    bomLines.push_back({*bom, integerOf(r, bl, "part_id"), integerOf(r, bl, "component_bom_id"),
                        realOf(r, bl, "quantity").value_or(1),
                        boolOf(r, bl, "is_phantom").value_or(false)});
  }

  constexpr std::string_view bo = "build_orders";
  std::unordered_map<std::int64_t, std::map<int, double>> built;
  std::unordered_map<std::int64_t, double> open;
  for (const Row& r : orders) {
    const auto bom = integerOf(r, bo, "bom_id");
    if (!bom) continue;
    const double qty = realOf(r, bo, "quantity").value_or(0);
    const auto status = textOf(r, bo, "status");
    // Cancelled orders count nowhere. Complete ones become history in the year they were created,
    // and are left out if that date can't be read. Any other status counts as open units, which
    // the engine takes off the plan.
    if (status == "cancelled") continue;
    if (status == "complete") {
      if (const auto at = dateOf(r, bo, "created_at")) built[*bom][at->year()] += qty;
    } else {
      open[*bom] += qty;
    }
  }

  std::unordered_map<std::int64_t, double> goals;
  for (const Row& r : goalRows) {
    // This column is checked by hand, so a goal whose BOM id isn't an integer is skipped;
    // integerOf() would throw and end the whole forecast.
    const auto bom = columnOf(r, "bom_id");
    if (!bom || !bom->isInteger()) continue;
    // A goal row without a target gives 0, which the engine treats as a set goal and not as a
    // missing one.
    goals[bom->integer()] = realOf(r, "plan_product_goals", "target_units").value_or(0);
  }

  std::unordered_map<std::string, std::int64_t> partByNumber;
  for (const Row& r : partRows) {
    const auto id = integerOf(r, "parts", "id");
    const std::string number = lowerTrimmed(textOf(r, "parts", "part_number").value_or(""));
    // Empty numbers are kept out, or a BOM without an assembly number could match a part without a
    // part number. If two parts share a number after trimming and lowering, the later id wins.
    if (id && !number.empty()) partByNumber[number] = *id;
  }

  const auto sold = co_await soldRead;
  for (const Row& r : boms) {
    const auto id = integerOf(r, "assembly_boms", "id");
    if (!id) continue;
    PlanProductLineInput line;
    line.bomId = *id;
    line.name = textOf(r, "assembly_boms", "name").value_or("Product line");
    const std::string assembly =
        lowerTrimmed(textOf(r, "assembly_boms", "assembly_number").value_or(""));
    // The finished part is found by number alone: the BOM's assembly number must equal an active
    // part's number. Without a match the line has no sales history, and the engine projects from
    // completed builds instead.
    if (!assembly.empty()) {
      if (auto p = partByNumber.find(assembly); p != partByNumber.end()) {
        line.finishedPartId = p->second;
        if (auto s = sold.find(p->second); s != sold.end()) line.salesByYear = s->second;
      }
    }
    if (auto b = built.find(*id); b != built.end()) {
      for (const auto& [y, q] : b->second) line.builtByYear.push_back({y, q});
    }
    if (auto o = open.find(*id); o != open.end()) line.openBuildUnits = o->second;
    if (auto g = goals.find(*id); g != goals.end()) line.goalUnits = g->second;
    // Each line gets the rows of all active BOMs, not just its own, because qtyPerUnit() looks up
    // sub-assemblies in this same list.
    line.bomLines = bomLines;
    out.lines.push_back(std::move(line));
  }

  constexpr std::string_view eo = "engineering_change_orders";
  // Holds what a change line needs from its order. An order without a BOM is still stored, and its
  // lines are skipped below.
  struct Eco {
    std::optional<std::int64_t> bomId;
    std::string title, number;
  };
  std::unordered_map<std::int64_t, Eco> ecoById;
  for (const Row& r : ecos) {
    const auto id = integerOf(r, eo, "id");
    if (!id) continue;
    ecoById.emplace(*id,
                    Eco{integerOf(r, eo, "bom_id"), trimText(textOf(r, eo, "title").value_or("")),
                        trimText(textOf(r, eo, "eco_number").value_or(""))});
  }
  if (ecoById.empty()) co_return out;
  constexpr std::string_view el = "engineering_change_lines";
  for (const Row& r : changeRows) {
    const auto eco = integerOf(r, el, "eco_id");
    const auto part = integerOf(r, el, "part_id");
    if (!eco || !part) continue;
    const auto e = ecoById.find(*eco);
    // A change can only be applied to a known BOM, so lines of orders without one are dropped.
    if (e == ecoById.end() || !e->second.bomId) continue;
    std::string title = e->second.title;
    const std::string partNumber = trimText(textOf(r, el, "part_number").value_or(""));
    // Builds the note shown for the product line. Number E-12, title "New bracket" and part P-7
    // give "E-12 New bracket (P-7)". The part number keeps two lines of one order apart, since
    // collectNotes() drops equal titles.
    if (!partNumber.empty()) title += " (" + partNumber + ")";
    if (!e->second.number.empty()) title = trimText(e->second.number + " " + title);
    // A line without an action becomes "change_qty". If it has no quantity either, the engine
    // leaves the usage as it is, but the note still appears.
    out.changes.push_back({*e->second.bomId, *part, textOf(r, el, "action").value_or("change_qty"),
                           realOf(r, el, "qty_per"), title});
  }
  co_return out;
}

}  // namespace

// Reads rows by a list of ids, split up so that no request carries more than kIdsPerRequest of
// them. An empty list sends no request and gives no rows. Rows are ordered by id within a slice,
// not across the whole result.
base::Future<supabase::Rows> planRowsByIds(const std::string& table, const std::string& columns,
                                           const std::string& key,
                                           const std::vector<std::int64_t>& ids) {
  const auto client = SupaLoom::client();
  // The slices are asked for at once and joined in order.
  std::vector<base::Future<Rows>> slices;
  // If the limit were 100, 250 ids would go out as 0 to 99, 100 to 199 and 200 to 249; min() keeps
  // the last slice inside the list.
  for (std::size_t at = 0; at < ids.size(); at += PlanForecastService::kIdsPerRequest) {
    const std::size_t end = std::min(ids.size(), at + PlanForecastService::kIdsPerRequest);
    std::vector<base::Json> slice(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                  ids.begin() + static_cast<std::ptrdiff_t>(end));
    auto query = client->from(table);
    query.select(columns).in(key, slice);
    slices.push_back(allRows(query));
  }
  supabase::Rows out;
  // Awaiting in slice order keeps the result in the order of the slices, whichever answer arrives
  // first.
  for (auto& slice : slices) out.append(co_await slice);
  co_return out;
}

// Created on first use and never deleted, so it stays valid for code that still runs while the
// program shuts down.
PlanForecastService& PlanForecastService::instance() {
  static PlanForecastService* service = new PlanForecastService();
  return *service;
}

// Computes the whole forecast afresh on each call; nothing from an earlier run is reused. Without
// an organization the engine gets no demand and no parts, so the result is empty.
base::Future<PlanForecastBundle> PlanForecastService::compute() {
  auto settingsRead = PlanSettingsService::instance().load();
  const auto org = AuthService::instance().currentOrganizationId();
  // Taken once and passed on, so default dates, the goal year and the engine's "today" rest on the
  // same moment even if the reads run past midnight.
  const base::DateTime now = base::DateTime::now();
  // Without an organization every read would mix all the user's organizations.
  if (!org) co_return engine_.forecast({}, {}, co_await settingsRead, now);
  // The reads do not depend on one another (the settings and the sales are used only once the
  // rows are in); they run at once, and the first failure awaited ends the computation.
  auto partsRead = readParts(*org);
  auto estimatesRead = estimateDemand(*org, settingsRead, now);
  auto buildsRead = buildOrderDemand(*org, now);
  auto purchasesRead = lastPurchaseByPart(*org);
  auto rfqsRead = lastSentRfqByPart(*org);
  auto soldRead = partsSoldByYear(*org);
  auto productRead = productLines(*org, now.year(), soldRead);
  const PlanSettingsSnapshot settings = co_await settingsRead;
  std::vector<PlanPartSnapshot> parts = co_await partsRead;
  std::vector<PlanDemandSource> demand = co_await estimatesRead;
  const std::vector<PlanDemandSource> builds = co_await buildsRead;
  // Order doesn't matter to the engine, which regroups the demand by part.
  demand.insert(demand.end(), builds.begin(), builds.end());
  const auto purchases = co_await purchasesRead;
  const auto rfqs = co_await rfqsRead;
  for (PlanPartSnapshot& p : parts) {
    if (auto it = purchases.find(p.id); it != purchases.end()) {
      // The later of the part's own date and the purchase history wins, so an old history row
      // can't make a price look stale.
      if (!p.lastPurchaseAt || it->second.isAfter(*p.lastPurchaseAt)) p.lastPurchaseAt = it->second;
    }
    // A part not found here keeps an empty RFQ date, and quoteIsDue() then goes by the purchase
    // date alone.
    if (auto it = rfqs.find(p.id); it != rfqs.end()) p.lastRfqAt = it->second;
  }
  PlanForecastExtras extras;
  extras.partsSoldByYear = co_await soldRead;
  ProductLines product = co_await productRead;
  extras.productLines = std::move(product.lines);
  extras.rdChanges = std::move(product.changes);
  co_return engine_.forecast(demand, parts, settings, now, extras);
}

// Stores or clears the goal of one BOM for one year. No value deletes the row, so the forecast
// returns to history, while 0 is saved as a goal to build nothing. Without an organization it
// returns without writing or reporting anything.
base::Future<void> PlanForecastService::saveProductGoal(std::int64_t bomId,
                                                        std::optional<double> units, int year) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  const auto client = SupaLoom::client();
  if (!units) {
    co_await client->from("plan_product_goals")
        .deleteRows()
        .eq("organization_id", *org)
        .eq("bom_id", bomId)
        .eq("target_year", year)
        .execute();
    co_return;
  }
  // A negative goal is stored as 0.
  base::Json row = {{"organization_id", *org},
                    {"bom_id", bomId},
                    {"target_year", year},
                    {"target_units", std::max(0.0, *units)},
                    {"updated_at", base::DateTime::nowUtc().toIso8601String()}};
  co_await client->from("plan_product_goals")
      .upsert(std::move(row), "organization_id,bom_id,target_year")
      .execute();
}

}  // namespace app
