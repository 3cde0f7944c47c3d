/*
 * Reads build orders and their materials for the current organization, shapes them into report
 * lines, and turns those lines into CSV files that are handed to a share handler. The report
 * methods are coroutines that check the organization before querying and give an empty result
 * without one. The CSV builders are static and work only on the lines passed in, so they need no
 * backend. The export service joins the two halves: its share methods build the text, and _share
 * writes the file and then awaits the handler. That handler is the only state the export service
 * keeps between calls.
 */
#include "app/services/reports/manufacturing_report_service.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/reports/report_rows.h"
#include "app/utils/real_text.h"
#include "platform/csv/csv_writer.h"
#include "platform/files/private_temp.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

using namespace report_rows;
namespace rows = report_rows;



// Prints the calendar fields as the value holds them, without a zone conversion, so the exported
// day is the same one daysOverdue counts from.
std::string dateText(const base::DateTime& when) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year(), when.month(), when.day());
  return text;
}

// 09:05 on June 30, 2026 becomes "20260630_0905". The stamp stops at minutes, so two exports of
// one report within the same minute share a file name.
std::string stamp(const base::DateTime& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d", local.year(), local.month(),
                local.day(), local.hour(), local.minute());
  return text;
}

// The header is written as given, not escaped through csvRow, so it must already be a valid CSV
// line with its columns in cell order. The last line also ends in a newline, and an empty report
// still yields the header.
std::string csvText(const std::string& header, const std::vector<std::vector<std::string>>& lines) {
  std::string out = header + "\n";
  for (const auto& cells : lines) out += ManufacturingReportService::csvRow(cells) + "\n";
  return out;
}

}  // namespace

ManufacturingReportService& ManufacturingReportService::instance() {
  static ManufacturingReportService service;
  return service;
}

int ManufacturingReportService::daysOverdue(const std::optional<base::DateTime>& orderBy,
                                            const base::DateTime& today) {
  if (!orderBy) return 0;
  // Calendar dates only, counted in UTC so no daylight-saving hour shifts a day.
  const auto from = base::DateTime::utc(orderBy->year(), orderBy->month(), orderBy->day());
  const auto to = base::DateTime::utc(today.year(), today.month(), today.day());
  // The divisor is one day in microseconds, and it needs 64-bit arithmetic because 86,400,000,000
  // does not fit in 32 bits. Both ends are UTC midnights, so the division is exact: June 28 to
  // June 30 gives 2, and a date still ahead gives a negative number that becomes 0 below.
  const auto days = to.difference(from).count() / (86'400LL * 1'000'000LL);
  return days > 0 ? static_cast<int>(days) : 0;
}

base::Future<std::vector<ShortageAgingLine>> ManufacturingReportService::shortageAging() {
  std::vector<ShortageAgingLine> out;
  const auto org = organization();
  if (!org) co_return out;
  // The clock is read once, before any query, so every line is measured against the same local day
  // even if midnight passes while the queries run.
  const base::DateTime now = base::DateTime::now().toLocal();
  const base::DateTime today = base::DateTime::local(now.year(), now.month(), now.day());

  auto orders = SupaLoom::client()->from("build_orders");
  orders.select("id,order_number,status")
      .eq("organization_id", *org)
      .in("status", kOpenBuildStatuses)
      .order("id", /*ascending=*/true);
  // Two views of the open orders: labels finds the text to show for an order id, and ids feeds the
  // filter of the materials query. An order without a number is shown as "#42" for id 42.
  std::unordered_map<std::int64_t, std::string> labels;
  std::vector<base::Json> ids;
  for (const auto& row : co_await orders.listAll()) {
    const auto id = rows::integer(row, "id");
    if (!id) continue;
    labels[*id] = rows::text(row, "order_number").value_or("#" + std::to_string(*id));
    ids.push_back(*id);
  }

  // Returning here also keeps the materials query from running with an empty id list. These lines
  // carry no order-by date, so daysOverdue stays 0, and they keep the order computeAvailability
  // gave them because the sort below is not reached.
  if (ids.empty()) {
    for (const auto& line : co_await InventoryAvailabilityService::instance().computeAvailability()) {
      if (!line.isShort()) continue;
      out.push_back({.partId = line.partId,
                     .partNumber = line.partNumber,
                     .description = line.description,
                     .shortQty = -line.available(),
                     .onHand = line.onHand,
                     .source = "ATP"});
    }
    co_return out;
  }

  auto materials = SupaLoom::client()->from("build_order_materials");
  materials
      .select("id,part_id,part_number,description,required_qty,picked_qty,available_qty,"
              "to_purchase_qty,order_by_date,status,build_order_id")
      .in("build_order_id", ids)
      .order("id", /*ascending=*/true);
  for (const auto& row : co_await materials.listAll()) {
    // A line without a status compares unequal to "picked" and therefore stays in the report.
    if (rows::text(row, "status") == "picked") continue;
    const double toPurchase = rows::number(row, "to_purchase_qty").value_or(0);
    // Written as a negated comparison so that NaN is dropped along with zero and negative amounts.
    // The sort below compares these quantities and needs them to be ordered.
    if (!(toPurchase > 0)) continue;
    const auto part = rows::integer(row, "part_id");
    if (!part) continue;
    const auto orderBy = rows::date(row, "order_by_date");
    const auto order = rows::integer(row, "build_order_id");
    // The label stays empty when the line names no build order, and the CSV then shows a blank
    // cell. An id not found in labels falls back to "#" and the id.
    std::optional<std::string> label;
    if (order) {
      const auto it = labels.find(*order);
      label = it != labels.end() ? it->second : "#" + std::to_string(*order);
    }
    // The shortage is the stored to_purchase_qty, not a figure worked out from the required and
    // picked amounts. On these lines onHand holds the material's available_qty, whereas ATP lines
    // take it from the availability result.
    out.push_back({.partId = *part,
                   .partNumber = rows::text(row, "part_number").value_or("#" + std::to_string(*part)),
                   .description = rows::text(row, "description").value_or(""),
                   .shortQty = toPurchase,
                   .onHand = rows::number(row, "available_qty").value_or(0),
                   .orderByDate = orderBy,
                   .daysOverdue = daysOverdue(orderBy, today),
                   .source = "Build order",
                   .buildOrder = std::move(label)});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.daysOverdue != b.daysOverdue) return a.daysOverdue > b.daysOverdue;
    return a.shortQty > b.shortQty;
  });
  co_return out;
}

