/*
 * Turns a scanned or typed code into a part, else a tool, and records the outcome. lookup trims
 * the code, asks findPart and turns to findTool when no part came back. findPart goes from exact
 * to loose: label id, barcode, part numbers, compact form and last the device's copy, whose row
 * serves to find a backend part and is not returned itself. Part queries swallow their failures
 * and let the next step run, while a failed tool query reaches the caller before the event is
 * recorded.
 */
#include "app/services/scanning/barcode_lookup_service.h"

#include <cstdint>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/models/material_label_code.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

// Bounds the rows looseMatch compares: parts sorting after the first 400 active ones by part
// number are not reached.
constexpr std::int64_t kLooseMatchRows = 400;

// Without an organization context the part queries run without that filter, while findTool gives
// up at once.
std::optional<std::string> currentOrganization() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) return std::nullopt;
  return context->organizationId;
}

// One part where the column holds the value; a failed query counts as none.
base::Future<std::optional<PartsRow>> firstPart(const std::string& column, base::Json value) {
  std::optional<PartsRow> found;
  try {
    auto query = SupaLoom::client()->from("parts");
    query.select("*").eq(column, value);
    // A member of several organizations would otherwise be offered another one's part.
    if (const auto org = currentOrganization()) query.eq("organization_id", *org);
    query.limit(1);
    const base::Json rows = co_await query.list();
    if (!rows.empty()) found.emplace(rows[0]);
  } catch (...) {
  }
  co_return found;
}

// Compact forms are compared here and not in the query, so "abc-123" finds "ABC 123". The code is
// taken by reference: the caller must keep the string alive until the future completes, as
// findPart does by awaiting it.
base::Future<std::optional<PartsRow>> looseMatch(const std::string& compactCode) {
  std::optional<PartsRow> found;
  try {
    auto query = SupaLoom::client()->from("parts");
    query.select("*").eq("is_active", true);
    if (const auto org = currentOrganization()) query.eq("organization_id", *org);
    query.order("part_number").limit(kLooseMatchRows);
    const base::Json rows = co_await query.list();
    for (const auto& row : rows) {
      PartsRow part(row);
      for (const auto& text : {part.barcode(), part.partNumber(), part.mfgPartNumber()}) {
        if (PartSearch::compact(text) != compactCode) continue;
        found.emplace(row);
        co_return found;
      }
    }
  } catch (...) {
  }
  co_return found;
}

// Text for comparing or querying: an integer 123 becomes "123", and null or another type gives
// none.
std::optional<std::string> localText(const sqlite::Row& row, const char* column) {
  const sqlite::Value& v = row[column];
  if (v.isText()) return v.asText();
  if (v.isInteger()) return std::to_string(v.asInteger());
  return std::nullopt;
}

// The part a row of the device's copy names, read back from the backend by id, else by its key.
base::Future<std::optional<PartsRow>> backendPartOf(const sqlite::Row& local) {
  const sqlite::Value& id = local["id"];
  // An id of zero or below, or one for which the backend returns no part, falls through to the
  // key.
  if (id.isInteger() && id.asInteger() > 0)
    if (auto part = co_await firstPart("id", id.asInteger())) co_return part;
  if (auto key = localText(local, "part_id"); key && !key->empty())
    co_return co_await firstPart("part_id", *key);
  co_return std::nullopt;
}

}  // namespace

BarcodeLookupService& BarcodeLookupService::instance() {
  static BarcodeLookupService service;
  return service;
}

base::Future<BarcodeLookupResult> BarcodeLookupService::lookup(std::string code) {
  const std::string trimmed = trimmedText(code);
  // A blank code goes back untrimmed, with no query and no event.
  if (trimmed.empty()) co_return BarcodeLookupResult{.code = std::move(code)};
  BarcodeLookupResult result{.code = trimmed};
  result.part = co_await findPart(trimmed);
  if (!result.part) result.tool = co_await findTool(trimmed);
  const char* kind = result.part ? "part" : result.tool ? "tool" : "unknown";
  co_await AnalyticsService::instance().track("barcode_scanned",
                                              {{"type", kind}, {"barcode", trimmed}});
  co_return result;
}

base::Future<std::optional<PartsRow>> BarcodeLookupService::findPart(std::string code) {
  // The app's own bin-tab code; a location's code is looked up like any other code.
  if (const auto label = MaterialLabelCode::parse(code);
      label && label->kind == MaterialLabelKind::part)
    if (auto part = co_await firstPart("id", label->id)) co_return part;
  // All variants are tried as barcodes before one is tried as a part number, so a barcode match
  // wins over another part's number.
  const auto variants = PartSearch::barcodeVariants(code);
  for (const auto& variant : variants)
    if (auto part = co_await firstPart("barcode", variant)) co_return part;
  for (const auto& variant : variants) {
    if (auto part = co_await firstPart("part_number", variant)) co_return part;
    if (auto part = co_await firstPart("mfg_part_number", variant)) co_return part;
  }
  const std::string compactCode = PartSearch::compact(code);
  if (compactCode.size() >= 3)
    if (auto part = co_await looseMatch(compactCode)) co_return part;
  // The device's copy searched the same way; what it finds is read back from the backend.
  try {
    const auto local = co_await findLocalPart(code);
    // A device row ends the search even when the backend has no such part: the result is then
    // none, and lookup goes on to the tools.
    if (local) co_return co_await backendPartOf(*local);
  } catch (...) {
  }
  co_return std::nullopt;
}

base::Future<std::optional<sqlite::Row>> BarcodeLookupService::findLocalPart(std::string code) {
  const auto variants = PartSearch::barcodeVariants(code);
  const std::string compactCode = PartSearch::compact(code);
  co_await SQLiteManager::instance().initialize();
  auto db = SQLiteManager::database();
  std::string marks;
  // One placeholder per variant, so two variants give "?, ?" and, over the three columns, six
  // arguments.
  for (std::size_t i = 0; i < variants.size(); ++i) marks += i ? ", ?" : "?";
  sqlite::Args args;
  for (int column = 0; column < 3; ++column)
    for (const auto& v : variants) args.emplace_back(v);
  auto exact = co_await db->rawQuery("SELECT * FROM local_parts WHERE barcode IN (" + marks +
                                         ") OR part_number IN (" + marks +
                                         ") OR mfg_part_number IN (" + marks + ") LIMIT 1",
                                     args);
  if (!exact.empty()) co_return std::move(exact.front());
  if (compactCode.size() < 3) co_return std::nullopt;
  // Reads the whole table, since the compact form is computed here; the first row with a match in
  // one of the three columns wins.
  for (auto& row : co_await db->rawQuery("SELECT * FROM local_parts"))
    for (const char* column : {"barcode", "part_number", "mfg_part_number"})
      if (PartSearch::compact(localText(row, column)) == compactCode) co_return std::move(row);
  co_return std::nullopt;
}

// No catch here: an error has to reach lookup's caller, or an unreachable backend would be
// recorded as an "unknown" code.
base::Future<std::optional<base::Json>> BarcodeLookupService::findTool(std::string code) {
  const auto org = currentOrganization();
  if (!org) co_return std::nullopt;
  for (const auto& variant : PartSearch::barcodeVariants(code)) {
    auto query = SupaLoom::client()->from("tool_assets");
    query.select("*, storage_locations(name, location_type)")
        .eq("organization_id", *org)
        .eq("barcode", variant)
        .limit(1);
    const base::Json rows = co_await query.list();
    if (!rows.empty()) co_return std::optional<base::Json>(rows[0]);
  }
  co_return std::nullopt;
}

}  // namespace app
