/*
 * Keeps pick runs in Supabase and answers questions about them: a run is read as its own row plus
 * its lines, while creating, picking and dropping each go through one stored procedure. The usual
 * path is createRunFromBuild or createRun, then getRun or listRuns to load the lines, then
 * confirmPick and, once something is in hand, confirmDrop. The static checks and candidate lists
 * work only on lines already loaded, so a caller reloads the run to see what a confirm changed.
 * The service keeps no state of its own between calls.
 */
#include "app/services/material_handler/material_handler_service.h"

#include <cmath>
#include <map>

#include "app/backend/supabase/supa_loom.h"
#include "app/models/material_label_code.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/scanning/barcode_lookup_service.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

// An empty optional becomes JSON null, so its key is still sent to the procedure. Only presence is
// tested: a zero or an empty string goes out as that value.
base::Json orNull(const auto& value) { return value ? base::Json(*value) : base::Json(); }

// The procedures answer a refusal as a JSON string, which is the sentence itself; an answer of
// another type, null included, counts as recorded.
std::optional<std::string> refusalOf(const base::Json& answer) {
  if (answer.is_string()) return answer.get<std::string>();
  return std::nullopt;
}

}  // namespace

// Built on the first call; the language guarantees a single construction even when several threads
// arrive at once.
MaterialHandlerService& MaterialHandlerService::instance() {
  static MaterialHandlerService service;
  return service;
}

MaterialScanService& MaterialScanService::instance() {
  static MaterialScanService service;
  return service;
}

base::Future<std::vector<MaterialPickRun>> MaterialHandlerService::listRuns() {
  std::vector<MaterialPickRun> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("material_pick_runs");
  query.select("*")
      .eq("organization_id", *org)
      .in("status", {base::Json("open"), base::Json("picking"), base::Json("dropping")})
      .order("created_at", /*ascending=*/false);
  for (const auto& row : co_await query.execute()) {
    // One line read per run, each waiting for the one before, and loadLines lists the locations
    // anew each time: ten runs cost ten of both.
    auto lines = co_await loadLines(row.at("id").get<std::int64_t>());
    out.push_back(MaterialPickRun::fromMap(row, std::move(lines)));
  }
  co_return out;
}

// The organization is part of the filter, so the id of another organization's run gives none, just
// like an id that does not exist.
base::Future<std::optional<MaterialPickRun>> MaterialHandlerService::getRun(std::int64_t runId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  auto query = SupaLoom::client()->from("material_pick_runs");
  query.select("*").eq("id", runId).eq("organization_id", *org).limit(1);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return MaterialPickRun::fromMap(*row, co_await loadLines(runId));
}

// Both callers have already returned when there is no organization. The location names are not
// taken from the line rows but joined here from the location list, before the rows become
// MaterialPickLine values.
base::Future<std::vector<MaterialPickLine>> MaterialHandlerService::loadLines(std::int64_t runId) {
  auto query = SupaLoom::client()->from("material_pick_lines");
  query.select("*").eq("pick_run_id", runId);
  if (const auto org = AuthService::instance().currentOrganizationId())
    query.eq("organization_id", *org);
  // Highest id first; pickCandidates, nearbyPending and dropCandidates keep this order, so it is
  // also the order of their results.
  query.order("id", /*ascending=*/false);
  // Every line of the run, page by page: picks and drops act on the lines read here.
  const base::Json rows = co_await query.listAll();
  std::map<std::int64_t, std::string> names;
  for (const auto& location : co_await InventoryService::instance().listLocations())
    names[location.id()] = location.getField<std::string>("name").value_or("");
  // Null both for a line without the location and for an id that the location list does not hold,
  // so a missing name does not prove a missing id.
  const auto nameOf = [&](const base::Json& row, const char* key) -> base::Json {
    const auto id = base::json::optional<std::int64_t>(row, key);
    if (!id) return nullptr;
    const auto it = names.find(*id);
    return it == names.end() ? base::Json() : base::Json(it->second);
  };
  std::vector<MaterialPickLine> out;
  // Each row is copied because the two names are written into it and rows is const.
  for (base::Json row : rows) {
    row["from_location_name"] = nameOf(row, "from_location_id");
    row["to_location_name"] = nameOf(row, "to_location_id");
    out.push_back(MaterialPickLine::fromMap(row));
  }
  co_return out;
}

