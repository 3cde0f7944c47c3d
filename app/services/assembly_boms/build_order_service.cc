#include "app/services/assembly_boms/build_order_service.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

BuildOrderService& BuildOrderService::instance() {
  static BuildOrderService service;
  return service;
}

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
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.select("*").eq("organization_id", *organizationId);
  if (activeOnly) query.eq("is_active", true);
  query.order("name", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(AssemblyBom::fromMap(row));
  co_return out;
}

base::Future<std::vector<AssemblyBom>> BuildOrderService::listBomsWithHostVehicle() {
  std::vector<AssemblyBom> out;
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

base::Future<AssemblyBom> BuildOrderService::createBom(std::optional<std::string> assemblyNumber,
                                                       std::string name, NewBomLinks links) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Not signed in.");
  const auto& user = AuthService::instance().currentUser();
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
  const std::pair<const char*, const std::optional<std::int64_t>&> ids[] = {
      {"finished_part_id", links.finishedPartId},
      {"ebom_record_id", links.ebomRecordId},
      {"mbom_record_id", links.mbomRecordId},
      {"qbom_record_id", links.qbomRecordId},
      {"source_bom_record_id", links.sourceBomRecordId}};
  for (const auto& [column, id] : ids)
    if (id) row[column] = *id;
  auto query = SupaLoom::client()->from("assembly_boms");
  query.insert(row).select("*");
  co_return AssemblyBom::fromMap(co_await query.single());
}

namespace {

base::Json orNull(const auto& value) { return value ? base::Json(*value) : base::Json(nullptr); }

// Every time a BOM or part is stamped is UTC.
std::string nowStamp() { return base::DateTime::nowUtc().toIso8601String(); }

}  // namespace

base::Future<void> BuildOrderService::updateBom(std::int64_t bomId, base::Json fields) {
  fields["updated_at"] = nowStamp();
  auto query = SupaLoom::client()->from("assembly_boms");
  query.update(std::move(fields)).eq("id", bomId);
  co_await query.execute();
}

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
  if (line.drawingUrl) row["drawing_url"] = *line.drawingUrl;
  if (line.drawingRev) row["drawing_rev"] = *line.drawingRev;
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.insert(std::move(row)).select("*");
  co_return BomLine::fromMap(co_await query.single());
}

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

base::Future<std::vector<BomLine>> BuildOrderService::getLinesForBom(std::int64_t bomId) {
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.select("*").eq("bom_id", bomId).order("sequence", /*ascending=*/true);
  std::vector<BomLine> out;
  for (const auto& row : co_await query.execute()) out.push_back(BomLine::fromMap(row));
  co_return out;
}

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

base::Future<std::vector<BomOperation>> BuildOrderService::getOperationsForBom(
    std::int64_t bomId) {
  auto query = SupaLoom::client()->from("assembly_bom_operations");
  query.select("*").eq("bom_id", bomId).order("sequence", /*ascending=*/true);
  std::vector<BomOperation> out;
  for (const auto& row : co_await query.execute()) out.push_back(BomOperation::fromMap(row));
  co_return out;
}

namespace {

constexpr int kDeepestLevel = 12;

struct Explosion {
  std::vector<ExplodedBomRequirement> requirements;  // in the order they were first met
  std::unordered_map<std::string, std::size_t> byKey;
};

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
  if (!path.insert(bomId).second) {
    base::debugConsole("BuildOrderService.explodeBom: cycle at BOM " + std::to_string(bomId));
    co_return;
  }
  for (const BomLine& line : co_await service.getLinesForBom(bomId)) {
    if (!line.includedByDefault(selected)) continue;
    const double extended = line.quantity * multiplier;
    if (line.componentBomId) {
      co_await walk(service, *line.componentBomId, extended, depth + 1, path, selected, out);
      continue;
    }
    if (line.isPhantom) continue;
    const std::string key = mergeKey(line);
    if (auto found = out.byKey.find(key); found != out.byKey.end()) {
      ExplodedBomRequirement& r = out.requirements[found->second];
      r.quantity += extended;
      r.leadTimeDays = std::max(r.leadTimeDays, line.leadTimeDays);
      r.isCritical = r.isCritical || line.isCritical;
      r.bomLevel = std::min(r.bomLevel, depth);
      continue;
    }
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

base::Future<std::vector<ExplodedBomRequirement>> BuildOrderService::explodeBom(
    std::int64_t bomId, double quantity, BomOptionSelection selectedOptionalLineIds) {
  Explosion explosion;
  co_await walk(*this, bomId, quantity, 0, {}, selectedOptionalLineIds, explosion);
  std::vector<ExplodedBomRequirement> out = std::move(explosion.requirements);
  // Byte order of the texts: upper case before lower case.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.bomLevel != b.bomLevel) return a.bomLevel < b.bomLevel;
    return a.partNumber.value_or("") < b.partNumber.value_or("");
  });
  co_return out;
}

