/*
 * Runs the shop reports from a fixed catalog and keeps the user's presets. run() settles the
 * columns, gets typed lines from the service behind the template, turns them into rows of text
 * keyed by column id, then filters and narrows them in projectRows. The catalog, the names and the
 * row builders are tied together by enum order and column ids, so they have to change together.
 * Filters work on the formatted text and parse numbers back out of it. Presets are stored as one
 * JSON text in the preferences, and each save or delete rewrites the whole list.
 */
#include "app/services/reports/shop_report_builder_service.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/inventory/inventory_costing_service.h"
#include "app/services/planning/mrp_planning_service.h"
#include "app/services/reports/manufacturing_report_service.h"
#include "app/services/sales_orders/sales_order_records.h"
#include "app/services/sales_orders/sales_order_service.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "app/utils/unicode_text.h"
#include "platform/csv/csv_writer.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

using Id = ShopReportTemplateId;

// In the order of the enum, which is used as the index. These names are also what presets store:
// after a rename, an older preset's name is unknown and reads as shortageAging.
constexpr const char* kNames[] = {"shortageAging", "scrapYield", "throughput",
                                  "atp",           "valuation",  "mrp",
                                  "soMargin",      "shopLoad",   "woVariance"};

// Entries must stand in enum order, because templateById indexes this list. Each column id must
// match a key set by the template's row builder below; an id without a key would show as an empty
// column.
std::vector<ShopReportTemplate> buildCatalog() {
  return {
      {Id::shortageAging,
       "Shortage aging",
       "Open build shorts with days past order-by.",
       {{"part_number", "Part"},
        {"description", "Description"},
        {"short_qty", "Short qty"},
        {"on_hand", "On hand"},
        {"order_by", "Order by"},
        {"days_overdue", "Days overdue"},
        {"source", "Source"},
        {"build_order", "Build order"}}},
      {Id::scrapYield,
       "Scrap / yield",
       "Recent build orders with good/scrap quantities.",
       {{"order_number", "Order"},
        {"bom", "BOM"},
        {"quantity", "Qty"},
        {"qty_good", "Good"},
        {"qty_scrap", "Scrap"},
        {"yield_pct", "Yield %"},
        {"status", "Status"}}},
      {Id::throughput,
       "Build throughput",
       "Build order counts by status.",
       {{"status", "Status"}, {"count", "Count"}}},
      {Id::atp,
       "ATP availability",
       "On-hand + on-order \u2212 demand \u2212 safety stock.",
       {{"part_number", "Part"},
        {"description", "Description"},
        {"on_hand", "On hand"},
        {"on_order", "On order"},
        {"safety_stock", "Safety"},
        {"demand", "Demand"},
        {"available", "Available"}}},
      {Id::valuation,
       "Inventory valuation",
       "FIFO layer value vs catalog cost.",
       {{"part_number", "Part"},
        {"description", "Description"},
        {"on_hand", "On hand"},
        {"layer_qty", "Layer qty"},
        {"layer_value", "Layer value"},
        {"avg_layer_cost", "Avg layer"},
        {"catalog_cost", "Catalog"}}},
      {Id::mrp,
       "MRP net requirements",
       "Gross demand vs on-hand / on-order.",
       {{"part_number", "Part"},
        {"description", "Description"},
        {"gross", "Gross"},
        {"on_hand", "On hand"},
        {"on_order", "On order"},
        {"allocated", "Allocated"},
        {"net_short", "Net short"},
        {"need_by", "Need by"}}},
      {Id::soMargin,
       "Sales order margin",
       "Revenue vs material, labor, and freight.",
       {{"order_number", "SO"},
        {"revenue", "Revenue"},
        {"material", "Material"},
        {"labor", "Labor"},
        {"freight", "Freight"},
        {"margin", "Margin"},
        {"margin_pct", "Margin %"}}},
      {Id::shopLoad,
       "Shop load",
       "Open hours by work center.",
       {{"work_center", "Work center"}, {"open_hours", "Open hours"}, {"order_count", "Orders"}}},
      {Id::woVariance,
       "WO variance",
       "Estimated vs actual material and labor.",
       {{"order_number", "WO"},
        {"est_mat", "Est material"},
        {"act_mat", "Act material"},
        {"mat_var", "Mat var"},
        {"est_labor", "Est labor"},
        {"act_labor", "Act labor"},
        {"labor_var", "Labor var"}}},
  };
}