base::Future<std::vector<PartsRow>> MaterialHandlerService::activeParts() {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::vector<PartsRow>{};
  co_return co_await PartsTable().queryRows([org = *organizationId](supabase::PostgrestQuery q) {
    q.eq("organization_id", org).eq("is_active", true).order("part_number").limit(400);
    return q;
  });
}

base::Future<std::vector<StorageLocationsRow>> MaterialHandlerService::locations() {
  auto& inventory = InventoryService::instance();
  // Must come before the listing, or an organization without locations would get an empty list on
  // its first call.
  co_await inventory.ensureDefaultLocations();
  co_return co_await inventory.listLocations();
}

base::Future<MaterialHandlerService::PartsAndLocations>
MaterialHandlerService::partsAndLocations() {
  PartsAndLocations out;
  out.parts = co_await activeParts();
  out.locations = co_await locations();
  co_return out;
}

// Goes through locations(), so asking for the pick location can itself create the default ones.
// The first location of type "warehouse" wins; without one the first of the list stands in, and
// only an empty list gives none.
base::Future<std::optional<StorageLocationsRow>> MaterialHandlerService::warehouse() {
  auto locations = co_await this->locations();
  if (locations.empty()) co_return std::nullopt;
  for (auto& location : locations)
    if (location.locationType() == "warehouse") co_return std::move(location);
  co_return std::move(locations.front());
}

base::Future<std::optional<std::int64_t>> MaterialHandlerService::createRun(
    std::vector<MaterialPickDraftLine> drafts, std::string mode, std::string title,
    RunOptions options) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || drafts.empty()) co_return std::nullopt;
  // Lines travel as one array inside the single create_pick_run call, not as inserts of their own,
  // so there is no moment at which this code has made a run but not its lines.
  base::Json lines = base::Json::array();
  for (const auto& d : drafts)
    lines.push_back({{"part_id", d.partId},
                     {"part_number", orNull(d.partNumber)},
                     {"description", orNull(d.description)},
                     {"work_area", orNull(d.workArea)},
                     {"requested_qty", d.qty},
                     {"from_location_id", orNull(d.fromLocationId)},
                     {"to_location_id", d.toLocationId},
                     {"build_material_id", orNull(d.buildMaterialId)}});
  const base::Json id = co_await SupaLoom::client()->rpc(
      "create_pick_run", {{"p_organization_id", *org},
                          {"p_mode", mode},
                          {"p_title", title},
                          {"p_lines", lines},
                          {"p_build_order_id", orNull(options.buildOrderId)},
                          {"p_notes", orNull(options.notes)}});
  co_return id.get<std::int64_t>();
}

// Reads the order, its materials and the pick location, turns each open material into a draft and
// hands the drafts to createRun. With no pick location the drafts still go out, their
// from_location_id null.
base::Future<std::optional<std::int64_t>> MaterialHandlerService::createRunFromBuild(
    std::int64_t buildOrderId, std::int64_t dropOffLocationId,
    std::optional<std::string> dropOffName) {
  auto& builds = BuildOrderService::instance();
  const BuildOrder order = co_await builds.getBuildOrder(buildOrderId);
  const auto materials = co_await builds.getMaterials(buildOrderId);
  const auto from = co_await warehouse();
  std::vector<MaterialPickDraftLine> drafts;
  for (const auto& m : materials) {
    // Only the open part is asked for: 10 required with 4 picked makes a line of 6.
    const double left = m.requiredQty - m.pickedQty;
    // A material not linked to a part cannot become a line, as partId is required there. Writing
    // the test as !(left > 0) skips zero, over-picked (5 required, 7 picked gives -2) and also
    // NaN.
    if (!m.partId || !(left > 0)) continue;
    MaterialPickDraftLine d;
    d.partId = *m.partId;
    d.partNumber = m.partNumber;
    d.description = m.description;
    d.qty = left;
    if (from) d.fromLocationId = from->id();
    d.toLocationId = dropOffLocationId;
    d.workArea = dropOffName;
    // Ties the line to its build material, which confirm_drop updates together with the line.
    d.buildMaterialId = m.id;
    drafts.push_back(std::move(d));
  }
  if (drafts.empty()) co_return std::nullopt;
  // The drop-off's name serves twice: as the work area of each line and as the notes of the run.
  co_return co_await createRun(std::move(drafts), "build", "Build " + order.orderNumber,
                               {.buildOrderId = buildOrderId, .notes = dropOffName});
}