base::Future<std::vector<ScrapYieldRow>> ManufacturingReportService::scrapYieldSummary() {
  std::vector<ScrapYieldRow> out;
  const auto org = organization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("build_orders");
  // The id is a second sort key so that orders with the same updated_at fall on a fixed side of
  // the 50-row limit.
  query.select("id,order_number,quantity,qty_good,qty_scrap,yield_pct,status,assembly_boms(name)")
      .eq("organization_id", *org)
      .order("updated_at")
      .order("id")
      .limit(50);
  for (const auto& row : co_await query.list()) {
    const auto id = rows::integer(row, "id");
    if (!id) continue;
    std::string bom = "BOM";
    // The embedded value is tested for presence and for being an object before its name is read;
    // otherwise the placeholder stays.
    if (const auto embedded = row.find("assembly_boms"); embedded && embedded->isObject())
      bom = rows::text(*embedded, "name").value_or("BOM");
    const double quantity = rows::number(row, "quantity").value_or(0);
    // The fallbacks apply only to missing values: an order for 10 with no recorded good quantity
    // shows 10, but a recorded 0 stays 0. The yield remains optional so that an unrecorded one can
    // be told apart from 0 percent.
    out.push_back({.id = *id,
                   .orderNumber = rows::text(row, "order_number").value_or(""),
                   .bom = std::move(bom),
                   .quantity = quantity,
                   .qtyGood = rows::number(row, "qty_good").value_or(quantity),
                   .qtyScrap = rows::number(row, "qty_scrap").value_or(0),
                   .yieldPct = rows::number(row, "yield_pct"),
                   .status = rows::text(row, "status").value_or("")});
  }
  co_return out;
}