// A column missing from the row reads as empty text, so filters and exports need no check of their
// own.
std::string cell(const ShopReportRow& row, const std::string& id) {
  auto it = row.find(id);
  return it == row.end() ? std::string() : it->second;
}

// The whole text as a number; 0 when it is not one.
double numberOf(const std::string& text) {
  // The number has to fill the trimmed text: "5 pcs" gives 0. from_chars also accepts "inf" and
  // "nan", which the check for finite values turns into 0.
  const std::string t = trimText(text);
  double value = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return 0;
  return value;
}

// Reading stops at a decimal point, so "2.5" does not fill the text and gives 0.
long long integerOf(const std::string& text) {
  const std::string t = trimText(text);
  long long value = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size()) return 0;
  return value;
}

// Halves round away from zero (56.25 gives 56.3), as people round.
std::string fixed(double value, int places) {
  if (!std::isfinite(value)) value = 0;
  // Only 1 and 2 places are provided for; any other number of places would still be rounded to
  // hundredths.
  const double scale = places == 1 ? 10 : 100;
  // Rounded before printing because snprintf usually takes an exact half to the even digit: 56.25
  // would print as 56.2, while here 562.5 becomes 563 and then 56.3.
  const double rounded = std::round(value * scale) / scale;
  char text[64];
  // A small negative such as -0.001 rounds to minus zero; the swap for 0.0 keeps the text from
  // reading "-0.00".
  std::snprintf(text, sizeof text, "%.*f", places, rounded == 0 ? 0.0 : rounded);
  return text;
}

std::string oneDecimal(double value) {
  return fixed(value, 1);
}

// Every filter that is set must hold, and an unset one lets all rows through. The row must be the
// full source row, not the narrowed one, because the filters read columns the user may have left
// out.
bool passes(const ShopReportRow& row, const ShopReportFilters& filters, Id id,
            const ShopReportTemplate& report) {
  const std::string search = toLowerText(trimText(filters.search));
  if (!search.empty()) {
    // The template's columns are joined by spaces in catalog order, so a search can match across
    // two neighbouring cells, such as "p-1 bolt".
    std::string all;
    for (const ShopReportColumn& column : report.columns) {
      if (!all.empty()) all += ' ';
      all += cell(row, column.id);
    }
    if (toLowerText(all).find(search) == std::string::npos) return false;
  }
  // A template without a status column has an empty cell here, so any status filter removes all of
  // its rows.
  const std::string status = toLowerText(trimText(filters.statusContains));
  if (!status.empty() && toLowerText(cell(row, "status")).find(status) == std::string::npos)
    return false;
  // Likewise, a template without days_overdue reads as 0 and loses all its rows when this is set.
  if (filters.overdueOnly && integerOf(cell(row, "days_overdue")) < 1) return false;
  // Three templates know what a short is; the others ignore this filter. The comparison sees the
  // rounded text: an available of -0.001 was written "0.00" and does not count as short.
  if (filters.shortsOnly) {
    if (id == Id::atp && !(numberOf(cell(row, "available")) < 0)) return false;
    if (id == Id::mrp && !(numberOf(cell(row, "net_short")) > 0)) return false;
    if (id == Id::shortageAging && !(numberOf(cell(row, "short_qty")) > 0)) return false;
  }
  return true;
}

}  // namespace

