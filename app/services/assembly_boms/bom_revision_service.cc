/*
 * Stores a BOM's lines and operations as a snapshot under the revision it leaves, moves the BOM to
 * the next label, sets and lifts its release, and compares two sets of lines. A bump reads the BOM
 * through BuildOrderService, writes the snapshot and then the new label, in that order. Snapshots
 * hold their lines as JSON, and live lines are turned into the same JSON, so either can be handed
 * to the comparison. Writes need a current organization, and the release also needs edit access to
 * inventory work.
 */
#include "app/services/assembly_boms/bom_revision_service.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

using base::Json;

Json snapshotValue(const auto& value) {
  return value ? Json(*value) : Json();
}

// An absent or null column gives an empty list, but one entry that is no object fails the whole
// snapshot and is not skipped.
std::vector<Json> objectsAt(const Json& row, const char* key) {
  std::vector<Json> out;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return out;
  if (!it->is_array()) throw base::JsonTypeError(std::string("field \"") + key + "\" is no list");
  for (const Json& entry : *it) {
    if (!entry.is_object())
      throw base::JsonTypeError(std::string("an entry of \"") + key + "\" is no object");
    out.push_back(entry);
  }
  return out;
}

std::int64_t requiredId(const Json& row, const char* key) {
  auto value = base::json::optional<std::int64_t>(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// Absent and null alike.
const Json& valueAt(const Json& line, const char* key) {
  static const Json null;
  auto it = line.find(key);
  return it == line.end() ? null : *it;
}

// A value as a detail shows it: texts bare, null as "null".
std::string storedText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

double quantityOf(const Json& line) {
  return base::json::as<double>(valueAt(line, "quantity")).value_or(0);
}

// The shortest text that reads back as the same number, with a decimal digit: 2.0, 1.5.
std::string quantityText(double quantity) {
  char buf[400];
  // Plain digits from a millionth up to 1e21, exponent form beyond.
  const double magnitude = std::fabs(quantity);
  // Zero lies below the lower bound, so it is let in by name.
  const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, quantity, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, quantity);
  std::string text(buf, end);
  // 2 comes out as "2" and becomes "2.0"; 1.5 and 1e+21 stay as they are. The "n" catches nan and
  // inf.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// A whole number of 64 bits: optional sign, then decimal digits or hexadecimal ones after 0x.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be used up: "12a" is no number. A second sign fails too, as an unsigned
  // parse takes none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Decimal must fit the signed range, whose negative side reaches one further. Hexadecimal may
  // fill all 64 bits and wraps: 0xFFFFFFFFFFFFFFFF becomes -1. Negating while still unsigned
  // avoids a signed overflow for the lowest value.
  if (base == 10 && magnitude > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0))
    return std::nullopt;
  const std::uint64_t value = negative ? 0 - magnitude : magnitude;
  return static_cast<std::int64_t>(value);
}

std::string utcNowText() {
  return base::DateTime::nowUtc().toIso8601String();
}

std::string requireOrganization() {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Not signed in.");
  return *organizationId;
}

Json currentUserIdOrNull() {
  const auto& user = AuthService::instance().currentUser();
  return user && !user->id.empty() ? Json(user->id) : Json();
}

// Looks through the organization's list, inactive BOMs included, instead of fetching by id, so
// that an id of another organization gives an empty result.
base::Future<std::optional<AssemblyBom>> organizationBom(std::int64_t bomId) {
  for (auto& bom : co_await BuildOrderService::instance().listBoms(/*activeOnly=*/false))
    if (bom.id == bomId) co_return std::move(bom);
  co_return std::nullopt;
}

// The freeze columns of the organization's BOM with that id; no row matches another's.
base::Future<void> writeFreeze(std::int64_t bomId, Json fields) {
  // Checked before the role, so a caller without an organization hears "Not signed in." and not
  // the refusal. Both checks run before anything is sent.
  const std::string organizationId = requireOrganization();
  if (!RoleAccessService::instance().canEdit(AppArea::inventoryOps))
    throw std::logic_error(BomRevisionService::kReleaseRefused);
  fields["updated_at"] = utcNowText();
  auto query = SupaLoom::client()->from("assembly_boms");
  query.update(std::move(fields)).eq("id", bomId).eq("organization_id", organizationId);
  co_await query.execute();
}

}  // namespace

// The two ids are required; a missing revision reads as A. A row without a readable time takes the
// moment of loading, so its time differs from one load to the next.
BomRevisionSnapshot BomRevisionSnapshot::fromMap(const Json& row) {
  BomRevisionSnapshot s;
  s.id = requiredId(row, "id");
  s.bomId = requiredId(row, "bom_id");
  s.revision = base::json::optional<std::string>(row, "revision").value_or("A");
  std::optional<base::DateTime> at;
  if (auto text = base::json::optional<std::string>(row, "snapshot_at"))
    at = base::DateTime::tryParse(*text);
  s.snapshotAt = at ? *at : base::DateTime::now();
  s.notes = base::json::optional<std::string>(row, "notes");
  s.linesJson = objectsAt(row, "lines_json");
  s.operationsJson = objectsAt(row, "operations_json");
  return s;
}