// Judges the line as it was loaded, without the backend, and so can be out of date; confirmPick
// does not call it.
std::optional<std::string> MaterialHandlerService::validatePickQty(const MaterialPickLine& line,
                                                                   double quantity) {
  if (!(quantity > 0)) return "Pick quantity must be more than zero.";
  // The margin of 0.001 forgives rounding in fractional quantities: with 6 left to pick, 6.0005
  // passes and 7 is refused.
  if (quantity - line.remainingToPick() > 0.001)
    return "Cannot pick more than " + realToText(line.requestedQty) + ".";
  return std::nullopt;
}

// Same shape as validatePickQty, but measured against what is picked and not yet dropped: with 5
// requested and 3 picked, 3 may be dropped and 4 may not.
std::optional<std::string> MaterialHandlerService::validateDropQty(const MaterialPickLine& line,
                                                                   double quantity) {
  if (!(quantity > 0)) return "Drop-off quantity must be more than zero.";
  if (quantity - line.remainingToDrop() > 0.001)
    return "Only " + realToText(line.remainingToDrop()) + " is still in hand for this line.";
  return std::nullopt;
}

// The line is read afresh and checked again by the procedure, in the statement that adds.
base::Future<std::optional<std::string>> MaterialHandlerService::confirmPick(
    std::int64_t lineId, std::optional<std::string> scan, double quantity) {
  const auto org = AuthService::instance().currentOrganizationId();
  // Without an organization nothing is sent, and the caller gets a sentence to show, since none
  // would mean that the pick was recorded.
  if (!org) co_return std::optional<std::string>("Pick line not found.");
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "confirm_pick", {{"p_organization_id", *org},
                       {"p_line_id", lineId},
                       {"p_scan", orNull(scan)},
                       {"p_quantity", quantity}});
  co_return refusalOf(answer);
}

// Transfer, line, build material and run status commit together in the procedure, so a retry
// after a lost answer finds the line already dropped and moves nothing twice.
base::Future<std::optional<std::string>> MaterialHandlerService::confirmDrop(
    std::int64_t lineId, std::string scan, std::int64_t toLocationId, double quantity) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::optional<std::string>("Pick line not found.");
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "confirm_drop", {{"p_organization_id", *org},
                       {"p_line_id", lineId},
                       {"p_scan", scan},
                       {"p_to_location_id", toLocationId},
                       {"p_quantity", quantity}});
  // A refused drop must leave here, before the event below, or a transfer that did not happen
  // would be tracked.
  if (auto refusal = refusalOf(answer)) co_return refusal;
  // The same event as any other transfer of the part.
  auto query = SupaLoom::client()->from("material_pick_lines");
  query.select("part_id, from_location_id").eq("id", lineId).eq("organization_id", *org);
  // The drop is already committed, so a line that cannot be read back only costs the event. "to"
  // is where the stock really went, not the line's planned location, and the quantity is rounded
  // to a whole number: 2.5 is tracked as 3.
  if (const auto line = co_await query.maybeSingle())
    co_await AnalyticsService::instance().track("inventory_transferred",
                                                {{"part_id", line->value("part_id", base::Json())},
                                                 {"from", line->value("from_location_id",
                                                                      base::Json())},
                                                 {"to", toLocationId},
                                                 {"quantity", std::round(quantity)}});
  co_return std::nullopt;
}

// Returns copies, so changing a result does not change the run. More than one line can come back
// when the same part is wanted in several places.
std::vector<MaterialPickLine> MaterialHandlerService::pickCandidates(const MaterialPickRun& run,
                                                                     std::int64_t partId) {
  std::vector<MaterialPickLine> out;
  for (const auto& l : run.lines)
    if (l.partId == partId && l.remainingToPick() > 0) out.push_back(l);
  return out;
}