std::string shopReportTemplateName(ShopReportTemplateId id) {
  return kNames[static_cast<int>(id)];
}

// The match is exact, including case. The position found is the enum value.
std::optional<ShopReportTemplateId> shopReportTemplateFromName(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
    if (name == kNames[i]) return static_cast<ShopReportTemplateId>(i);
  return std::nullopt;
}

// Catalog order, which becomes the order of the columns when the user has chosen none.
std::vector<std::string> ShopReportTemplate::defaultColumnIds() const {
  std::vector<std::string> ids;
  for (const ShopReportColumn& c : columns) ids.push_back(c.id);
  return ids;
}

bool ShopReportTemplate::hasColumn(std::string_view columnId) const {
  for (const ShopReportColumn& c : columns)
    if (c.id == columnId) return true;
  return false;
}

base::Json ShopReportFilters::toJson() const {
  return {{"search", search},
          {"shortsOnly", shortsOnly},
          {"overdueOnly", overdueOnly},
          {"statusContains", statusContains}};
}

namespace {

// A member that is there but of another type makes the stored presets unreadable.
const base::Json* member(const base::Json& json, const char* key, bool (base::Json::*is)() const) {
  // Missing and null both give a null pointer, and the caller then keeps its default. The pointer
  // returned leads into `json` and is valid only as long as that is.
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return nullptr;
  if (!((*it).*is)())
    throw std::invalid_argument(std::string("Preset member of another type: ") + key);
  return &*it;
}

}  // namespace

// Null gives the default filters, and members not named here are ignored. Anything else that does
// not fit throws, which loadPresets catches.
ShopReportFilters ShopReportFilters::fromJson(const base::Json& json) {
  ShopReportFilters f;
  if (json.is_null()) return f;
  if (!json.is_object()) throw std::invalid_argument("Preset filters are a JSON object.");
  if (auto* v = member(json, "search", &base::Json::is_string)) f.search = v->get<std::string>();
  if (auto* v = member(json, "shortsOnly", &base::Json::is_boolean)) f.shortsOnly = v->get<bool>();
  if (auto* v = member(json, "overdueOnly", &base::Json::is_boolean))
    f.overdueOnly = v->get<bool>();
  if (auto* v = member(json, "statusContains", &base::Json::is_string))
    f.statusContains = v->get<std::string>();
  return f;
}

// The template goes in by name, so a stored preset does not depend on the enum's numbers.
base::Json ShopReportPreset::toJson() const {
  return {{"name", name},
          {"templateId", shopReportTemplateName(templateId)},
          {"columnIds", columnIds},
          {"filters", filters.toJson()}};
}

namespace {

// The ordered type keeps the members in the order they are set here, for a steady stored text. The
// members must stay the same as those fromJson reads, or a saved setting would be lost on loading.
nlohmann::ordered_json orderedPreset(const ShopReportPreset& p) {
  nlohmann::ordered_json filters = nlohmann::ordered_json::object();
  filters["search"] = p.filters.search;
  filters["shortsOnly"] = p.filters.shortsOnly;
  filters["overdueOnly"] = p.filters.overdueOnly;
  filters["statusContains"] = p.filters.statusContains;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = p.name;
  out["templateId"] = shopReportTemplateName(p.templateId);
  out["columnIds"] = p.columnIds;
  out["filters"] = std::move(filters);
  return out;
}

}  // namespace

std::string ShopReportPreset::toJsonText() const {
  return orderedPreset(*this).dump();
}

