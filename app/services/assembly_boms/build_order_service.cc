/*
 * Keeps assembly BOMs with their lines and operations, releases them as build orders, and carries
 * an order through picking, phases, costing, completion and the receipt of its finished goods.
 * Releasing flattens the BOM tree into requirements, nets them against stock, dates the phases and
 * hands the result to the database in one call. Later, phase and pick methods update their own row
 * first and then have the costs, and where it applies the completion, worked out again from the
 * stored rows. No state is shared between calls, so a write must be finished before a read that
 * depends on it. Methods that can refuse a user's action return the reason as text, and no value
 * means success.
 */
#include "app/services/assembly_boms/build_order_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/services/settings/organization_settings_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/postgrest.h"

namespace app {

// The static is built on the first call, and C++ guarantees that this happens once even when
// several threads arrive together.
BuildOrderService& BuildOrderService::instance() {
  static BuildOrderService service;
  return service;
}

// Looks the BOM up by id alone, and a missing row comes back as no value, not as an exception.
base::Future<std::optional<AssemblyBom>> BuildOrderService::getBom(std::int64_t bomId) {
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*").eq("id", bomId).limit(1);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return AssemblyBom::fromMap(*row);
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBoms(bool activeOnly) {
  std::vector<AssemblyBom> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  // Without an organization there is nothing to filter by, so a signed-out caller gets an empty
  // list and no query is sent. The other list reads here follow the same rule, while methods that
  // create or release something throw instead.
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*").eq("organization_id", *organizationId);
  if (activeOnly) query.eq("is_active", true);
  // Every BOM, past the server's row cap; the id keeps the pages apart among equal names.
  query.order("name", /*ascending=*/false).order("id", /*ascending=*/false);
  const base::Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(AssemblyBom::fromMap(row));
  co_return out;
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBomsWithHostVehicle() {
  std::vector<AssemblyBom> out;
  // The flag is tested here on the rows already read, not in the query. Each match is moved out of
  // the temporary list, which the loop keeps alive until it ends.
  for (auto& bom : co_await listBoms())
    if (bom.includeHostVehicle) out.push_back(std::move(bom));
  co_return out;
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBomsForFinishedPart(
    std::int64_t partId) {
  std::vector<AssemblyBom> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*")
      .eq("organization_id", *organizationId)
      .eq("finished_part_id", partId)
      .eq("is_active", true)
      .order("name", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(AssemblyBom::fromMap(row));
  co_return out;
}

// Inserts the BOM at revision "A" and returns the row as the database stored it, so the generated
// id and column defaults are present in the result. Throws std::logic_error when signed out,
// before anything is written.
base::Future<AssemblyBom> BuildOrderService::createBom(std::optional<std::string> assemblyNumber,
                                                       std::string name, NewBomLinks links) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Not signed in.");
  const auto& user = AuthService::instance().currentUser();
  // Gives the value, or an explicit JSON null, so that both branches have the same type. The
  // function of the same name further down is declared too late to be used here.
  const auto orNull = [](const auto& value) {
    return value ? base::Json(*value) : base::Json(nullptr);
  };
  base::Json row{{"organization_id", *organizationId},
                 {"name", std::move(name)},
                 {"assembly_number", orNull(assemblyNumber)},
                 {"revision", "A"},
                 {"description", orNull(links.description)},
                 {"category", nullptr},
                 {"estimated_hours", nullptr},
                 {"notes", orNull(links.notes)},
                 {"created_by", user && !user->id.empty() ? base::Json(user->id) : nullptr}};
  // The pairs hold references into `links`, which is a by-value parameter and so lives in the
  // coroutine's frame for the whole call. Storing this table anywhere longer-lived would leave the
  // references dangling.
  const std::pair<const char*, const std::optional<std::int64_t>&> ids[] = {
      {"finished_part_id", links.finishedPartId},
      {"ebom_record_id", links.ebomRecordId},
      {"mbom_record_id", links.mbomRecordId},
      {"qbom_record_id", links.qbomRecordId},
      {"source_bom_record_id", links.sourceBomRecordId}};
  // A link that was not given is left out of the row altogether, unlike the nullable texts above,
  // which are sent as null.
  for (const auto& [column, id] : ids)
    if (id) row[column] = *id;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.insert(row).select("*");
  co_return AssemblyBom::fromMap(co_await query.single());
}

namespace {

// Takes an optional and gives its value or a JSON null, so an absent value is written as null and
// the column is still named in the request.
base::Json orNull(const auto& value) { return value ? base::Json(*value) : base::Json(nullptr); }

// Every time a BOM or part is stamped is UTC.
std::string nowStamp() { return base::DateTime::nowUtc().toIso8601String(); }

}  // namespace

// Writes just the columns in `fields` and throws when no row was changed. An updated_at supplied
// by the caller is replaced by the stamp made here.
base::Future<void> BuildOrderService::updateBom(std::int64_t bomId, base::Json fields) {
  fields["updated_at"] = nowStamp();
  auto query = SupaLoom::client()->from("assembly_boms");
  // An update that matches no row is not an error to PostgREST. Asking for the ids of the changed
  // rows is what makes the check below possible, as without the select the answer would be empty
  // even after a good update.
  query.update(std::move(fields)).eq("id", bomId).select("id");
  // A BOM deleted meanwhile, or one row security hides, matches nothing.
  if ((co_await query.execute()).empty()) throw std::runtime_error("The assembly BOM is gone or may not be changed.");
}

// Adds one line and returns it as stored. An optional line always gets include_in_qbom set,
// whatever the caller passed, so that filterQbomChecklist keeps it once the option is chosen. A
// new line starts as not critical and without notes.
base::Future<BomLine> BuildOrderService::addLine(std::int64_t bomId,
                                                 std::optional<std::string> description,
                                                 std::optional<std::string> partNumber,
                                                 double quantity, NewBomLine line) {
  base::Json row{{"bom_id", bomId},
                 {"sequence", line.sequence},
                 {"part_id", orNull(line.partId)},
                 {"part_number", orNull(partNumber)},
                 {"description", orNull(description)},
                 {"quantity", quantity},
                 {"unit", line.unit},
                 {"lead_time_days", line.leadTimeDays},
                 {"notes", nullptr},
                 {"is_critical", false},
                 {"component_bom_id", orNull(line.componentBomId)},
                 {"is_phantom", line.isPhantom},
                 {"is_optional", line.isOptional},
                 {"option_code", orNull(line.optionCode)},
                 {"option_group", orNull(line.optionGroup)},
                 {"default_included", line.defaultIncluded},
                 {"include_in_qbom", line.includeInQbom || line.isOptional}};
  // The drawing columns are named only when there is a value, so a line without a drawing leaves
  // them to the table's defaults.
  if (line.drawingUrl) row["drawing_url"] = *line.drawingUrl;
  if (line.drawingRev) row["drawing_rev"] = *line.drawingRev;
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.insert(std::move(row)).select("*");
  co_return BomLine::fromMap(co_await query.single());
}

// The answer is not examined, so an id that matches no line passes silently, where updateBom would
// throw. No updated_at is added either; the caller's fields go out as they are.
base::Future<void> BuildOrderService::updateLine(std::int64_t lineId, base::Json fields) {
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.update(std::move(fields)).eq("id", lineId);
  co_await query.execute();
}

base::Future<void> BuildOrderService::deleteLine(std::int64_t lineId) {
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.deleteRows().eq("id", lineId);
  co_await query.execute();
}

// Sorted by sequence, then by id, so lines sharing a sequence come back in the same order on each
// read. The explosion depends on that order: the first line met for a part decides which unit,
// description and line id the merged requirement keeps.
base::Future<std::vector<BomLine>> BuildOrderService::getLinesForBom(std::int64_t bomId) {
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  // Paged past the server's row cap: a large BOM has thousands of lines.
  query.select("*").eq("bom_id", bomId).order("sequence", /*ascending=*/true).order("id", true);
  std::vector<BomLine> out;
  const base::Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(BomLine::fromMap(row));
  co_return out;
}

// A quality gate is always stored as needing sign-off, even when the caller passes false for
// requiresQualitySignoff. releaseBuildOrder applies the same rule when it copies operations into
// phases, which also covers rows written some other way.
base::Future<BomOperation> BuildOrderService::addOperation(
    std::int64_t bomId, std::string name, std::optional<std::string> description,
    double estimatedHours, int sequence, std::optional<std::string> workCenter, bool isQualityGate,
    bool requiresQualitySignoff) {
  auto query = SupaLoom::client()->from("assembly_bom_operations");
  query
      .insert({{"bom_id", bomId},
               {"sequence", sequence},
               {"name", std::move(name)},
               {"description", orNull(description)},
               {"estimated_hours", estimatedHours},
               {"work_center", orNull(workCenter)},
               {"notes", nullptr},
               {"is_quality_gate", isQualityGate},
               {"requires_quality_signoff", requiresQualitySignoff || isQualityGate}})
      .select("*");
  co_return BomOperation::fromMap(co_await query.single());
}

base::Future<void> BuildOrderService::updateOperation(std::int64_t operationId,
                                                      base::Json fields) {
  auto query = SupaLoom::client()->from("assembly_bom_operations");
  query.update(std::move(fields)).eq("id", operationId);
  co_await query.execute();
}

base::Future<void> BuildOrderService::deleteOperation(std::int64_t operationId) {
  auto query = SupaLoom::client()->from("assembly_bom_operations");
  query.deleteRows().eq("id", operationId);
  co_await query.execute();
}

// The sequence order matters to releaseBuildOrder, which lays the operations end to end in the
// order returned here.
base::Future<std::vector<BomOperation>> BuildOrderService::getOperationsForBom(
    std::int64_t bomId) {
  auto query = SupaLoom::client()->from("assembly_bom_operations");
  query.select("*").eq("bom_id", bomId).order("sequence", /*ascending=*/true);
  std::vector<BomOperation> out;
  for (const auto& row : co_await query.execute()) out.push_back(BomOperation::fromMap(row));
  co_return out;
}

namespace {

// The top BOM is level 0, so levels 0 to 12 are read, and a sub-assembly at level 13 adds nothing.
// This bounds the recursion apart from the cycle check.
constexpr int kDeepestLevel = 12;

// The result under construction, passed by reference through the whole recursion so that the same
// part found in different branches ends up in one entry.
struct Explosion {
  std::vector<ExplodedBomRequirement> requirements;  // in the order they were first met
  // Maps a merge key to a position in `requirements`. A position stays valid when the vector grows
  // and reallocates, which a pointer or reference to an element would not.
  std::unordered_map<std::string, std::size_t> byKey;
};

// Decides which lines count as the same item: the part id if there is one, else the part number,
// else the description, the texts compared without regard to case. "AB-1" and "ab-1" without part
// ids therefore merge, but a line with a part id does not merge with one that has just the same
// number. A line with none of the three falls back to its own id.
std::string mergeKey(const BomLine& line) {
  if (line.partId) return "p:" + std::to_string(*line.partId);
  if (line.partNumber) return "n:" + toLowerText(*line.partNumber);
  if (line.description) return "n:" + toLowerText(*line.description);
  return "n:" + std::to_string(line.id);
}

// Walks one BOM's lines in order, each sub-assembly to its end before the next line; `path` is
// this branch's ancestors, so only a BOM that reappears among them is a cycle.
base::Future<void> walk(BuildOrderService& service, std::int64_t bomId, double multiplier,
                        int depth, std::set<std::int64_t> path,
                        const BomOptionSelection& selected, Explosion& out) {
  if (depth > kDeepestLevel) co_return;
  // The set is a by-value copy for this branch, so inserting here does not affect siblings. The
  // same sub-assembly used on two lines is walked twice and counted twice, as it should be, and
  // only a BOM inside itself stops here. The cycle is logged and its branch skipped; the rest of
  // the explosion goes on.
  if (!path.insert(bomId).second) {
    base::debugConsole("BuildOrderService.explodeBom: cycle at BOM " + std::to_string(bomId));
    co_return;
  }
  for (const BomLine& line : co_await service.getLinesForBom(bomId)) {
    if (!line.includedByDefault(selected)) continue;
    // Quantities multiply down the tree. Building 5 of a BOM with a line for 2 sub-assemblies
    // passes 10 as the multiplier, and a line for 3 screws inside that sub-assembly then asks for
    // 30.
    const double extended = line.quantity * multiplier;
    // Tested before the phantom flag, so a phantom line with its own BOM still contributes its
    // components. The sub-assembly itself is never listed as a requirement; its contents stand in
    // for it. Awaiting the call here keeps the first-met order and lets `selected` and `out` be
    // passed safely by reference.
    if (line.componentBomId) {
      co_await walk(service, *line.componentBomId, extended, depth + 1, path, selected, out);
      continue;
    }
    // A phantom without a component BOM has nothing to break down into, so it adds no requirement.
    if (line.isPhantom) continue;
    const std::string key = mergeKey(line);
    // Quantities add up, while the longest lead time, the critical flag and the shallowest level
    // win. For example, 30 at level 1 with 5 days' lead and 4 at level 0 with 2 days become 34 at
    // level 0 with 5 days. Unit, texts and line id stay those of the line met first.
    if (auto found = out.byKey.find(key); found != out.byKey.end()) {
      ExplodedBomRequirement& r = out.requirements[found->second];
      r.quantity += extended;
      r.leadTimeDays = std::max(r.leadTimeDays, line.leadTimeDays);
      r.isCritical = r.isCritical || line.isCritical;
      r.bomLevel = std::min(r.bomLevel, depth);
      continue;
    }
    // The index is recorded before the push, when the vector's size is still the position the new
    // entry will take.
    out.byKey.emplace(key, out.requirements.size());
    out.requirements.push_back({.partId = line.partId,
                                .partNumber = line.partNumber,
                                .description = line.description,
                                .quantity = extended,
                                .unit = line.unit,
                                .leadTimeDays = line.leadTimeDays,
                                .isCritical = line.isCritical,
                                .bomLevel = depth,
                                .bomLineId = line.id});
  }
}

}  // namespace

// Flattens a BOM and its sub-assemblies into one entry per distinct item, with quantities for the
// whole build. The recursion starts with an empty ancestor set and with the build quantity as the
// first multiplier.
base::Future<std::vector<ExplodedBomRequirement>> BuildOrderService::explodeBom(
    std::int64_t bomId, double quantity, BomOptionSelection selectedOptionalLineIds) {
  Explosion explosion;
  co_await walk(*this, bomId, quantity, 0, {}, selectedOptionalLineIds, explosion);
  // The positions in byKey are no longer needed once the walk is over, so the entries can be moved
  // out and reordered. An entry without a part number sorts as an empty text, first within its
  // level, and ties keep the order of the walk.
  std::vector<ExplodedBomRequirement> out = std::move(explosion.requirements);
  // Byte order of the texts: upper case before lower case.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.bomLevel != b.bomLevel) return a.bomLevel < b.bomLevel;
    return a.partNumber.value_or("") < b.partNumber.value_or("");
  });
  co_return out;
}

// Finds the active BOMs that use a part as a component, given its id, its number or both. With
// both, a line matching either one counts, which also catches lines typed in by number without a
// link to the catalog.
base::Future<std::vector<WhereUsedHit>> BuildOrderService::whereUsed(
    std::optional<std::int64_t> partId, std::optional<std::string> partNumber) {
  std::vector<WhereUsedHit> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  std::optional<std::string> number;
  // A blank number is treated as not given. If there is no id either, the search ends just below
  // instead of matching lines whose number is empty.
  if (partNumber) {
    if (std::string trimmed = trimmedText(*partNumber); !trimmed.empty()) number = trimmed;
  }
  if (!partId && !number) co_return out;

  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.select(
      "id, quantity, unit, part_id, part_number, bom_id, "
      "assembly_boms!assembly_bom_lines_bom_id_fkey!inner(id, name, assembly_number, revision, "
      "organization_id, is_active, finished_part_id)");
  if (partId && number)
    query.or_({supabase::Condition::eq("part_id", *partId),
               supabase::Condition::eq("part_number", *number)});
  else if (partId)
    query.eq("part_id", *partId);
  else
    query.eq("part_number", *number);
  // A common part sits on more lines than one answer holds.
  query.order("id", /*ascending=*/true);
  const base::Json rows = co_await query.listAll();

  std::set<std::int64_t> seen;
  using base::json::optional;
  // The query does not restrict the organization or the active flag, so both are checked on the
  // joined BOM here. A BOM whose active flag is null counts as active.
  for (const auto& row : rows) {
    const auto bomIt = row.find("assembly_boms");
    if (bomIt == row.end() || !bomIt->is_object()) continue;
    const base::Json& bom = *bomIt;
    if (optional<std::string>(bom, "organization_id") != *organizationId) continue;
    if (!optional<bool>(bom, "is_active").value_or(true)) continue;
    const auto finishedPart = optional<std::int64_t>(bom, "finished_part_id");
    // A BOM that builds the part itself is not a use of it, so it is left out.
    if (partId && finishedPart == *partId) continue;
    // With only a number to go on, the same exclusion needs two signs: the line points to the
    // BOM's own finished part, and the assembly number equals the searched number, ignoring case
    // and outer blanks.
    if (!partId && finishedPart && optional<std::int64_t>(row, "part_id") == *finishedPart) {
      const auto assembly = optional<std::string>(bom, "assembly_number");
      if (assembly && toLowerText(trimmedText(*assembly)) == toLowerText(*number)) continue;
    }
    const auto bomId = optional<std::int64_t>(bom, "id");
    // Each BOM is reported once. As the lines are read in id order, the quantity shown comes from
    // its matching line with the lowest id, not from a sum over several lines.
    if (!bomId || !seen.insert(*bomId).second) continue;
    out.push_back({.bomId = *bomId,
                   .name = optional<std::string>(bom, "name").value_or("BOM"),
                   .assemblyNumber = optional<std::string>(bom, "assembly_number"),
                   .revision = optional<std::string>(bom, "revision"),
                   .quantity = optional<double>(row, "quantity").value_or(1)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  co_return out;
}

// Picks the lines quality has to check. A line must be part of the chosen configuration; a
// required one then always qualifies, while an optional one also needs include_in_qbom or the
// critical flag. Input order is kept.
std::vector<BomLine> BuildOrderService::filterQbomChecklist(const std::vector<BomLine>& lines,
                                                            const BomOptionSelection& selected) {
  std::vector<BomLine> out;
  for (const BomLine& line : lines)
    if (line.includedByDefault(selected) &&
        (!line.isOptional || line.includeInQbom || line.isCritical))
      out.push_back(line);
  return out;
}

// Covers the lines of this BOM alone. Sub-assemblies are not opened, so their component lines do
// not appear on the checklist.
base::Future<std::vector<BomLine>> BuildOrderService::qbomChecklistLines(
    std::int64_t bomId, BomOptionSelection selected) {
  co_return filterQbomChecklist(co_await getLinesForBom(bomId), selected);
}

base::Future<std::optional<PartsRow>> BuildOrderService::getCatalogPart(std::int64_t partId) {
  co_return co_await PartsTable().firstRow([partId](supabase::PostgrestQuery q) {
    q.eq("id", partId);
    return q;
  });
}

namespace {

// The part's number, maker's number, description or type holds the lower-case needle.
bool containsNeedle(const PartsRow& part, const std::string& needle) {
  // The four texts checked must be the same columns the query in searchCatalogParts matches. A
  // column searched there but missing here would lose its hits whenever the needle holds a "*".
  for (const auto& value :
       {part.partNumber(), part.mfgPartNumber(), part.description(), part.partType()})
    if (value && toLowerText(*value).find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

// Returns up to `limit` active parts whose number, maker's number, description or type contains
// the text, ignoring case. A blank text lists the first active parts, and a limit of zero or less
// gives an empty list without a query.
base::Future<std::vector<PartsRow>> BuildOrderService::searchCatalogParts(std::string query,
                                                                          int limit) {
  std::vector<PartsRow> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId || limit <= 0) co_return out;
  const std::string needle = toLowerText(trimmedText(query));
  // The dialect reads "*" as a wildcard with no escape, so a needle holding one is matched
  // loosely there and exactly here, page by page until enough parts are found.
  const bool recheck = needle.find('*') != std::string::npos;
  const std::string pattern = "*" + supabase::likeLiteral(needle) + "*";
  // An ordinary search is answered by one read of `limit` rows. With a "*" in the text the server
  // may return rows that fail the exact check, so larger pages are read to find enough that pass.
  const std::int64_t page = recheck ? 200 : limit;
  // For a limit of 20 and a "*" in the text, this reads rows 0 to 199, then 200 to 399, and so on;
  // the range's end is inclusive, hence the minus one. Sorting by number and then id keeps a part
  // from being repeated or missed between pages that share a number.
  for (std::int64_t from = 0;; from += page) {
    const std::vector<PartsRow> parts =
        co_await PartsTable().queryRows([&](supabase::PostgrestQuery q) {
          q.eq("organization_id", *organizationId).eq("is_active", true);
          if (!needle.empty()) {
            std::vector<supabase::Condition> any;
            for (const char* column :
                 {"part_number", "mfg_part_number", "description", "part_type"})
              any.push_back(supabase::Condition::ilike(column, pattern));
            q.or_(any);
          }
          q.order("part_number", /*ascending=*/false).order("id", /*ascending=*/true);
          q.range(from, from + page - 1);
          return q;
        });
    for (const auto& part : parts) {
      if (static_cast<int>(out.size()) >= limit) break;
      if (recheck && !containsNeedle(part, needle)) continue;
      out.push_back(part);
    }
    // Stops after the first read when no recheck is needed, when enough parts are found, or when a
    // page comes back short, which means there are no further rows.
    if (!recheck || static_cast<int>(out.size()) >= limit ||
        static_cast<std::int64_t>(parts.size()) < page)
      break;
  }
  co_return out;
}

// Changes the sourcing of this one part; an id that matches nothing passes without an error.
base::Future<void> BuildOrderService::markPartSourcingMake(std::int64_t partId) {
  auto query = SupaLoom::client()->from("parts");
  query.update({{"sourcing", "make"}, {"updated_at", nowStamp()}}).eq("id", partId);
  co_await query.execute();
}

namespace {

constexpr const char* kBuildOrderColumns = "*, assembly_boms(name, assembly_number, finished_part_id)";
// The columns a BuildOrder holds, for the list: a row of every column costs several times more to
// read and decode.
constexpr const char* kBuildOrderListColumns =
    "id, bom_id, order_number, quantity, status, required_date, created_at, material_cost, "
    "labor_cost, wip_total, estimated_material_cost, estimated_labor_cost, finished_part_id, "
    "fg_posted_at, fg_unit_cost, fg_qty, client_id, job_ref, machine_serial, customer_name, "
    "chassis_vin, chassis_part_id, chassis_lot_id, chassis_year, chassis_make, chassis_model, "
    "chassis_trim, chassis_color, chassis_received_at, chassis_issued_at, machine_id, "
    "assembly_boms(name, assembly_number, finished_part_id)";

}  // namespace

base::Future<std::vector<BuildOrder>> BuildOrderService::listBuildOrders() {
  std::vector<BuildOrder> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_orders");
  // In ranges of ids read at once (the backend's row cap would cut one read short), then put
  // newest first here: created_at descending, then id descending.
  query.select(kBuildOrderListColumns).eq("organization_id", *organizationId);
  // `rows` must stay alive and unchanged until the build orders are made, because the sort keys
  // below hold pointers into it.
  const supabase::Rows rows = co_await query.listByKeyRanges("id");
  // The order is made on the rows' keys, so that each build order is read once into its place.
  struct Keyed {
    std::int64_t createdUs;
    std::int64_t id;
    const supabase::Row* row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (const auto& row : rows) {
    // A missing or unreadable created_at leaves 0, the epoch, so such an order sorts after the
    // dated ones and is still listed.
    std::int64_t createdUs = 0;
    if (const auto created = row.find("created_at"); created && created->isString())
      if (const auto at = base::DateTime::tryParse(created->string()))
        createdUs = at->microsecondsSinceEpoch();
    const auto id = row.find("id");
    keyed.push_back({createdUs, id && id->isInteger() ? id->integer() : 0, &row});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.createdUs != b.createdUs ? a.createdUs > b.createdUs : a.id > b.id;
  });
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(BuildOrder::fromRow(*k.row));
  co_return out;
}

// Throws when signed out, where the list would come back empty, since the return type has no way
// to say that there is no order.
base::Future<BuildOrder> BuildOrderService::getBuildOrder(std::int64_t buildOrderId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::runtime_error("Not signed in.");
  auto query = SupaLoom::client()->from("build_orders");
  query.select(kBuildOrderColumns).eq("id", buildOrderId).eq("organization_id", *organizationId);
  co_return BuildOrder::fromMap(co_await query.single());
}

// Restricts both the order id and the organization, so an order id from another organization
// yields an empty list.
base::Future<std::vector<BuildMaterial>> BuildOrderService::getMaterials(
    std::int64_t buildOrderId) {
  std::vector<BuildMaterial> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_order_materials");
  query.select("*")
      .eq("build_order_id", buildOrderId)
      .eq("organization_id", *organizationId)
      .order("id", /*ascending=*/false);
  // Paged past the server's row cap: the build's costs are summed from these lines.
  const base::Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(BuildMaterial::fromMap(row));
  co_return out;
}

namespace {

// The calendar day `days` after (or before) the given one, as YYYY-MM-DD.
std::string dayText(const base::DateTime& day, int days = 0) {
  const base::DateTime shifted =
      day.isUtc() ? base::DateTime::utc(day.year(), day.month(), day.day() + days)
                  : base::DateTime::local(day.year(), day.month(), day.day() + days);
  return shifted.toIso8601String().substr(0, 10);
}

// Uses now(), where nowStamp uses nowUtc(), so close to midnight a phase's actual date and its
// updated_at may name different days.
std::string today() { return dayText(base::DateTime::now()); }

// Counts working days of 8 hours and rounds up: 0 hours give 0 days, 8 give 1 and 9 give 2.
int hoursToDays(double hours) { return static_cast<int>(std::ceil(hours / 8.0)); }

// A user record with an empty id counts as no user, so the columns that record who did something
// receive null and not an empty text.
std::optional<std::string> currentUserId() {
  const auto& user = AuthService::instance().currentUser();
  if (user && !user->id.empty()) return user->id;
  return std::nullopt;
}

constexpr const char* kNotSignedIn = "Not signed in.";

}  // namespace

// Turns a BOM into a build order with its materials, phases and inspections. Up to the single rpc
// call near the end there are only reads and calculations, so an exception before it leaves
// nothing half written. Keep new writes out of the steps above that call, or this no longer holds.
base::Future<BuildOrder> BuildOrderService::releaseBuildOrder(
    std::int64_t bomId, double quantity, base::DateTime requiredDate,
    std::optional<std::string> notes, BomOptionSelection selectedOptionalLineIds,
    std::optional<base::DateTime> startDate, KeptOrderFields kept) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error(kNotSignedIn);

  // The selection keeps the lines' order for the notes; the explosion takes it as a set.
  std::vector<std::int64_t> selection;
  // No selection and an empty selection mean different things. Without one, the optional lines
  // marked as included by default are taken; an empty set means the caller chose no options, and
  // it stays empty.
  if (selectedOptionalLineIds) {
    selection.assign(selectedOptionalLineIds->begin(), selectedOptionalLineIds->end());
  } else {
    for (const BomLine& line : co_await getLinesForBom(bomId))
      if (line.isOptional && line.defaultIncluded) selection.push_back(line.id);
  }
  const BomOptionSelection selected = std::set<std::int64_t>(selection.begin(), selection.end());

  std::vector<std::string> noteParts;
  if (std::string trimmed = trimmedText(notes); !trimmed.empty()) noteParts.push_back(trimmed);
  if (!selection.empty()) {
    std::string ids;
    for (const std::int64_t id : selection) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    noteParts.push_back("Selected options: " + ids);
  }
  const std::string joinedNotes = joinNonEmpty(noteParts, "\n");

  // The explosion has already merged lines with the same part id, so a part's stock is set against
  // one total. Netting separate lines would count the same stock several times.
  const std::vector<ExplodedBomRequirement> requirements =
      co_await explodeBom(bomId, quantity, selected);
  std::unordered_map<std::int64_t, double> onHand;
  std::vector<base::Json> partIds;
  for (const auto& r : requirements)
    if (r.partId) partIds.push_back(*r.partId);
  if (!partIds.empty()) {
    auto query = SupaLoom::client()->from("parts");
    query.select("id, quantity").in("id", partIds);
    // Every part's stock, past the server's row cap: a part left out would be bought in full.
    const base::Json rows = co_await query.listByKeys({"id"});
    for (const auto& row : rows)
      if (const auto id = base::json::optional<std::int64_t>(row, "id"))
        onHand[*id] = base::json::optional<double>(row, "quantity").value_or(0);
  }
  base::Json materials = base::Json::array();
  for (const auto& r : requirements) {
    // An item without a part id, or whose part was not found, counts as having no stock and is
    // bought in full. With 34 needed and 10 on hand, 24 are to be purchased; with 50 on hand the
    // result is 0, not a negative number.
    const double available = r.partId && onHand.contains(*r.partId) ? onHand[*r.partId] : 0;
    const double toPurchase = std::max(0.0, r.quantity - available);
    base::Json orderBy = nullptr;
    // An order-by date is set only if something has to be bought and it has a lead time. For an
    // order required on the 20th with 7 days' lead it is the 13th.
    if (toPurchase > 0 && r.leadTimeDays > 0)
      orderBy = requiredDate.subtract(std::chrono::hours(24) * r.leadTimeDays)
                    .toIso8601String()
                    .substr(0, 10);
    materials.push_back({{"bom_line_id", r.bomLineId},
                         {"part_id", orNull(r.partId)},
                         {"part_number", orNull(r.partNumber)},
                         {"description", orNull(r.description)},
                         {"required_qty", r.quantity},
                         {"available_qty", available},
                         {"to_purchase_qty", toPurchase},
                         {"lead_time_days", r.leadTimeDays},
                         {"order_by_date", orderBy},
                         {"bom_level", r.bomLevel}});
  }

  // Hours are per built unit: the quantity does not lengthen the schedule.
  const std::vector<BomOperation> operations = co_await getOperationsForBom(bomId);
  double totalHours = 0;
  for (const auto& op : operations) totalHours += op.estimatedHours;
  // The next free day, counted from the schedule start. It advances by each operation's duration,
  // so phases follow one another without gaps or overlaps.
  int cursor = 0;  // days after the schedule start
  // Without a given start, the schedule counts back from the required date by the total hours: 20
  // hours make 3 days.
  const base::DateTime scheduleStart =
      startDate ? *startDate
                : base::DateTime::local(requiredDate.year(), requiredDate.month(),
                                        requiredDate.day() - hoursToDays(totalHours));
  base::Json phases = base::Json::array();
  for (const auto& op : operations) {
    // Even an operation without hours takes one day, as otherwise its planned end would fall
    // before its start.
    const int duration = std::clamp(hoursToDays(op.estimatedHours), 1, 999);
    // The end date is inclusive, hence the minus one. Operations of 12 and 4 hours take 2 days and
    // 1 day: the first covers days 0 and 1, the second starts and ends on day 2. The stored hours
    // are for the whole order, so 3 hours a unit and 4 units give 12, although the dates come from
    // the 3.
    phases.push_back({{"operation_id", op.id},
                      {"sequence", op.sequence},
                      {"name", op.name},
                      {"description", orNull(op.description)},
                      {"work_center", orNull(op.workCenter)},
                      {"estimated_hours", op.estimatedHours * quantity},
                      {"planned_start", dayText(scheduleStart, cursor)},
                      {"planned_end", dayText(scheduleStart, cursor + duration - 1)},
                      {"is_quality_gate", op.isQualityGate},
                      {"requires_quality_signoff", op.requiresQualitySignoff || op.isQualityGate}});
    cursor += duration;
  }

  base::Json inspections = base::Json::array();
  // One inspection is prepared for each checklist line, using the same selection as the explosion,
  // so an option that was not chosen is not inspected. Its quantity covers all the units: 2 per
  // unit for an order of 4 makes 8.
  for (const BomLine& line : co_await qbomChecklistLines(bomId, selected)) {
    std::vector<std::string> parts = {line.partNumber.value_or(""), line.description.value_or("")};
    if (line.optionCode && !line.optionCode->empty()) parts.push_back("Option " + *line.optionCode);
    inspections.push_back(QualityInspectionService::inspectionRow(
        "in_process", joinNonEmpty(parts, " · "),
        {.partId = line.partId,
         .bomLineId = line.id,
         .quantityInspected = line.quantity * quantity}));
  }

  base::Json order{{"bom_id", bomId},
                   {"quantity", quantity},
                   {"required_date", requiredDate.toIso8601String().substr(0, 10)},
                   {"start_date", startDate ? base::Json(startDate->toIso8601String().substr(0, 10))
                                            : base::Json(nullptr)},
                   {"notes", joinedNotes.empty() ? base::Json(nullptr) : base::Json(joinedNotes)},
                   {"selected_option_line_ids", selection}};
  // The kept fields override what was put in the row above. An empty kept date text stores no
  // required date at all, and an absent one leaves the date from the argument. The purchase and
  // phase dates were worked out from requiredDate in either case.
  if (kept.orderNumber) order["order_number"] = *kept.orderNumber;
  if (kept.requiredDateText)
    order["required_date"] =
        kept.requiredDateText->empty() ? base::Json(nullptr) : base::Json(*kept.requiredDateText);
  // The order and its three lists travel in one call, and PostgREST runs a call in one
  // transaction, so a failure does not leave an order without its materials or phases. The lists
  // are copied into the arguments, not moved, because their sizes are still read below.
  const base::Json released = co_await SupaLoom::client()->rpc(
      "release_build_order", {{"p_organization_id", *organizationId},
                              {"p_year", base::DateTime::now().year()},
                              {"p_order", std::move(order)},
                              {"p_materials", materials},
                              {"p_phases", phases},
                              {"p_inspections", inspections}});
  BuildOrder built = BuildOrder::fromMap(released.at("order"));
  // Listeners are told only after the call has returned, so a refresh they start finds the new
  // order. The inspections notice is raised only if some were sent.
  TableChanges::raise("build_orders");
  if (!inspections.empty()) TableChanges::raise("quality_inspections");
  base::debugConsole("BuildOrderService: released " + built.orderNumber + " — " +
                     std::to_string(materials.size()) + " materials, " +
                     std::to_string(phases.size()) + " phases, " +
                     std::to_string(released.value("inspections", 0)) + " qBOM inspections");
  co_return built;
}

namespace {

// The row's status and organization, read inside the current organization; none when missing.
base::Future<std::optional<base::Json>> buildOrderState(const std::string& organizationId,
                                                        std::int64_t buildOrderId,
                                                        const char* columns) {
  auto query = SupaLoom::client()->from("build_orders");
  query.select(columns).eq("id", buildOrderId).eq("organization_id", organizationId).limit(1);
  co_return co_await query.maybeSingle();
}

// A lost log row never undoes the status change it records.
base::Future<void> logStatusChange(std::optional<std::string> organizationId,
                                   std::int64_t buildOrderId, std::optional<std::string> from,
                                   std::string to, std::optional<std::string> reason) {
  if (!organizationId || from == to) co_return;
  try {
    auto query = SupaLoom::client()->from("build_order_status_events");
    query.insert({{"organization_id", *organizationId},
                  {"build_order_id", buildOrderId},
                  {"from_status", orNull(from)},
                  {"to_status", to},
                  {"reason", orNull(reason)},
                  {"changed_by", orNull(currentUserId())}});
    co_await query.execute();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("BuildOrderService: status log not written: ") + e.what());
  }
}

}  // namespace

// Sets any status given, without checking whether the step from the old one makes sense; callers
// have to decide that. Signed out, it does nothing.
base::Future<void> BuildOrderService::updateBuildOrderStatus(std::int64_t buildOrderId,
                                                             std::string status) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return;
  // The old status has to be read before the update, as afterwards it could not be told whether
  // this is a first completion, nor what to log as the previous status.
  const auto row = co_await buildOrderState(*organizationId, buildOrderId, "status, organization_id");
  std::optional<std::string> from, rowOrganization;
  if (row) {
    from = base::json::optional<std::string>(*row, "status");
    rowOrganization = base::json::optional<std::string>(*row, "organization_id");
  }
  base::Json fields{{"status", status}, {"updated_at", nowStamp()}};
  // Only the change into "complete" is its completion; a repeat keeps the first stamp.
  if (status == "complete" && from != "complete") fields["completed_at"] = nowStamp();
  auto query = SupaLoom::client()->from("build_orders");
  query.update(std::move(fields)).eq("id", buildOrderId).eq("organization_id", *organizationId);
  co_await query.execute();
  TableChanges::raise("build_orders");
  co_await logStatusChange(rowOrganization, buildOrderId, from, status, std::nullopt);
}

// Puts a complete or cancelled order back to in_progress and records the reason. A refusal is
// returned as text, and in that case nothing has been written.
base::Future<std::optional<std::string>> BuildOrderService::reopenBuildOrder(
    std::int64_t buildOrderId, std::string reason) {
  const std::string trimmed = trimmedText(reason);
  if (trimmed.empty()) co_return "Say why it is being reopened — it goes on the record.";
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return kNotSignedIn;
  const auto row = co_await buildOrderState(*organizationId, buildOrderId,
                                            "status, organization_id, reopen_count");
  if (!row) co_return "Work order not found.";
  const auto from = base::json::optional<std::string>(*row, "status");
  if (from != "complete" && from != "cancelled")
    co_return "That work order is already open (it is " + from.value_or("") + ").";
  // Only the columns named here change, so completed_at and the finished goods fields keep their
  // values. If the order is finished again, completed_at is stamped anew, but postFinishedGoods
  // sees the earlier posting and does not receive the goods twice. A missing reopen_count counts
  // as 0, so the first reopening stores 1.
  auto query = SupaLoom::client()->from("build_orders");
  query
      .update({{"status", "in_progress"},
               {"reopened_at", nowStamp()},
               {"reopened_reason", trimmed},
               {"reopen_count", base::json::optional<int>(*row, "reopen_count").value_or(0) + 1},
               {"updated_at", nowStamp()}})
      .eq("id", buildOrderId)
      .eq("organization_id", *organizationId);
  co_await query.execute();
  TableChanges::raise("build_orders");
  co_await logStatusChange(base::json::optional<std::string>(*row, "organization_id"), buildOrderId,
                           from, "in_progress", trimmed);
  co_return std::nullopt;
}

// Ordered by sequence. Signed out, the list is empty, which checkCompletion treats as not
// finished.
base::Future<std::vector<BuildPhase>> BuildOrderService::getPhases(std::int64_t buildOrderId) {
  std::vector<BuildPhase> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_order_phases");
  query.select("*")
      .eq("build_order_id", buildOrderId)
      .eq("organization_id", *organizationId)
      .order("sequence", /*ascending=*/true);
  for (const auto& row : co_await query.execute()) out.push_back(BuildPhase::fromMap(row));
  co_return out;
}

namespace {

// One row of the current organization by id, or none.
base::Future<std::optional<base::Json>> ownRow(const char* table, std::int64_t id) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  auto query = SupaLoom::client()->from(table);
  query.select("*").eq("id", id).eq("organization_id", *organizationId).limit(1);
  co_return co_await query.maybeSingle();
}

// The write counterpart of ownRow, with the same organization filter. It does nothing when signed
// out, and it does not report whether a row matched, so callers that need to know read the row
// first.
base::Future<void> updateOwnRow(const char* table, std::int64_t id, base::Json fields) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return;
  auto query = SupaLoom::client()->from(table);
  query.update(std::move(fields)).eq("id", id).eq("organization_id", *organizationId);
  co_await query.execute();
  TableChanges::raise("build_orders");  // its materials and phases are read with the order
}

std::string inQuotes(const std::string& name) { return "\"" + name + "\""; }

// The first warehouse among the locations as listed, else the first; none when there are none.
base::Future<std::optional<std::int64_t>> stockLocation() {
  auto& inventory = InventoryService::instance();
  // The default locations are ensured before the list is read, so any that this creates can be
  // chosen.
  co_await inventory.ensureDefaultLocations();
  const auto locations = co_await inventory.listLocations();
  if (locations.empty()) co_return std::nullopt;
  for (const auto& location : locations)
    if (location.locationType() == "warehouse") co_return location.id();
  co_return locations.front().id();
}

}  // namespace

// Starts a phase if the one before it allows it, and moves the whole order to in_progress. The
// checks come first, so a refusal leaves phase and order as they were.
base::Future<std::optional<std::string>> BuildOrderService::startPhase(std::int64_t phaseId) {
  // Lives in the coroutine's frame until the method returns, so it spans the change notices raised
  // by all the nested updates, including those of methods that hold a batch of their own.
  const TableChanges::Batch oneChange;
  const auto row = co_await ownRow("build_order_phases", phaseId);
  if (!row) co_return "Phase not found.";
  const BuildPhase phase = BuildPhase::fromMap(*row);
  std::optional<BuildPhase> earlier;
  // Looks for the phase with the highest sequence below this one. With sequences 10, 20 and 30,
  // starting 30 examines only 20. Phases sharing the same sequence do not hold each other up.
  for (const BuildPhase& other : co_await getPhases(phase.buildOrderId))
    if (other.sequence < phase.sequence && (!earlier || other.sequence > earlier->sequence))
      earlier = other;
  if (earlier) {
    if (!earlier->isDone())
      co_return "Complete " + inQuotes(earlier->name) + " before starting this step.";
    if (earlier->blocksWithoutSignoff())
      co_return "Quality must sign off " + inQuotes(earlier->name) + " before the next process.";
  }
  co_await updateOwnRow("build_order_phases", phaseId,
                        {{"status", "in_progress"}, {"actual_start", today()},
                         {"updated_at", nowStamp()}});
  co_await updateBuildOrderStatus(phase.buildOrderId, "in_progress");
  // Has to come after the phase is saved: an in-progress phase without actual hours counts with
  // its estimate, so starting it raises the labor cost.
  co_await refreshWipCosts(phase.buildOrderId);
  co_return std::nullopt;
}

// Completes a phase and, if it was the last one open, the order too. A gate that needs sign-off is
// refused here and has to go through signOffQualityPhase.
base::Future<std::optional<std::string>> BuildOrderService::completePhase(
    std::int64_t phaseId, std::optional<double> actualHours) {
  const TableChanges::Batch oneChange;
  const auto row = co_await ownRow("build_order_phases", phaseId);
  if (!row) co_return "Phase not found.";
  const BuildPhase phase = BuildPhase::fromMap(*row);
  if (phase.blocksWithoutSignoff())
    co_return "Quality sign-off is required before completing this gate.";
  base::Json fields{{"status", "complete"}, {"actual_end", today()}, {"updated_at", nowStamp()}};
  // Hours not given are left out of the update, so an earlier entry is kept.
  if (actualHours) fields["actual_hours"] = *actualHours;
  co_await updateOwnRow("build_order_phases", phaseId, std::move(fields));
  co_await refreshWipCosts(phase.buildOrderId);
  // A text returned from here comes from posting the finished goods. By then the phase is already
  // saved as complete, so it does not mean that the completion was refused.
  co_return co_await checkCompletion(phase.buildOrderId);
}

base::Future<std::optional<std::string>> BuildOrderService::signOffQualityPhase(
    std::int64_t phaseId, std::optional<std::string> notes) {
  const TableChanges::Batch oneChange;
  const auto row = co_await ownRow("build_order_phases", phaseId);
  if (!row) co_return "Phase not found.";
  const BuildPhase phase = BuildPhase::fromMap(*row);
  if (!phase.isQualityGate && !phase.requiresQualitySignoff)
    co_return "This step is not a quality gate.";
  // Quality may hold the order because of its inspections. That reason is passed on unchanged, and
  // the phase is not touched.
  if (auto blocked =
          co_await QualityInspectionService::instance().buildBlockReason(phase.buildOrderId))
    co_return blocked;
  base::Json fields{{"quality_signed_off_at", nowStamp()},
                    {"quality_signed_off_by", orNull(currentUserId())},
                    {"actual_end", today()},
                    {"updated_at", nowStamp()}};
  if (notes) fields["quality_signoff_notes"] = *notes;
  // Signing off also completes the phase, so a gate needs no separate call to completePhase. One
  // that is already complete keeps its status and only receives the sign-off.
  if (!phase.isComplete()) fields["status"] = "complete";
  co_await updateOwnRow("build_order_phases", phaseId, std::move(fields));
  co_return co_await checkCompletion(phase.buildOrderId);
}

// Sets the status directly, without the order-of-work and sign-off checks and without recomputing
// costs or testing for completion, as startPhase and completePhase do.
base::Future<void> BuildOrderService::updatePhaseStatus(std::int64_t phaseId, std::string status) {
  co_await updateOwnRow("build_order_phases", phaseId,
                        {{"status", std::move(status)}, {"updated_at", nowStamp()}});
}

// Picks a material line for its full required quantity; there is no partial pick. Stock is issued
// first, and the line is marked only if that succeeds, so a refusal by the inventory leaves the
// line unpicked.
base::Future<std::optional<std::string>> BuildOrderService::recordPicked(
    std::int64_t materialLineId, std::optional<std::string> lotNumber,
    std::optional<std::string> serialNumber) {
  const TableChanges::Batch oneChange;
  const auto row = co_await ownRow("build_order_materials", materialLineId);
  if (!row) co_return "Material line not found.";
  const BuildMaterial material = BuildMaterial::fromMap(*row);
  const double quantity = material.requiredQty;
  // Written as a negated comparison so that NaN is refused as well as zero and negative
  // quantities.
  if (!(quantity > 0)) co_return "Pick quantity must be positive.";
  std::optional<double> unitCost;
  std::optional<std::int64_t> lotId;
  // A line without a catalog part has no stock to issue. It is still marked as picked, with no
  // unit cost, and so adds nothing to the material cost.
  if (material.partId) {
    const auto location = co_await stockLocation();
    if (!location) co_return "No storage location available to issue stock.";
    const InventoryIssueResult issued = co_await InventoryService::instance().issueInventory(
        *location, "Build order #" + std::to_string(material.buildOrderId) + " pick",
        *material.partId, serialNumber, quantity, materialLineId, lotNumber);
    if (issued.error) co_return issued.error;
    unitCost = issued.unitCost;
    lotId = issued.lotId;
  }
  co_await updateOwnRow("build_order_materials", materialLineId,
                        {{"picked_qty", quantity},
                         {"status", "picked"},
                         {"unit_cost_at_pick", orNull(unitCost)},
                         {"picked_at", nowStamp()},
                         {"lot_id", orNull(lotId)},
                         {"lot_number", orNull(lotNumber)},
                         {"serial_number", orNull(serialNumber)},
                         {"updated_at", nowStamp()}});
  co_await refreshWipCosts(material.buildOrderId);
  co_return std::nullopt;
}

// Works out the order's cost from its stored materials and phases each time and does not add to
// the previous total, so calling it again does no harm. For example, 3 pieces picked at 2.50 make
// 7.50, and 6 hours at a rate of 50 make 300, so wip_total is 307.50.
base::Future<void> BuildOrderService::refreshWipCosts(std::int64_t buildOrderId) {
  const TableChanges::Batch oneChange;
  double material = 0;
  // Only picked lines count, at the unit cost noted when they were picked, so later price changes
  // do not alter the order's cost. A picked line without a cost counts as 0.
  for (const BuildMaterial& m : co_await getMaterials(buildOrderId))
    if (m.pickedQty > 0) material += m.unitCostAtPick.value_or(0) * m.pickedQty;
  double hours = 0;
  for (const BuildPhase& p : co_await getPhases(buildOrderId)) {
    // Actual hours take precedence whatever the phase's status. Without them, a started or
    // complete phase counts with its estimate, and one not yet begun counts for nothing.
    if (p.actualHours)
      hours += *p.actualHours;
    else if (p.isComplete() || p.isInProgress())
      hours += p.estimatedHours.value_or(0);
  }
  const double rate = (co_await OrganizationSettingsService::getDefaultHourlyRate()).toDouble();
  const double labor = hours * rate;
  co_await updateOwnRow("build_orders", buildOrderId,
                        {{"material_cost", material},
                         {"labor_cost", labor},
                         {"wip_total", material + labor},
                         {"cost_snapshot_at", nowStamp()},
                         {"updated_at", nowStamp()}});
}

// Completes the order once all its phases are done; before that it returns no value and changes
// nothing. Costs are refreshed and the status set before the goods are posted, so an order can be
// complete while the returned text says why the posting was refused.
base::Future<std::optional<std::string>> BuildOrderService::checkCompletion(
    std::int64_t buildOrderId) {
  const TableChanges::Batch oneChange;
  const std::vector<BuildPhase> phases = co_await getPhases(buildOrderId);
  // An order without phases is not completed here. Without this test the loop below would find
  // nothing open and complete it at once.
  if (phases.empty()) co_return std::nullopt;
  for (const BuildPhase& p : phases)
    if (!p.isDone()) co_return std::nullopt;
  co_await refreshWipCosts(buildOrderId);
  co_await updateBuildOrderStatus(buildOrderId, "complete");
  co_return co_await postFinishedGoods(buildOrderId);
}

// Receives the built quantity into stock at the order's cost per unit. An order already posted, or
// one with no finished part to receive, returns no value, just as a successful posting does.
base::Future<std::optional<std::string>> BuildOrderService::postFinishedGoods(
    std::int64_t buildOrderId) {
  const TableChanges::Batch oneChange;
  BuildOrder build = co_await getBuildOrder(buildOrderId);
  if (build.fgPostedAt) co_return std::nullopt;
  std::optional<std::int64_t> finishedPart = build.finishedPartId;
  // Falls back to the BOM's finished part when the order names none. Inactive BOMs are included
  // because the BOM may have been retired while its order was still being built.
  if (!finishedPart) {
    for (const AssemblyBom& bom : co_await listBoms(/*activeOnly=*/false))
      if (bom.id == build.bomId) {
        finishedPart = bom.finishedPartId;
        break;
      }
  }
  if (!finishedPart) co_return std::nullopt;
  // The unit cost comes from wip_total, so the costs are brought up to date and the order is read
  // again. The copy loaded at the top still holds the old total.
  co_await refreshWipCosts(buildOrderId);
  build = co_await getBuildOrder(buildOrderId);
  // Also protects the division below from a zero quantity. A total of 300 for 4 units gives a unit
  // cost of 75.
  if (!(build.quantity > 0)) co_return "Build quantity must be positive to post FG.";
  const auto location = co_await stockLocation();
  if (!location) co_return "No storage location available to receive finished goods.";
  co_await updateOwnRow("build_orders", buildOrderId, {{"finished_part_id", *finishedPart}});
  const double unitCost = build.wipTotal / build.quantity;
  // On a refusal the method leaves before fg_posted_at is written, so the posting can be tried
  // again later.
  if (auto refused = co_await InventoryService::instance().receiveInventory(
          *location, *finishedPart, build.quantity,
          {.buildOrderId = buildOrderId,
           .notes = "FG from " + build.orderNumber,
           .sourceType = "build_fg",
           .unitCost = unitCost}))
    co_return refused;
  // The receipt only reports a refusal, not which move it made, so the move is looked up: the
  // newest receive move for this order, by descending id. If none is found, the order is still
  // marked as posted and both references stay null.
  auto moveQuery = SupaLoom::client()->from("inventory_moves");
  moveQuery.select("id, cost_layer_id")
      .eq("organization_id", *AuthService::instance().currentOrganizationId())
      .eq("build_order_id", buildOrderId)
      .eq("move_type", "receive")
      .order("id", /*ascending=*/false)
      .limit(1);
  const auto move = co_await moveQuery.maybeSingle();
  co_await updateOwnRow(
      "build_orders", buildOrderId,
      {{"fg_posted_at", nowStamp()},
       {"fg_unit_cost", unitCost},
       {"fg_qty", build.quantity},
       {"fg_inventory_move_id",
        move ? orNull(base::json::optional<std::int64_t>(*move, "id")) : base::Json(nullptr)},
       {"fg_cost_layer_id", move ? orNull(base::json::optional<std::int64_t>(*move, "cost_layer_id"))
                                 : base::Json(nullptr)},
       {"updated_at", nowStamp()}});
  co_return std::nullopt;
}

// An order without phases passes, as there is no gate left to sign.
base::Future<bool> BuildOrderService::allQualityGatesSignedOff(std::int64_t buildOrderId) {
  for (const BuildPhase& p : co_await getPhases(buildOrderId))
    if (p.blocksWithoutSignoff()) co_return false;
  co_return true;
}

// The sign-offs are tested first, and only when they are complete are the inspections asked for a
// reason to hold the order. No value means that shipping may go ahead.
base::Future<std::optional<std::string>> BuildOrderService::assertReadyToShip(
    std::int64_t buildOrderId) {
  if (!co_await allQualityGatesSignedOff(buildOrderId))
    co_return "Quality has not signed off all inspection stops — shipping is blocked.";
  co_return co_await QualityInspectionService::instance().buildBlockReason(buildOrderId);
}

// Lists the phases still to be worked on, each with its order, for the shop floor. The inner join
// lets the filter on the order's organization drop phases of other organizations, instead of
// returning them with an empty order.
base::Future<std::vector<WorkstationQueueItem>> BuildOrderService::listOpenWorkstationQueue() {
  std::vector<WorkstationQueueItem> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_order_phases");
  query
      .select("*, build_orders!inner(id, bom_id, order_number, quantity, status, required_date, "
              "notes, organization_id, assembly_boms(name, assembly_number))")
      .eq("build_orders.organization_id", *organizationId)
      .neq("status", "complete")
      .neq("status", "skipped");
  // Every open step, past the server's row cap.
  const base::Json rows = co_await query.listByKeys({"id"});
  // The row is copied because the joined order is removed from it before the phase is read.
  for (base::Json row : rows) {
    const auto it = row.find("build_orders");
    if (it == row.end() || !it->is_object()) continue;
    // This has to be a copy too, since erasing the entry on the next line would leave a reference
    // to it dangling.
    const base::Json build = *it;
    row.erase("build_orders");
    const std::string status = base::json::optional<std::string>(build, "status").value_or("");
    // Work on draft, cancelled or complete orders is not offered, even if some of their phases are
    // still open.
    if (status == "cancelled" || status == "complete" || status == "draft") continue;
    out.push_back({BuildPhase::fromMap(row), BuildOrder::fromMap(build)});
  }
  // Groups the steps by work center regardless of case, those without one first, and sorts each
  // group by sequence. Steps equal in both keep the order in which they were read.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const std::string ca = toLowerText(a.phase.workCenter.value_or(""));
    const std::string cb = toLowerText(b.phase.workCenter.value_or(""));
    if (ca != cb) return ca < cb;
    return a.phase.sequence < b.phase.sequence;
  });
  co_return out;
}

}  // namespace app
