/*
 * Builds the availability report in one pass: it reads an organization's parts and five kinds of
 * line that add to or draw on their stock, sums the lines per part, and joins the sums to the
 * parts by id. Jobs feed either service or build demand, bills and build orders feed build demand,
 * quotes have their own sum, and purchase orders add to what is on order. The reads are started
 * together and awaited one after another. The figures are then combined by the line type's own
 * arithmetic, which also decides the final order.
 */
#include "app/services/inventory/inventory_availability_service.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/stock_columns.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using supabase::Condition;
using PartSums = std::unordered_map<std::int64_t, double>;

// Caps the parts read, not the demand lines. Demand for a part beyond the cap is still summed but
// finds no part to join and does not show in the report.
constexpr int kReportedParts = 500;

std::vector<base::Json> texts(std::initializer_list<const char*> values) {
  return {values.begin(), values.end()};
}

// The organization's lines of one source whose parent row passes the parent's filter; each line
// carries its parent's columns under the parent's table name.
supabase::PostgrestQuery linesOf(const std::string& org, const std::string& table,
                                 const std::string& columns, const std::string& parent,
                                 const std::string& parentColumns) {
  auto query = SupaLoom::client()->from(table);
  // The inner join makes a filter on the parent drop the line itself. With a plain embed the line
  // would come back with an empty parent, and lines of closed parents would be counted as demand.
  query.select("id,part_id," + columns + "," + parent + "!inner(" + parentColumns + ")")
      .eq("organization_id", org);
  return query;
}

// A missing parent, a missing column and a value that is not text all read as empty text, which
// matches no service status, so such a job line counts as build demand.
std::string parentText(const supabase::Row& line, std::string_view parent,
                       std::string_view column) {
  const auto embedded = line.find(parent);
  if (!embedded) return {};
  const auto value = embedded->find(column);
  if (!value || !value->isString()) return {};
  return std::string(value->string());
}

}  // namespace

InventoryAvailabilityService& InventoryAvailabilityService::instance() {
  static InventoryAvailabilityService service;
  return service;
}

base::Future<std::vector<InventoryAvailabilityLine>>
InventoryAvailabilityService::computeAvailability() {
  std::vector<InventoryAvailabilityLine> lines;
  const auto org = AuthService::instance().currentOrganizationId();
  // Every source is read for the current organization only: a member of two organizations is
  // given both organizations' rows.
  if (!org) co_return lines;

  auto partsQuery = SupaLoom::client()->from("parts");
  partsQuery.select("id,part_number,mfg_part_number,description,quantity,safety_stock")
      .eq("organization_id", *org)
      .order("part_number")
      .limit(kReportedParts);

  // Both job rules in one read; a job that matches both is service demand only.
  static const std::set<std::string> kServiceStatuses = {"Planned", "In Progress", "Scheduled"};
  auto jobLines = linesOf(*org, "job_parts", "quantity", "jobs", "status,planning_status");
  // The status list here must stay equal to the set above: this one admits the line, the set later
  // decides which sum it joins. A line of 4 on a "Scheduled" job that is also "at_risk" adds 4 to
  // service and nothing to build; a job admitted by its planning status alone goes to build.
  jobLines.or_({Condition::in("status", texts({"Planned", "In Progress", "Scheduled"})),
                Condition::in("planning_status", texts({"unknown", "waiting_parts", "at_risk"}))},
               "jobs");
  auto quoteLines = linesOf(*org, "estimate_items", "quantity", "estimates", "status");
  quoteLines.in("estimates.status", texts({"draft", "sent"}));
  auto bomLines = linesOf(*org, "bom_record_items", "quantity", "bom_records", "bom_type");
  bomLines.eq("bom_records.bom_type", "manufacturing");
  auto buildLines = linesOf(*org, "build_order_materials", "required_qty,picked_qty,status",
                            "build_orders", "status");
  buildLines.in("build_orders.status", texts({"planned", "in_progress", "draft"}));
  auto orderLines = linesOf(*org, "purchase_order_items", "quantity,qty_received,uom_factor",
                            "purchase_orders", "status");
  orderLines.in("purchase_orders.status", texts({"sent", "confirmed", "partially_received"}));

  // The reads do not depend on one another, so they all run at once; demand lines can outnumber
  // the server's row cap and come in pages.
  auto partsRead = partsQuery.list();
  auto jobsRead = jobLines.listByKeyRanges("id");
  auto quotesRead = quoteLines.listByKeyRanges("id");
  auto bomsRead = bomLines.listByKeyRanges("id");
  auto buildsRead = buildLines.listByKeyRanges("id");
  auto ordersRead = orderLines.listByKeyRanges("id");

  PartSums build, service, quoted, onOrder;
  for (const auto& line : co_await jobsRead) {
    const auto part = stock::integerOf(line, "part_id");
    if (!part) continue;
    auto& sums = kServiceStatuses.contains(parentText(line, "jobs", "status")) ? service : build;
    sums[*part] += stock::realOf(line, "quantity");
  }
  for (const auto& line : co_await quotesRead)
    if (const auto part = stock::integerOf(line, "part_id"))
      quoted[*part] += stock::realOf(line, "quantity");
  for (const auto& line : co_await bomsRead)
    if (const auto part = stock::integerOf(line, "part_id"))
      build[*part] += stock::realOf(line, "quantity");
  for (const auto& line : co_await buildsRead) {
    const auto part = stock::integerOf(line, "part_id");
    // A picked line is done whatever its quantities say. Otherwise 10 required and 4 picked leave
    // 6, while an overpicked line is skipped so that its negative rest cannot hide the demand of
    // other lines.
    if (!part || stock::textOf(line, "status") == "picked") continue;
    const double rest = stock::realOf(line, "required_qty") - stock::realOf(line, "picked_qty");
    if (rest > 0) build[*part] += rest;
  }
  for (const auto& line : co_await ordersRead) {
    const auto part = stock::integerOf(line, "part_id");
    if (!part) continue;
    // The factor turns purchase units into stock units after the received part is taken off: 10
    // ordered, 4 received and a factor of 12 leave 72. Lines received in excess are skipped, as
    // they would otherwise cancel open units on another order.
    const double open = (stock::realOf(line, "quantity") - stock::realOf(line, "qty_received")) *
                        stock::realOf(line, "uom_factor", 1);
    if (open > 0) onOrder[*part] += open;
  }

  const auto of = [](const PartSums& sums, std::int64_t part) {
    // A part without lines in a sum reads as 0, and looking it up adds no entry to the map.
    const auto it = sums.find(part);
    return it == sums.end() ? 0.0 : it->second;
  };
  const supabase::Rows parts = co_await partsRead;
  lines.reserve(parts.size());
  for (const auto& part : parts) {
    const auto id = stock::integerOf(part, "id");
    if (!id) continue;
    lines.push_back({.partId = *id,
                     .partNumber = stock::partLabel(part, *id),
                     .description = stock::textOf(part, "description"),
                     .onHand = stock::realOf(part, "quantity"),
                     .onOrder = of(onOrder, *id),
                     .safetyStock = stock::realOf(part, "safety_stock"),
                     .buildDemand = of(build, *id),
                     .serviceDemand = of(service, *id),
                     .quotedDemand = of(quoted, *id)});
  }
  // Shortages come first: 5 on hand plus 72 on order, less 80 demand and 10 safety stock, is -13
  // and sorts ahead of 0. The stable sort keeps parts with equal availability in part number
  // order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.available() < b.available(); });
  co_return lines;
}

}  // namespace app