BomRevisionService& BomRevisionService::instance() {
  static BomRevisionService service;
  return service;
}

base::Future<void> BomRevisionService::release(std::int64_t bomId) {
  co_await writeFreeze(
      bomId,
      {{"is_frozen", true}, {"released_at", utcNowText()}, {"released_by", currentUserIdOrNull()}});
}

// Leaves released_at and released_by in place, so the last release stays on record.
base::Future<void> BomRevisionService::withdrawRelease(std::int64_t bomId) {
  co_await writeFreeze(bomId, {{"is_frozen", false}, {"unfrozen_by_eco_id", nullptr}});
}

// The snapshot and the new label are two separate requests. With the snapshot first, a failure
// between them leaves the BOM at its old revision, and a repeated bump replaces that snapshot; the
// other way round, the contents of the old revision would go unrecorded.
base::Future<AssemblyBom> BomRevisionService::bumpRevision(std::int64_t bomId,
                                                           std::optional<std::string> notes) {
  const std::string organizationId = requireOrganization();
  const std::optional<AssemblyBom> bom = co_await organizationBom(bomId);
  if (!bom) throw std::logic_error("BOM not found");
  auto& boms = BuildOrderService::instance();
  const std::vector<BomLine> lines = co_await boms.getLinesForBom(bomId);
  const std::vector<BomOperation> operations = co_await boms.getOperationsForBom(bomId);
  const std::string next = _nextRevision(bom->revision);

  // Started as arrays so that a BOM without lines or operations is stored as [] and not as null.
  Json linesJson = Json::array(), operationsJson = Json::array();
  for (const BomLine& line : lines) linesJson.push_back(_lineToJson(line));
  for (const BomOperation& op : operations) operationsJson.push_back(_opToJson(op));
  auto snapshot = SupaLoom::client()->from("assembly_bom_revision_snapshots");
  // The conflict target allows one snapshot for each BOM and revision; a bump from a revision
  // already filed overwrites its time, notes and contents.
  snapshot.upsert({{"bom_id", bomId},
                   {"organization_id", organizationId},
                   {"revision", bom->revision},
                   {"snapshot_at", utcNowText()},
                   {"created_by", currentUserIdOrNull()},
                   {"notes", snapshotValue(notes)},
                   {"lines_json", std::move(linesJson)},
                   {"operations_json", std::move(operationsJson)}},
                  "bom_id,revision");
  co_await snapshot.execute();

  co_await boms.updateBom(bomId, {{"revision", next}});
  // Read again to return what was stored. If the BOM is no longer in the list, the header below
  // combines the values read before the bump with the new label.
  if (auto after = co_await organizationBom(bomId)) co_return std::move(*after);
  AssemblyBom header;
  header.id = bom->id;
  header.name = bom->name;
  header.assemblyNumber = bom->assemblyNumber;
  header.revision = next;
  header.description = bom->description;
  header.category = bom->category;
  header.estimatedHours = bom->estimatedHours;
  header.notes = bom->notes;
  header.isActive = bom->isActive;
  header.finishedPartId = bom->finishedPartId;
  co_return header;
}