ShopReportPreset ShopReportPreset::fromJson(const base::Json& json) {
  // The name used when the JSON has none.
  ShopReportPreset p{.name = "Saved report"};
  if (!json.is_object()) throw std::invalid_argument("A preset is a JSON object.");
  if (auto* v = member(json, "name", &base::Json::is_string)) p.name = v->get<std::string>();
  if (auto* v = member(json, "templateId", &base::Json::is_string))
    p.templateId = shopReportTemplateFromName(v->get<std::string>()).value_or(Id::shortageAging);
  if (auto* v = member(json, "columnIds", &base::Json::is_array))
    for (const base::Json& id : *v) {
      // One id of another type rejects the whole preset. Ids the template does not know are
      // accepted here and dropped later by run().
      if (!id.is_string()) throw std::invalid_argument("A preset column id is text.");
      p.columnIds.push_back(id.get<std::string>());
    }
  if (auto* v = member(json, "filters", &base::Json::is_object))
    p.filters = ShopReportFilters::fromJson(*v);
  return p;
}

std::vector<std::string> ShopReportResult::headers() const {
  std::vector<std::string> out;
  for (const std::string& id : columnIds) {
    // The id itself stands in as the label when there is no template or the template lacks the
    // column, so there is one header for each column id.
    std::string label = id;
    if (reportTemplate)
      for (const ShopReportColumn& c : reportTemplate->columns)
        if (c.id == id) label = c.label;
    out.push_back(std::move(label));
  }
  return out;
}

ShopReportBuilderService& ShopReportBuilderService::instance() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // destroyed at exit.
  static ShopReportBuilderService* service = new ShopReportBuilderService();
  return *service;
}

const std::vector<ShopReportTemplate>& ShopReportBuilderService::templates() {
  // Built once and never changed, so references from templateById and the template pointer in a
  // ShopReportResult stay valid for the life of the program.
  static const std::vector<ShopReportTemplate> catalog = buildCatalog();
  return catalog;
}

const ShopReportTemplate& ShopReportBuilderService::templateById(ShopReportTemplateId id) {
  // The index is not checked: every enum value needs its catalog entry at the same position.
  return templates()[static_cast<std::size_t>(id)];
}

std::vector<ShopReportRow> ShopReportBuilderService::projectRows(
    const std::vector<std::string>& columnIds, const ShopReportFilters& filters,
    const std::vector<ShopReportRow>& sourceRows, ShopReportTemplateId templateId) {
  const ShopReportTemplate& report = templateById(templateId);
  std::vector<ShopReportRow> out;
  for (const ShopReportRow& row : sourceRows) {
    // Filtering comes before narrowing. With only part_number chosen, shortsOnly still finds the
    // available quantity of an atp row.
    if (!passes(row, filters, templateId, report)) continue;
    ShopReportRow kept;
    // Each chosen id gets a key even when the source row lacks it, so kept rows all have the same
    // keys. An id listed twice shares one key.
    for (const std::string& id : columnIds) kept[id] = cell(row, id);
    out.push_back(std::move(kept));
  }
  return out;
}

// Headers and column ids are matched by position alone, so both lists must have the same length
// and order. Unlike the columns, the headers are written as given.
std::string ShopReportBuilderService::toCsv(const std::vector<std::string>& columnIds,
                                            const std::vector<std::string>& headers,
                                            const std::vector<ShopReportRow>& rows) {
  std::string out = csv::cellRow(headers) + "\n";
  std::vector<std::string> cells;
  for (const ShopReportRow& row : rows) {
    cells.clear();
    for (const std::string& id : columnIds) cells.push_back(cell(row, id));
    out += csv::cellRow(cells) + "\n";
  }
  return out;
}

base::Future<ShopReportResult> ShopReportBuilderService::run(std::vector<std::string> columnIds,
                                                             ShopReportFilters filters,
                                                             ShopReportTemplateId templateId) {
  const ShopReportTemplate& report = templateById(templateId);
  std::vector<std::string> chosen;
  // No selection means all columns. A selection made up only of ids the template lacks is
  // different: it stays empty and gives rows without cells.
  if (columnIds.empty()) {
    chosen = report.defaultColumnIds();
  } else {
    // Keeps the caller's order. This drops ids that a preset still carries but the template no
    // longer has.
    for (const std::string& id : columnIds)
      if (report.hasColumn(id)) chosen.push_back(id);
  }
  const std::vector<ShopReportRow> source = co_await sourceRows(templateId);
  // `chosen` is copied into the result, not moved: members are initialized in order, and
  // projectRows still reads it afterwards.
  co_return ShopReportResult{.reportTemplate = &report,
                             .columnIds = chosen,
                             .rows = projectRows(chosen, filters, source, templateId)};
}