std::vector<MaterialPickLine> MaterialHandlerService::nearbyPending(const MaterialPickRun& run,
                                                                    const MaterialPickLine& line) {
  std::vector<MaterialPickLine> out;
  // Two empty optionals compare equal, so without this return all lines lacking a pick location
  // would count as neighbours.
  if (!line.fromLocationId) return out;
  for (const auto& l : run.lines)
    if (l.id != line.id && l.remainingToPick() > 0 && l.fromLocationId == line.fromLocationId)
      out.push_back(l);
  return out;
}

// Collects both lists in one pass and picks between them at the end.
std::vector<MaterialPickLine> MaterialHandlerService::dropCandidates(
    const MaterialPickRun& run, std::optional<std::int64_t> locationId) {
  std::vector<MaterialPickLine> inHand, planned;
  for (const auto& l : run.lines) {
    if (!(l.remainingToDrop() > 0)) continue;
    inHand.push_back(l);
    // The check of locationId keeps lines without a planned drop-off from matching when no
    // location was given, as two empty optionals are equal.
    if (locationId && l.toLocationId == locationId) planned.push_back(l);
  }
  // A location nobody planned for narrows nothing: the handler may still drop any in-hand line
  // there.
  return planned.empty() ? inHand : planned;
}

// Tries each reading in turn and returns at the first that fits. A well-formed label whose id is
// not found is not the end: its text goes on to the barcode lookup and then to the location names.
base::Future<MaterialScanHit> MaterialHandlerService::resolveScan(std::string text) {
  MaterialScanHit hit;
  hit.scanned = text;
  const auto code = MaterialLabelCode::parse(text);
  // Filled on first use and shared by the label step and the name step, so one scan lists the
  // locations at most once, and a part found earlier does not list them at all.
  std::optional<std::vector<StorageLocationsRow>> locations;
  const auto locationList = [&]() -> base::Future<const std::vector<StorageLocationsRow>*> {
    if (!locations) locations = co_await InventoryService::instance().listLocations();
    co_return &*locations;
  };
  const auto asLocation = [&](const StorageLocationsRow& l) {
    hit.locationId = l.id();
    hit.locationName = l.getField<std::string>("name");
    hit.locationType = l.locationType();
  };
  if (code && code->kind == MaterialLabelKind::location) {
    for (const auto& l : *co_await locationList())
      if (l.id() == code->id) {
        asLocation(l);
        co_return hit;
      }
  } else if (code) {
    auto query = SupaLoom::client()->from("parts");
    query.select("*").eq("id", code->id);
    if (const auto org = AuthService::instance().currentOrganizationId())
      query.eq("organization_id", *org);
    query.limit(1);
    if (const auto row = co_await query.maybeSingle()) {
      hit.part.emplace(*row);
      co_return hit;
    }
  }
  const auto found = co_await BarcodeLookupService::instance().lookup(text);
  if (found.part) {
    const std::string trimmed = trimText(text);
    // Texts read as a label of the app never count, whatever the lookup found. The comparison
    // ignores outer white space but not case: "AB-1 " matches "AB-1", "ab-1" does not.
    hit.matchedPurchaseBarcode =
        !code && (trimmed == trimText(found.part->barcode().value_or("")) ||
                  trimmed == trimText(found.part->mfgPartNumber().value_or("")));
    hit.part = found.part;
    co_return hit;
  }
  // Names are compared trimmed and lower-cased, so " dock a" finds "Dock A". If two locations
  // share a name, the first in list order wins.
  const std::string wanted = toLowerText(trimText(text));
  for (const auto& l : *co_await locationList()) {
    const std::string name = toLowerText(trimText(l.getField<std::string>("name").value_or("")));
    // An unnamed location must be passed over, or blank text would match it.
    if (!name.empty() && name == wanted) {
      asLocation(l);
      co_return hit;
    }
  }
  // Nothing fitted: only scanned is set, which is how callers tell an unknown text.
  co_return hit;
}

}  // namespace app