base::Future<std::vector<BomRevisionSnapshot>> BomRevisionService::listSnapshots(
    std::int64_t bomId) {
  // The id settles the order of snapshots with the same time, which keeps it steady while listAll
  // gathers more rows than one answer holds. A replaced snapshot sorts by its new time.
  auto query = SupaLoom::client()->from("assembly_bom_revision_snapshots");
  query.select("*")
      .eq("bom_id", bomId)
      .order("snapshot_at", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  std::vector<BomRevisionSnapshot> out;
  for (const auto& row : co_await query.listAll())
    out.push_back(BomRevisionSnapshot::fromMap(row.toJson()));
  co_return out;
}

std::vector<Json> BomRevisionService::liveLinesToJson(const std::vector<BomLine>& lines) {
  std::vector<Json> out;
  out.reserve(lines.size());
  for (const BomLine& line : lines) out.push_back(_lineToJson(line));
  return out;
}

// A gives B, y gives z, 9 gives 10, 007 gives 8 and 0x0F gives 16. What is neither a single letter
// up to Y nor a number gets a suffix: Z gives Z_2, then Z_2_2, and blank text gives _2.
std::string BomRevisionService::_nextRevision(std::string_view revision) {
  const std::string text = trimText(revision);
  if (text.size() == 1 &&
      ((text[0] >= 'A' && text[0] <= 'Y') || (text[0] >= 'a' && text[0] <= 'y')))
    return std::string(1, static_cast<char>(text[0] + 1));
  // Added as unsigned, so the largest value wraps round instead of overflowing a signed integer.
  if (auto number = wholeNumber(text))
    return std::to_string(static_cast<std::int64_t>(static_cast<std::uint64_t>(*number) + 1));
  return text + "_2";
}

// The prefixes keep the kinds apart: part id 5 is "p:5", part number 5 is "n:5". A blank part
// number falls through to the description. A line that gains a part id between two states changes
// its key, and shows up as removed and added.
std::string BomRevisionService::_lineKey(const Json& line) {
  const Json& partId = valueAt(line, "part_id");
  if (!partId.is_null()) return "p:" + storedText(partId);
  if (auto number = base::json::as<std::string>(valueAt(line, "part_number"))) {
    if (std::string trimmed = trimText(*number); !trimmed.empty())
      return "n:" + toLowerText(trimmed);
  }
  const auto description = base::json::as<std::string>(valueAt(line, "description"));
  return "d:" + (description ? toLowerText(trimText(*description)) : std::string());
}

// These names are the stored format, which diffLines and _lineKey read back; after a rename,
// snapshots already stored would read as lacking that field.
Json BomRevisionService::_lineToJson(const BomLine& line) {
  return {{"sequence", line.sequence},
          {"part_id", snapshotValue(line.partId)},
          {"part_number", snapshotValue(line.partNumber)},
          {"description", snapshotValue(line.description)},
          {"quantity", line.quantity},
          {"unit", line.unit},
          {"lead_time_days", line.leadTimeDays},
          {"notes", snapshotValue(line.notes)},
          {"is_critical", line.isCritical},
          {"component_bom_id", snapshotValue(line.componentBomId)},
          {"is_phantom", line.isPhantom}};
}

Json BomRevisionService::_opToJson(const BomOperation& op) {
  return {{"sequence", op.sequence},
          {"name", op.name},
          {"description", snapshotValue(op.description)},
          {"estimated_hours", op.estimatedHours},
          {"work_center", snapshotValue(op.workCenter)},
          {"notes", snapshotValue(op.notes)}};
}

// Lines are matched by key, and the result is sorted by it since the keys pass through a set: "d:"
// before "n:" before "p:". Just quantity, unit, phantom flag and nested BOM are compared, so a
// line with new notes or another lead time is still unchanged. The maps hold pointers into the two
// arguments.
std::vector<BomLineDiff> BomRevisionService::diffLines(const std::vector<Json>& before,
                                                       const std::vector<Json>& after) {
  // The last line of a key on one side stands for it.
  std::map<std::string, const Json*> earlier, later;
  for (const Json& line : before) earlier[_lineKey(line)] = &line;
  for (const Json& line : after) later[_lineKey(line)] = &line;
  std::set<std::string> keys;
  for (const auto& [key, line] : earlier) keys.insert(key);
  for (const auto& [key, line] : later) keys.insert(key);

  std::vector<BomLineDiff> out;
  for (const std::string& key : keys) {
    const auto was = earlier.find(key);
    const auto now = later.find(key);
    if (was == earlier.end()) {
      out.push_back({BomLineDiffKind::added, key, std::nullopt, *now->second,
                     "Added qty " + quantityText(quantityOf(*now->second))});
      continue;
    }
    if (now == later.end()) {
      out.push_back({BomLineDiffKind::removed, key, *was->second, std::nullopt,
                     "Removed qty " + quantityText(quantityOf(*was->second))});
      continue;
    }
    const Json& a = *was->second;
    const Json& b = *now->second;
    std::vector<std::string> changes;
    if (quantityOf(a) != quantityOf(b))
      changes.push_back("qty " + quantityText(quantityOf(a)) + " → " + quantityText(quantityOf(b)));
    // A null unit equals "ea" in the comparison, but the detail shows what is stored: null against
    // kg reads "unit null → kg".
    const auto unitOf = [](const Json& line) {
      const Json& unit = valueAt(line, "unit");
      return unit.is_null() ? Json("ea") : unit;
    };
    if (unitOf(a) != unitOf(b))
      changes.push_back("unit " + storedText(valueAt(a, "unit")) + " → " +
                        storedText(valueAt(b, "unit")));
    // Anything but true counts as no, so null against false is no change.
    const auto phantom = [](const Json& line) { return valueAt(line, "is_phantom") == Json(true); };
    if (phantom(a) != phantom(b))
      changes.push_back("phantom " + storedText(valueAt(a, "is_phantom")) + " → " +
                        storedText(valueAt(b, "is_phantom")));
    if (valueAt(a, "component_bom_id") != valueAt(b, "component_bom_id"))
      changes.push_back("nested BOM " + storedText(valueAt(a, "component_bom_id")) + " → " +
                        storedText(valueAt(b, "component_bom_id")));
    if (changes.empty()) {
      out.push_back({BomLineDiffKind::unchanged, key, a, b, std::nullopt});
      continue;
    }
    std::string detail;
    for (const std::string& change : changes) detail += (detail.empty() ? "" : ", ") + change;
    out.push_back({BomLineDiffKind::changed, key, a, b, detail});
  }
  return out;
}

}  // namespace app
