/*
 * Reads and writes change orders and their lines through backend queries, and turns the returned
 * JSON rows into plain structs. Each service call builds a query, awaits it and, where it returns
 * records, passes the rows through the matching fromMap. The lists, the single read and the
 * creation of orders first ask AuthService for the current organization; the other calls work from
 * the order id alone. Days go to the backend as local calendar text, while update stamps go as UTC
 * times. Applying an order is left to a backend function, so no BOM is changed here.
 */
#include "app/services/engineering/eco_service.h"

#include <cstdio>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

namespace {

using base::Json;

// The views point at string literals, which live as long as the program, so id() and label() can
// return them without an owner.
struct TargetEntry {
  EcoTargetType type;
  std::string_view id;
  std::string_view label;
};

// The ids are what createEco writes to "target_type" and fromId reads back. If one is changed,
// rows stored under the old text read as `bom`. The first entry doubles as the fallback of
// entryOf, so `bom` has to stay first.
constexpr TargetEntry kTargets[] = {
    {EcoTargetType::bom, "bom", "Assembly / BOM"},
    {EcoTargetType::part, "part", "Part"},
    {EcoTargetType::machine, "machine", "Machine"},
};

const TargetEntry& entryOf(EcoTargetType type) {
  for (const auto& e : kTargets)
    if (e.type == type) return e;
  return kTargets[0];
}

// An absent key, a JSON null and a value that is no string all give none, so a row without a date
// is not an error.
std::optional<base::DateTime> dateAt(const Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return base::DateTime::tryParse(it->get<std::string>());
}

// Only an empty optional becomes null; an optional that holds an empty string is sent as "".
Json orNull(const auto& value) { return value ? Json(*value) : Json(); }

// A signed-in user with an empty id counts as no user, so the column gets null instead of an empty
// text.
Json currentUserIdOrNull() {
  const auto& user = AuthService::instance().currentUser();
  return user && !user->id.empty() ? Json(user->id) : Json();
}

std::string utcNow() { return base::DateTime::nowUtc().toIso8601String(); }

// Packs the local day into one integer that sorts like the date: 5 March 2024 becomes 20240305.
// The numbers are for comparing only, not for subtracting: 31 January and 1 February 2024 are
// 20240131 and 20240201, which lie 70 apart.
int dayNumber(const base::DateTime& date) {
  const base::DateTime local = date.toLocal();
  return local.year() * 10000 + local.month() * 100 + local.day();
}

}  // namespace

// This list is written out apart from kTargets, so a new target type has to be added in both
// places.
const std::vector<EcoTargetType>& EcoTargetTypes::all() {
  static const std::vector<EcoTargetType> types{EcoTargetType::bom, EcoTargetType::part,
                                                EcoTargetType::machine};
  return types;
}

std::string_view EcoTargetTypes::id(EcoTargetType type) { return entryOf(type).id; }
std::string_view EcoTargetTypes::label(EcoTargetType type) { return entryOf(type).label; }

EcoTargetType EcoTargetTypes::fromId(std::optional<std::string_view> id) {
  if (id)
    for (const auto& e : kTargets)
      if (e.id == *id) return e.type;
  return EcoTargetType::bom;
}

EngineeringChangeOrder EngineeringChangeOrder::fromMap(const Json& row) {
  EngineeringChangeOrder e;
  auto id = base::json::optional<std::int64_t>(row, "id");
  // The id is the one field without a fallback. Since the list calls convert row by row, a single
  // row without it makes the whole call fail.
  if (!id) throw base::JsonTypeError("field \"id\" is missing");
  e.id = *id;
  e.ecoNumber = base::json::optional<std::string>(row, "eco_number").value_or("");
  e.title = base::json::optional<std::string>(row, "title").value_or("");
  e.description = base::json::optional<std::string>(row, "description");
  e.status = base::json::optional<std::string>(row, "status").value_or("draft");
  e.cutInDate = dateAt(row, "cut_in_date");
  e.effectivityStart = dateAt(row, "effectivity_start");
  e.effectivityEnd = dateAt(row, "effectivity_end");
  // The BOM arrives as a nested object through the join in kColumns. Without a linked BOM there is
  // no object to read, and bomName stays none.
  if (auto bom = row.find("assembly_boms"); bom != row.end() && bom->is_object())
    e.bomName = base::json::optional<std::string>(*bom, "name");
  // The string is held in a named local because fromId takes a view; the view must not outlive the
  // text it points to.
  const auto type = base::json::optional<std::string>(row, "target_type");
  e.targetType = EcoTargetTypes::fromId(type ? std::optional<std::string_view>(*type)
                                             : std::nullopt);
  e.targetPartId = base::json::optional<std::int64_t>(row, "target_part_id");
  e.targetLabel = base::json::optional<std::string>(row, "target_label");
  return e;
}