base::Future<std::vector<WhereUsedHit>> BuildOrderService::whereUsed(
    std::optional<std::int64_t> partId, std::optional<std::string> partNumber) {
  std::vector<WhereUsedHit> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  std::optional<std::string> number;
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

  std::set<std::int64_t> seen;
  using base::json::optional;
  for (const auto& row : co_await query.execute()) {
    const auto bomIt = row.find("assembly_boms");
    if (bomIt == row.end() || !bomIt->is_object()) continue;
    const base::Json& bom = *bomIt;
    if (optional<std::string>(bom, "organization_id") != *organizationId) continue;
    if (!optional<bool>(bom, "is_active").value_or(true)) continue;
    const auto finishedPart = optional<std::int64_t>(bom, "finished_part_id");
    if (partId && finishedPart == *partId) continue;
    if (!partId && finishedPart && optional<std::int64_t>(row, "part_id") == *finishedPart) {
      const auto assembly = optional<std::string>(bom, "assembly_number");
      if (assembly && toLowerText(trimmedText(*assembly)) == toLowerText(*number)) continue;
    }
    const auto bomId = optional<std::int64_t>(bom, "id");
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

std::vector<BomLine> BuildOrderService::filterQbomChecklist(const std::vector<BomLine>& lines,
                                                            const BomOptionSelection& selected) {
  std::vector<BomLine> out;
  for (const BomLine& line : lines)
    if (line.includedByDefault(selected) &&
        (!line.isOptional || line.includeInQbom || line.isCritical))
      out.push_back(line);
  return out;
}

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
  for (const auto& value :
       {part.partNumber(), part.mfgPartNumber(), part.description(), part.partType()})
    if (value && toLowerText(*value).find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

base::Future<std::vector<PartsRow>> BuildOrderService::searchCatalogParts(std::string query,
                                                                          int limit) {
  std::vector<PartsRow> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId || limit <= 0) co_return out;
  const std::string needle = toLowerText(trimmedText(query));
  // The dialect reads "*" as a wildcard with no escape, so a needle holding one is matched
  // loosely there and exactly here, page by page until enough parts are found.
  const bool recheck = needle.find('*') != std::string::npos;
  const std::string pattern = "*" + likeLiteral(needle, '_') + "*";
  const std::int64_t page = recheck ? 200 : limit;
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
    if (!recheck || static_cast<int>(out.size()) >= limit ||
        static_cast<std::int64_t>(parts.size()) < page)
      break;
  }
  co_return out;
}

base::Future<void> BuildOrderService::markPartSourcingMake(std::int64_t partId) {
  auto query = SupaLoom::client()->from("parts");
  query.update({{"sourcing", "make"}, {"updated_at", nowStamp()}}).eq("id", partId);
  co_await query.execute();
}

namespace {

constexpr const char* kBuildOrderColumns = "*, assembly_boms(name, assembly_number, finished_part_id)";

}  // namespace

base::Future<std::vector<BuildOrder>> BuildOrderService::listBuildOrders() {
  std::vector<BuildOrder> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("build_orders");
  query.select(kBuildOrderColumns)
      .eq("organization_id", *organizationId)
      .order("created_at", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) out.push_back(BuildOrder::fromMap(row));
  co_return out;
}

base::Future<BuildOrder> BuildOrderService::getBuildOrder(std::int64_t buildOrderId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::runtime_error("Not signed in.");
  auto query = SupaLoom::client()->from("build_orders");
  query.select(kBuildOrderColumns).eq("id", buildOrderId).eq("organization_id", *organizationId);
  co_return BuildOrder::fromMap(co_await query.single());
}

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
  for (const auto& row : co_await query.execute()) out.push_back(BuildMaterial::fromMap(row));
  co_return out;
}

}  // namespace app