// A source set here takes the place of the service for that template until it is cleared with
// nullopt. The map belongs to the singleton, so a test has to clear what it set.
void ShopReportBuilderService::setSourceForTesting(ShopReportTemplateId id,
                                                   std::optional<Source> source) {
  if (source)
    testSources_[id] = std::move(*source);
  else
    testSources_.erase(id);
}

base::Future<std::vector<ShopReportRow>> ShopReportBuilderService::sourceRows(
    ShopReportTemplateId id) {
  if (auto it = testSources_.find(id); it != testSources_.end()) {
    // Copied out of the map first, because the entry may be replaced or erased while the source is
    // still running, and the function must live until its future is done.
    const Source source = it->second;
    co_return co_await source();
  }
  // A new template needs a case here besides its places in kNames and the catalog; without one,
  // run() ends in the throw below.
  switch (id) {
    case Id::shortageAging:
      co_return shortageAgingRows(co_await ManufacturingReportService::instance().shortageAging());
    case Id::scrapYield:
      co_return scrapYieldRows(co_await ManufacturingReportService::instance().scrapYieldSummary());
    case Id::throughput:
      co_return throughputRows(
          co_await ManufacturingReportService::instance().throughputByStatus());
    case Id::mrp:
      co_return mrpRows(co_await MrpPlanningService::instance().regenerateMrp());
    case Id::atp:
      co_return atpRows(co_await InventoryAvailabilityService::instance().computeAvailability());
    case Id::valuation:
      co_return valuationRows(co_await InventoryCostingService::instance().computeValuation());
    case Id::soMargin:
      co_return soMarginRows(co_await SalesOrderService::instance().marginReport());
    case Id::shopLoad:
      co_return shopLoadRows(co_await ShopFloorService::instance().shopLoad());
    case Id::woVariance:
      co_return woVarianceRows(co_await ShopFloorService::instance().woVariance());
  }
  throw std::logic_error("No source for the " + templateById(id).title + " report.");
}

base::Future<std::vector<ShopReportPreset>> ShopReportBuilderService::loadPresets() {
  auto store = co_await prefs::Preferences::getInstance();
  std::optional<std::string> text;
  // A value of another kind stored under the key counts as no presets.
  try {
    text = store->getString(kPresetsKey);
  } catch (const prefs::PreferenceTypeError&) {
    co_return std::vector<ShopReportPreset>{};
  }
  if (!text || text->empty()) co_return std::vector<ShopReportPreset>{};
  std::vector<ShopReportPreset> out;
  // All or nothing: text that does not parse, or a single entry that fromJson rejects, gives an
  // empty list. Entries read before the bad one are not returned.
  try {
    const base::Json json = base::Json::parse(*text);
    if (!json.is_array()) co_return std::vector<ShopReportPreset>{};
    for (const base::Json& entry : json) out.push_back(ShopReportPreset::fromJson(entry));
  } catch (const std::exception&) {
    co_return std::vector<ShopReportPreset>{};
  }
  co_return out;
}

namespace {

// The list is built before the first wait, so `presets` is not read again after that. An empty
// vector is stored as "[]", which loads as no presets.
base::Future<void> storePresets(const std::vector<ShopReportPreset>& presets) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ShopReportPreset& p : presets) list.push_back(orderedPreset(p));
  auto store = co_await prefs::Preferences::getInstance();
  co_await store->setString(ShopReportBuilderService::kPresetsKey, list.dump());
}

}  // namespace