// A status not listed here is returned as stored, so a new backend status shows up as its raw text
// instead of vanishing.
std::string EngineeringChangeOrder::statusLabel() const {
  if (status == "draft") return "Draft";
  if (status == "in_review") return "In review";
  if (status == "approved") return "Approved";
  if (status == "applied") return "Applied";
  if (status == "rejected") return "Rejected";
  if (status == "cancelled") return "Cancelled";
  return status;
}

// Goes from the most specific text to the least: the stored label, then the joined BOM name, then
// a wording by kind. A part order with id 42, no label and no BOM name gives "Part #42". Empty
// texts are passed over like missing ones.
std::string EngineeringChangeOrder::targetDescription() const {
  if (targetLabel && !targetLabel->empty()) return *targetLabel;
  if (bomName && !bomName->empty()) return *bomName;
  switch (targetType) {
    case EcoTargetType::machine:
      return "Machine";
    case EcoTargetType::part:
      // Without an id there is nothing better to name than the kind.
      return targetPartId ? "Part #" + std::to_string(*targetPartId) : "Part";
    case EcoTargetType::bom:
      break;
  }
  return "No BOM set";
}

// A missing bound leaves that side open, so an order without either is effective on any date. With
// the end on 31 March 2024, a time late that day still gives 20240331, which is not greater than
// the bound, and counts as inside.
bool EngineeringChangeOrder::isEffectiveOn(const base::DateTime& date) const {
  const int day = dayNumber(date);
  if (effectivityStart && day < dayNumber(*effectivityStart)) return false;
  if (effectivityEnd && day > dayNumber(*effectivityEnd)) return false;
  return true;
}

// Unlike an order, a line has no required field: an empty object gives a "change_qty" line with
// the rest unset.
EngineeringChangeLine EngineeringChangeLine::fromMap(const Json& row) {
  EngineeringChangeLine l;
  l.action = base::json::optional<std::string>(row, "action").value_or("change_qty");
  l.partId = base::json::optional<std::int64_t>(row, "part_id");
  l.partNumber = base::json::optional<std::string>(row, "part_number");
  l.description = base::json::optional<std::string>(row, "description");
  l.qtyPer = base::json::optional<double>(row, "qty_per");
  l.oldQtyPer = base::json::optional<double>(row, "old_qty_per");
  l.drawingUrl = base::json::optional<std::string>(row, "drawing_url");
  l.drawingRev = base::json::optional<std::string>(row, "drawing_rev");
  return l;
}

EcoService& EcoService::instance() {
  static EcoService service;
  return service;
}

std::string EcoService::localDateText(const base::DateTime& date) {
  const base::DateTime local = date.toLocal();
  // A four-digit year needs 10 characters and the terminator, which fits. The zero padding keeps
  // the text in ISO form, such as "2024-03-05".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return buf;
}

base::Future<std::vector<EngineeringChangeOrder>> EcoService::listEcos() {
  std::vector<EngineeringChangeOrder> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("engineering_change_orders");
  // The second sort key settles orders created at the same instant, so their sequence does not
  // vary between calls.
  query.select(kColumns)
      .eq("organization_id", *organizationId)
      .order("created_at", false)
      .order("id", false);
  const Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(EngineeringChangeOrder::fromMap(row));
  co_return out;
}

base::Future<std::optional<EngineeringChangeOrder>> EcoService::getEco(std::int64_t id) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  auto query = SupaLoom::client()->from("engineering_change_orders");
  // Filtering by organization as well as id makes another organization's order look like a missing
  // one.
  query.select(kColumns).eq("id", id).eq("organization_id", *organizationId);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return EngineeringChangeOrder::fromMap(*row);
}

base::Future<std::vector<EngineeringChangeLine>> EcoService::getLines(std::int64_t ecoId) {
  auto query = SupaLoom::client()->from("engineering_change_lines");
  // NewEcoLine gives the sequence 10 unless told otherwise, so ties are common; among them the
  // lower id, compared ascending, comes first.
  query.select("*").eq("eco_id", ecoId).order("sequence", false).order("id", true);
  std::vector<EngineeringChangeLine> out;
  // A CAD import writes an order of thousands of lines, past the server's row cap.
  const Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(EngineeringChangeLine::fromMap(row));
  co_return out;
}