base::Future<std::vector<BuildThroughputRow>> ManufacturingReportService::throughputByStatus() {
  std::vector<BuildThroughputRow> out;
  const auto org = organization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("build_orders");
  query.select("id,status").eq("organization_id", *org).order("id", /*ascending=*/true);
  // Maps a status to its position in out. Positions stay valid when the vector grows, which
  // pointers to its elements would not.
  std::unordered_map<std::string, std::size_t> at;
  for (const auto& row : co_await query.listAll()) {
    const std::string status = rows::text(row, "status").value_or("unknown");
    // The size is taken before the push, so it is the very slot a new status is about to fill. For
    // statuses A, B, A the positions are 0, 1, 0 and the counts end at 2 and 1.
    const auto [it, fresh] = at.try_emplace(status, out.size());
    if (fresh) out.push_back({status, 0});
    ++out[it->second].count;
  }
  // Rows arrive by ascending id, so among equal counts the status of the lowest build order id
  // comes first.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.count > b.count; });
  co_return out;
}

std::string ManufacturingReportService::csvNumber(double value) { return realToText(value); }

std::string ManufacturingReportService::csvEscape(const std::string& cell) {
  return csv::cell(cell);
}

std::string ManufacturingReportService::csvRow(const std::vector<std::string>& cells) {
  return csv::cellRow(cells);
}

std::string ManufacturingReportService::shortageAgingCsv(const std::vector<ShortageAgingLine>& lines) {
  std::vector<std::vector<std::string>> cells;
  // The cells must follow the column order of the header text below, since nothing checks one
  // against the other. A missing date becomes an empty cell, while days overdue is still written
  // as 0.
  for (const auto& l : lines)
    cells.push_back({l.partNumber, l.description, csvNumber(l.shortQty), csvNumber(l.onHand),
                     l.orderByDate ? dateText(*l.orderByDate) : "", std::to_string(l.daysOverdue),
                     l.source, l.buildOrder.value_or("")});
  return csvText("part_number,description,short_qty,on_hand,order_by,days_overdue,source,build_order",
                 cells);
}

std::string ManufacturingReportService::scrapYieldCsv(const std::vector<ScrapYieldRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  // An unrecorded yield is left blank, so a reader of the file does not take it for 0 percent.
  for (const auto& r : rows)
    cells.push_back({r.orderNumber, r.bom, csvNumber(r.quantity), csvNumber(r.qtyGood),
                     csvNumber(r.qtyScrap), r.yieldPct ? csvNumber(*r.yieldPct) : "", r.status});
  return csvText("order_number,bom,quantity,qty_good,qty_scrap,yield_pct,status", cells);
}

std::string ManufacturingReportService::throughputCsv(const std::vector<BuildThroughputRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const auto& r : rows) cells.push_back({r.status, std::to_string(r.count)});
  return csvText("status,count", cells);
}

ManufacturingReportExportService& ManufacturingReportExportService::instance() {
  static ManufacturingReportExportService service;
  return service;
}

// The strings are taken by value so that they live in the coroutine's own frame while the share is
// awaited.
base::Future<void> ManufacturingReportExportService::_share(std::string csv, std::string fileStem,
                                                            std::string subject) {
  const std::string path = files::PrivateTempDir::instance().path() + "/" + fileStem + "_" +
                           stamp(base::DateTime::now().toLocal()) + ".csv";
  // The file is written in full before the handler is called, because the handler receives only
  // its path. If writing throws, nothing is shared.
  files::replaceFile(path, files::Bytes(csv.begin(), csv.end()));
  // A local copy of the handler keeps it alive during the await, even if setShare replaces the
  // member meanwhile. An empty handler selects the desktop default.
  const ShareFile share = share_ ? share_ : ShareFile(shareFileOnDesktop);
  co_await share(SharedFile{path, "text/csv", std::move(subject)});
}

base::Future<void> ManufacturingReportExportService::shareShortageAging(
    std::vector<ShortageAgingLine> lines) {
  co_await _share(ManufacturingReportService::shortageAgingCsv(lines), "shortage_aging",
                  "Baltrune shortage aging");
}

base::Future<void> ManufacturingReportExportService::shareScrapYield(std::vector<ScrapYieldRow> rows) {
  co_await _share(ManufacturingReportService::scrapYieldCsv(rows), "scrap_yield",
                  "Baltrune scrap / yield");
}

base::Future<void> ManufacturingReportExportService::shareThroughput(
    std::vector<BuildThroughputRow> rows) {
  co_await _share(ManufacturingReportService::throughputCsv(rows), "build_throughput",
                  "Baltrune build throughput");
}

}  // namespace app