base::Future<void> ShopReportBuilderService::savePreset(ShopReportPreset preset) {
  std::vector<ShopReportPreset> presets = co_await loadPresets();
  // The name is the key, compared exactly. An older preset of the same name goes, and the new one
  // is added at the end, so saving again also moves it to the end. This must run before the move
  // below, since it reads preset.name.
  std::erase_if(presets, [&](const ShopReportPreset& p) { return p.name == preset.name; });
  presets.push_back(std::move(preset));
  co_await storePresets(presets);
}

base::Future<void> ShopReportBuilderService::deletePreset(std::string name) {
  std::vector<ShopReportPreset> presets = co_await loadPresets();
  // A name that is not there removes nothing; the list is still written back.
  std::erase_if(presets, [&](const ShopReportPreset& p) { return p.name == name; });
  co_await storePresets(presets);
}

// Whole numbers are written without decimals and the rest with two: 4 gives "4", 2.5 gives "2.50",
// 0.001 gives "0.00". Values that are not finite give "0". The filters read this text back, so it
// must stay free of units and thousands separators.
std::string ShopReportBuilderService::numberCell(double value) {
  if (!std::isfinite(value)) value = 0;
  // From 1e15 up a whole number also takes this path and is written with ".00".
  if (std::floor(value) != value || std::fabs(value) >= 1e15) return fixed(value, 2);
  char text[64];
  // Minus zero compares equal to 0 and is replaced, so it is not written as "-0".
  std::snprintf(text, sizeof text, "%.0f", value == 0 ? 0.0 : value);
  return text;
}

namespace {

// One row for each line, in the same order; the sorting done by the services is kept.
template <typename Line, typename ToRow>
std::vector<ShopReportRow> rowsOf(const std::vector<Line>& lines, ToRow toRow) {
  std::vector<ShopReportRow> out;
  out.reserve(lines.size());
  for (const Line& line : lines) out.push_back(toRow(line));
  return out;
}

}  // namespace

namespace {

// The date parts are taken as held, without a change of time zone. No date gives an empty cell. A
// four-digit year makes ten characters, which fit the buffer.
std::string dateCell(const std::optional<base::DateTime>& when) {
  if (!when) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when->year(), when->month(), when->day());
  return text;
}

}  // namespace