base::Future<EngineeringChangeOrder> EcoService::createEco(std::string title,
                                                           std::optional<std::string> description,
                                                           std::optional<std::int64_t> bomId,
                                                           NewEco target) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Organization required");
  auto query = SupaLoom::client()->from("engineering_change_orders");
  // New orders start as "draft" with no dates; setEffectivity fills the effectivity range later.
  // Selecting kColumns returns the inserted row with its joined BOM name, so the result has the
  // same shape as one from getEco, including values that were not sent, such as the id.
  query
      .insert({{"organization_id", *organizationId},
               {"title", std::move(title)},
               {"description", orNull(description)},
               {"bom_id", orNull(bomId)},
               {"target_type", std::string(EcoTargetTypes::id(target.targetType))},
               {"target_part_id", orNull(target.targetPartId)},
               {"target_label", orNull(target.targetLabel)},
               {"ecr_id", orNull(target.ecrId)},
               {"cut_in_date", nullptr},
               {"effectivity_start", nullptr},
               {"effectivity_end", nullptr},
               {"created_by", currentUserIdOrNull()},
               {"status", "draft"}})
      .select(kColumns);
  co_return EngineeringChangeOrder::fromMap(co_await query.single());
}

base::Future<void> EcoService::addLine(std::string action, std::int64_t ecoId,
                                       std::optional<std::string> partNumber,
                                       std::optional<double> qtyPer, NewEcoLine line) {
  Json row{{"eco_id", ecoId},
           {"action", std::move(action)},
           {"part_id", orNull(line.partId)},
           {"part_number", orNull(partNumber)},
           {"description", orNull(line.description)},
           {"qty_per", orNull(qtyPer)},
           {"old_qty_per", orNull(line.oldQtyPer)},
           {"sequence", line.sequence}};
  // The drawing columns are left out of the insert when there is no value, whereas the other
  // optional fields are sent as explicit nulls.
  if (line.drawingUrl) row["drawing_url"] = *line.drawingUrl;
  if (line.drawingRev) row["drawing_rev"] = *line.drawingRev;
  auto query = SupaLoom::client()->from("engineering_change_lines");
  query.insert(std::move(row));
  co_await query.execute();
}

// Writes the approval only: the status, who gave it and when. Rewriting the BOM is the separate
// step applyCutIn.
base::Future<void> EcoService::approve(std::int64_t ecoId) {
  auto query = SupaLoom::client()->from("engineering_change_orders");
  query
      .update({{"status", "approved"},
               {"approved_by", currentUserIdOrNull()},
               {"updated_at", utcNow()}})
      .eq("id", ecoId);
  co_await query.execute();
}

// Both bounds are written on each call and none clears the stored one, so a caller that changes
// only the start has to pass the current end as well.
base::Future<void> EcoService::setEffectivity(std::int64_t ecoId,
                                              std::optional<base::DateTime> start,
                                              std::optional<base::DateTime> end) {
  // The local day is sent rather than a UTC time, which could fall on another day: 00:30 on 5
  // March at UTC+2 is still 4 March in UTC.
  const auto dateOrNull = [](const std::optional<base::DateTime>& d) {
    return d ? Json(localDateText(*d)) : Json();
  };
  auto query = SupaLoom::client()->from("engineering_change_orders");
  query
      .update({{"effectivity_start", dateOrNull(start)},
               {"effectivity_end", dateOrNull(end)},
               {"updated_at", utcNow()}})
      .eq("id", ecoId);
  co_await query.execute();
}

base::Future<std::optional<std::string>> EcoService::applyCutIn(std::int64_t ecoId) {
  // The day is the caller's local one, so the backend receives the same calendar day that the user
  // sees.
  const Json answer = co_await SupaLoom::client()->rpc(
      "apply_eco_cut_in",
      {{"p_eco_id", ecoId}, {"p_today", localDateText(base::DateTime::now())}});
  // A text answer is the reason for a refusal; an answer of any other kind, null included, is
  // taken as applied. Failures of the call itself are not turned into a reason.
  if (answer.is_string()) co_return answer.get<std::string>();
  co_return std::nullopt;
}

}  // namespace app