std::vector<ShopReportRow> ShopReportBuilderService::shortageAgingRows(
    const std::vector<ShortageAgingLine>& lines) {
  // short_qty and days_overdue are read back by the shortsOnly and overdueOnly filters, so
  // days_overdue has to stay a plain whole number. A line without a build and one with an empty
  // build number look the same here.
  return rowsOf(lines, [](const ShortageAgingLine& l) {
    return ShopReportRow{{"part_number", l.partNumber},
                         {"description", l.description},
                         {"short_qty", numberCell(l.shortQty)},
                         {"on_hand", numberCell(l.onHand)},
                         {"order_by", dateCell(l.orderByDate)},
                         {"days_overdue", std::to_string(l.daysOverdue)},
                         {"source", l.source},
                         {"build_order", l.buildOrder.value_or("")}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::scrapYieldRows(
    const std::vector<ScrapYieldRow>& rows) {
  // A missing yield stays empty, which keeps it apart from a real yield of "0.0".
  return rowsOf(rows, [](const ScrapYieldRow& r) {
    return ShopReportRow{{"order_number", r.orderNumber},
                         {"bom", r.bom},
                         {"quantity", numberCell(r.quantity)},
                         {"qty_good", numberCell(r.qtyGood)},
                         {"qty_scrap", numberCell(r.qtyScrap)},
                         {"yield_pct", r.yieldPct ? oneDecimal(*r.yieldPct) : ""},
                         {"status", r.status}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::throughputRows(
    const std::vector<BuildThroughputRow>& rows) {
  // The count is an integer already and needs no rounding.
  return rowsOf(rows, [](const BuildThroughputRow& r) {
    return ShopReportRow{{"status", r.status}, {"count", std::to_string(r.count)}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::mrpRows(
    const std::vector<MrpRequirementLine>& lines) {
  // net_short is what shortsOnly tests for this template: any text above zero counts as short.
  return rowsOf(lines, [](const MrpRequirementLine& l) {
    return ShopReportRow{
        {"part_number", l.partNumber},         {"description", l.description},
        {"gross", numberCell(l.gross)},        {"on_hand", numberCell(l.onHand)},
        {"on_order", numberCell(l.onOrder)},   {"allocated", numberCell(l.allocated)},
        {"net_short", numberCell(l.netShort)}, {"need_by", dateCell(l.needBy)}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::atpRows(
    const std::vector<InventoryAvailabilityLine>& lines) {
  // Demand and available are worked out by the line itself. A negative available keeps its minus
  // sign, which is how shortsOnly recognizes a shortage.
  return rowsOf(lines, [](const auto& l) {
    return ShopReportRow{{"part_number", l.partNumber},
                         {"description", l.description},
                         {"on_hand", numberCell(l.onHand)},
                         {"on_order", numberCell(l.onOrder)},
                         {"safety_stock", numberCell(l.safetyStock)},
                         {"demand", numberCell(l.demand())},
                         {"available", numberCell(l.available())}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::valuationRows(
    const std::vector<InventoryValuationLine>& lines) {
  // The layer value and costs become doubles only to be written, and two places remain: 0.125
  // shows as "0.13" and 0.004 as "0.00".
  return rowsOf(lines, [](const auto& l) {
    return ShopReportRow{{"part_number", l.partNumber},
                         {"description", l.description},
                         {"on_hand", numberCell(l.onHand)},
                         {"layer_qty", numberCell(l.layerQuantity)},
                         {"layer_value", numberCell(l.layerValue.toDouble())},
                         {"avg_layer_cost", numberCell(l.averageLayerCost.toDouble())},
                         {"catalog_cost", numberCell(l.catalogCost.toDouble())}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::soMarginRows(
    const std::vector<SoMarginLine>& lines) {
  // The percentage always has one decimal, "25.0", while a whole amount beside it has none, "25".
  return rowsOf(lines, [](const auto& l) {
    return ShopReportRow{
        {"order_number", l.orderNumber},          {"revenue", numberCell(l.revenue)},
        {"material", numberCell(l.materialCost)}, {"labor", numberCell(l.laborCost)},
        {"freight", numberCell(l.freight)},       {"margin", numberCell(l.margin())},
        {"margin_pct", oneDecimal(l.marginPct())}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::shopLoadRows(
    const std::vector<ShopLoadLine>& lines) {
  // Hours follow the number rule above, so 7.5 hours read "7.50"; the count is written as an
  // integer.
  return rowsOf(lines, [](const auto& l) {
    return ShopReportRow{{"work_center", l.workCenter},
                         {"open_hours", numberCell(l.hours)},
                         {"order_count", std::to_string(l.count)}};
  });
}

std::vector<ShopReportRow> ShopReportBuilderService::woVarianceRows(
    const std::vector<WoVarianceLine>& lines) {
  // Both variances come from the line's own methods, not from the rounded cells. They can
  // therefore differ by a cent from what the estimate and actual shown beside them would give.
  return rowsOf(lines, [](const auto& l) {
    return ShopReportRow{{"order_number", l.orderNumber},
                         {"est_mat", numberCell(l.estimatedMaterialCost)},
                         {"act_mat", numberCell(l.actualMaterialCost)},
                         {"mat_var", numberCell(l.materialVariance())},
                         {"est_labor", numberCell(l.estimatedLaborCost)},
                         {"act_labor", numberCell(l.actualLaborCost)},
                         {"labor_var", numberCell(l.laborVariance())}};
  });
}

}  // namespace app
