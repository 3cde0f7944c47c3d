/*
 * Keeps vehicle chassis as serial lots of one stock part per organization and ties them to build
 * orders by VIN. Receiving, assigning and issuing each leave the decision to a single database
 * function, and a text in its answer is the refusal handed to the caller, while an empty optional
 * means success. A receive that names a build goes on to assign, and a reassignment is an
 * assignment that also names the source build, so both end in the same private step. Unassigning
 * only clears columns on the build and leaves the stock alone. The stock list reads lots and
 * builds separately and joins them in memory by lot id or upper-case VIN.
 */
#include "app/services/chassis/chassis_intake_service.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/machines/machine_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {
namespace {

// Together with the organization this number identifies the shared part. With another value,
// ensureChassisPart would make a new part, and lots under the old one would drop out of the stock
// list.
constexpr const char* kChassisPartNumber = "CHASSIS";

std::string nowStamp() { return base::DateTime::nowUtc().toIso8601String(); }

// Absent and blank text give the same answer, so callers need one test: " White " becomes "White",
// and "  " becomes nothing.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmedText(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Given text trimmed, null when blank.
base::Json trimmedOrNull(const std::string& text) {
  std::string t = trimmedText(text);
  return t.empty() ? base::Json(nullptr) : base::Json(std::move(t));
}

// What a build gives up along with its chassis. A further chassis column on build orders has to be
// added here, or it would outlive the chassis it describes. The issue time is not listed because
// the update using this only touches builds where it is null.
base::Json clearedChassisColumns() {
  base::Json cleared = base::Json::object();
  for (const char* column :
       {"chassis_vin", "chassis_part_id", "chassis_lot_id", "chassis_year", "chassis_make",
        "chassis_model", "chassis_trim", "chassis_color", "chassis_received_at",
        "chassis_assigned_at"})
    cleared[column] = nullptr;
  cleared["updated_at"] = nowStamp();
  return cleared;
}

// Empty text stands for "no VIN". Receiving has validated the text before this is used; assigning
// passes the empty text on and lets the database function refuse it.
std::string vinOf(const std::string& text) {
  return VinDecodeService::normalizeVin(text).value_or("");
}

// Rows' columns are read from their members laid out once: each row is looked up many times.
using Columns = supabase::MemberTable;

// Declared without a body: asking for a type that has no specialization below, such as int, fails
// at build time. Years are therefore read as 64-bit integers and narrowed by the caller.
template <typename T>
std::optional<T> field(const Columns& row, std::string_view column);

// A number that arrives in fractional form is cut towards zero, so 5.7 reads as 5. A number sent
// as text counts as missing.
template <>
std::optional<std::int64_t> field(const Columns& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->isInteger() ? v->integer() : static_cast<std::int64_t>(v->number());
}

template <>
std::optional<double> field(const Columns& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->number();
}

// An empty string counts as present here. Callers that want it treated as missing wrap the call in
// nonEmpty.
template <>
std::optional<std::string> field(const Columns& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isString()) return std::nullopt;
  return std::string(v->string());
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Description of a chassis as a build order recorded it, used where the lot has none. The text
// members share one type because the stock list chooses among them through a pointer to member.
struct ChassisDescription {
  std::optional<int> year;
  std::optional<std::string> make, model, trim, color;
};

}  // namespace

// Joins whichever of year, make and model are there: 2003, no make and "Accord" give "2003
// Accord". With none of them the label is "Chassis", so it is never empty.
std::string ChassisStockItem::identityLabel() const {
  std::vector<std::string> parts;
  if (year) parts.push_back(std::to_string(*year));
  if (make && !make->empty()) parts.push_back(*make);
  if (model && !model->empty()) parts.push_back(*model);
  if (parts.empty()) return "Chassis";
  std::string out;
  // The space goes in only once there is text before it. This works because empty pieces were left
  // out above.
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// Builds the lot's vehicle columns for a receive. A missing or blank value leaves its column out
// altogether instead of sending null. The last three parameters are all plain strings, in the
// order nickname, notes, plate, so the compiler will not notice if two are swapped.
base::Json chassisVehicleIdentity(const std::optional<std::string>& color,
                                  const VinDecodeResult& decoded, std::optional<int> mileage,
                                  const std::string& nickname, const std::string& notes,
                                  const std::string& plate) {
  base::Json columns = base::Json::object();
  if (decoded.modelYear) columns["vehicle_year"] = *decoded.modelYear;
  // Pointers avoid copying the optionals; they stay valid because the parameters outlive this
  // table.
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"vehicle_make", &decoded.make}, {"vehicle_model", &decoded.model},
      {"vehicle_trim", &decoded.trim}, {"vehicle_color", &color}};
  for (const auto& [column, value] : texts)
    if (auto t = trimmedOrNone(*value)) columns[column] = *t;
  if (auto p = trimmedOrNone(plate)) columns["vehicle_plate"] = toUpperText(*p);
  if (mileage) columns["vehicle_mileage"] = *mileage;
  if (auto n = trimmedOrNone(nickname)) columns["vehicle_nickname"] = *n;
  if (auto n = trimmedOrNone(notes)) columns["vehicle_notes"] = *n;
  return columns;
}

// Created on the first call; the language guarantees that this happens once even when several
// threads arrive together.
ChassisIntakeService& ChassisIntakeService::instance() {
  static ChassisIntakeService service;
  return service;
}

// Takes the id already known and refreshes the sign-in context only when there is none or it is
// blank. An empty result after that one refresh means there is no organization to work in.
base::Future<std::optional<std::string>> ChassisIntakeService::organizationId() {
  auto current = [] { return trimmedOrNone(AuthService::instance().currentOrganizationId()); };
  if (auto id = current()) co_return id;
  co_await AuthService::instance().refreshOrganizationContext();
  co_return current();
}

// Finds the organization's chassis part, creates it when missing and makes sure it is tracked by
// serial. It throws when there is no organization, so callers that want a message instead of an
// exception check organizationId first.
base::Future<std::int64_t> ChassisIntakeService::ensureChassisPart() {
  const auto org = co_await organizationId();
  if (!org) throw std::runtime_error("Not signed in to an organization.");
  // Used before and after the insert. The lambda is a coroutine, so its capture lives in the
  // lambda object; keeping it in a named local lets it outlast each awaited read.
  auto read = [&org]() -> base::Future<std::optional<base::Json>> {
    auto query = SupaLoom::client()->from("parts");
    query.select("id, tracking_mode")
        .eq("organization_id", *org)
        .eq("part_number", kChassisPartNumber)
        .limit(1);
    co_return co_await query.maybeSingle();
  };
  std::optional<base::Json> part = co_await read();
  if (!part) {
    const auto& user = AuthService::instance().currentUser();
    auto insert = SupaLoom::client()->from("parts");
    // Two first receives at once make one part: the loser of the race reads the winner's.
    insert.upsert({{"organization_id", *org},
                   {"part_number", kChassisPartNumber},
                   {"description", "Vehicle chassis (VIN serial)"},
                   {"part_type", "Chassis"},
                   {"unit", "ea"},
                   {"quantity", 0},
                   {"tracking_mode", "serial"},
                   {"sourcing", "buy"},
                   {"is_active", true},
                   {"status", "active"},
                   {"user_id", user ? base::Json(user->id) : base::Json(nullptr)}},
                  "organization_id,part_number", /*ignoreDuplicates=*/true);
    co_await insert.execute();
    // An insert that met an existing row is ignored, so the id has to be read again whichever call
    // created the part.
    part = co_await read();
    if (!part) throw std::runtime_error("The chassis part could not be created.");
  }
  const std::int64_t id = part->at("id").get<std::int64_t>();
  // The part may have been there already with another tracking mode; a missing mode counts as
  // "none". Each lot has to stand for one VIN, so the mode is corrected, and nothing is written
  // when it is already serial.
  if (base::json::optional<std::string>(*part, "tracking_mode").value_or("none") != "serial") {
    auto update = SupaLoom::client()->from("parts");
    update.update({{"tracking_mode", "serial"}}).eq("id", id).eq("organization_id", *org);
    co_await update.execute();
  }
  co_return id;
}

// Lists chassis in stock with the build that holds each one. Without an organization the list is
// empty.
base::Future<std::vector<ChassisStockItem>> ChassisIntakeService::listChassisStock() {
  const auto org = co_await organizationId();
  if (!org) co_return std::vector<ChassisStockItem>{};
  std::optional<std::int64_t> partId;
  // A failure to find or create the part also gives an empty list, while a failure in the three
  // reads further down reaches the caller.
  try {
    partId = co_await ensureChassisPart();
  } catch (const std::exception&) {
    partId.reset();
  }
  if (!partId) co_return std::vector<ChassisStockItem>{};

  auto lotsQuery = SupaLoom::client()->from("inventory_lots");
  // An issued chassis leaves its lot at 0 and so drops out of the list.
  lotsQuery.select("*").eq("organization_id", *org).eq("part_id", *partId).gt("qty_on_hand", 0);
  // Builds that can hold a chassis. A cancelled build may still carry a VIN, and counting it would
  // make a free chassis look taken.
  auto holdersQuery = SupaLoom::client()->from("build_orders");
  holdersQuery.select("id, order_number, chassis_vin, chassis_lot_id, status")
      .eq("organization_id", *org)
      .not_("chassis_vin", "is", nullptr)
      .neq("status", "cancelled");
  // The same table without the status filter: a cancelled build cannot hold a chassis, but what it
  // recorded can still describe one.
  auto descriptionsQuery = SupaLoom::client()->from("build_orders");
  descriptionsQuery
      .select("id, chassis_vin, chassis_year, chassis_make, chassis_model, chassis_trim, "
              "chassis_color, chassis_received_at")
      .eq("organization_id", *org)
      .not_("chassis_vin", "is", nullptr);
  // The three reads travel together, each in ranges of ids read at once; the orders the list
  // needs are made here.
  auto lotsRead = lotsQuery.listByKeyRanges("id");
  auto holdersRead = holdersQuery.listByKeyRanges("id");
  auto descriptionsRead = descriptionsQuery.listByKeyRanges("id");
  const supabase::Rows lots = co_await std::move(lotsRead);
  const supabase::Rows holders = co_await std::move(holdersRead);
  const supabase::Rows descriptions = co_await std::move(descriptionsRead);

  struct Holder {
    std::int64_t id;
    std::optional<std::string> orderNumber;
  };
  // Two indexes, because a build may name its chassis by VIN without a lot id. Keys are upper-case
  // VINs here and in the lookups below, so a difference in case does not break the match.
  std::unordered_map<std::string, Holder> byVin;
  std::unordered_map<std::int64_t, Holder> byLot;
  for (const auto& holderRow : holders) {
    const Columns row(holderRow.value());
    const auto id = field<std::int64_t>(row, "id");
    if (!id) continue;
    const Holder holder{*id, field<std::string>(row, "order_number")};
    // When two builds name the same VIN, the one read later replaces the earlier one.
    if (const auto vin = nonEmpty(field<std::string>(row, "chassis_vin")))
      byVin.insert_or_assign(toUpperText(*vin), holder);
    if (const auto lot = field<std::int64_t>(row, "chassis_lot_id"))
      byLot.insert_or_assign(*lot, holder);
  }
  // Per VIN the build that received it last (builds without a time count as oldest, then the
  // higher id wins) describes it.
  struct Described {
    std::optional<std::int64_t> receivedUs;
    std::int64_t id;
    ChassisDescription description;
  };
  std::unordered_map<std::string, Described> newest;
  for (const auto& descriptionRow : descriptions) {
    const Columns row(descriptionRow.value());
    const auto vin = field<std::string>(row, "chassis_vin");
    if (!vin) continue;
    std::optional<std::int64_t> receivedUs;
    if (const auto at = field<std::string>(row, "chassis_received_at"))
      if (const auto parsed = base::DateTime::tryParse(*at)) receivedUs = parsed->microsecondsSinceEpoch();
    const std::int64_t id = field<std::int64_t>(row, "id").value_or(0);
    const auto year = field<std::int64_t>(row, "chassis_year");
    Described candidate{receivedUs, id,
                        ChassisDescription{year ? std::optional<int>(static_cast<int>(*year)) : std::nullopt,
                                           field<std::string>(row, "chassis_make"),
                                           field<std::string>(row, "chassis_model"),
                                           field<std::string>(row, "chassis_trim"),
                                           field<std::string>(row, "chassis_color")}};
    // The candidate is copied in, not moved, because it is still needed for the comparison when
    // the VIN is already there.
    auto [at, inserted] = newest.try_emplace(toUpperText(*vin), candidate);
    if (inserted) continue;
    const Described& held = at->second;
    // A time of 200 beats 100 whatever the ids are, and any time beats none. With equal times, or
    // none on either side, id 9 beats id 7.
    const bool newer = candidate.receivedUs != held.receivedUs
                           ? (candidate.receivedUs && (!held.receivedUs || *candidate.receivedUs > *held.receivedUs))
                           : candidate.id > held.id;
    if (newer) at->second = std::move(candidate);
  }
  std::unordered_map<std::string, ChassisDescription> described;
  described.reserve(newest.size());
  // The time and id have served to choose the winner; only the description is needed from here on.
  for (auto& [vin, d] : newest) described.emplace(vin, std::move(d.description));

  // Newest updated_at first, then the higher id.
  struct LotOrder {
    std::int64_t updatedUs;
    std::int64_t id;
    Columns row;
  };
  std::vector<LotOrder> ordered;
  ordered.reserve(lots.size());
  for (const auto& lotRow : lots) {
    Columns row(lotRow.value());
    // A lot whose time is missing or unreadable keeps 0 and sorts as if from 1970, behind lots
    // with a current time.
    std::int64_t updatedUs = 0;
    if (const auto at = row.find("updated_at"); at && at->isString())
      if (const auto parsed = base::DateTime::tryParse(at->string())) updatedUs = parsed->microsecondsSinceEpoch();
    const std::int64_t id = field<std::int64_t>(row, "id").value_or(0);
    ordered.push_back({updatedUs, id, std::move(row)});
  }
  // The id settles equal times, because std::sort gives no promise about the order of equal
  // elements and the list could otherwise change between calls.
  std::sort(ordered.begin(), ordered.end(), [](const LotOrder& a, const LotOrder& b) {
    return a.updatedUs != b.updatedUs ? a.updatedUs > b.updatedUs : a.id > b.id;
  });
  std::vector<ChassisStockItem> items;
  items.reserve(lots.size());
  for (const LotOrder& at : ordered) {
    const Columns& row = at.row;
    const auto serial = nonEmpty(field<std::string>(row, "serial_number"));
    const auto lotId = field<std::int64_t>(row, "id");
    // A row without a serial number or id cannot be shown or assigned as a chassis, so it is left
    // out; the id of 0 used for sorting never reaches an item.
    if (!serial || !lotId) continue;
    ChassisStockItem item;
    item.lotId = *lotId;
    item.partId = field<std::int64_t>(row, "part_id").value_or(*partId);
    item.serialNumber = toUpperText(*serial);
    item.qtyOnHand = field<double>(row, "qty_on_hand").value_or(0);
    const auto found = described.find(item.serialNumber);
    const ChassisDescription* d = found == described.end() ? nullptr : &found->second;
    const auto year = field<std::int64_t>(row, "vehicle_year");
    // The lot's own year comes first and the build's record fills in only when the lot has none.
    item.year = year ? std::optional<int>(static_cast<int>(*year)) : (d ? d->year : std::nullopt);
    // Each text falls back on its own, so a lot with a make but no model keeps its make and takes
    // the model from the build. An empty string on the lot counts as a value and stops the
    // fallback.
    auto text = [&](const char* column, std::optional<std::string> ChassisDescription::*fallback) {
      auto own = field<std::string>(row, column);
      return own ? own : (d ? d->*fallback : std::nullopt);
    };
    item.make = text("vehicle_make", &ChassisDescription::make);
    item.model = text("vehicle_model", &ChassisDescription::model);
    item.trim = text("vehicle_trim", &ChassisDescription::trim);
    item.color = text("vehicle_color", &ChassisDescription::color);
    const Holder* holder = nullptr;
    // The lot id is the more exact link and is tried first; the VIN serves builds that carry no
    // matching lot id. With neither match the item has no build.
    if (const auto h = byLot.find(item.lotId); h != byLot.end()) {
      holder = &h->second;
    } else if (const auto v = byVin.find(item.serialNumber); v != byVin.end()) {
      holder = &v->second;
    }
    if (holder) {
      item.buildOrderId = holder->id;
      item.orderNumber = holder->orderNumber;
    }
    items.push_back(std::move(item));
  }
  co_return items;
}

// Receives one chassis and, when a build is named, assigns it as well. The result may hold an
// error and a lot id together: the VIN was already in stock, or the receipt worked and the
// assignment did not. The argument is taken by value so that it stays alive while the coroutine is
// suspended.
base::Future<ChassisReceiveResult> ChassisIntakeService::receiveChassis(ChassisReceive receive) {
  if (auto message = VinDecodeService::validateVin(receive.vin))
    co_return ChassisReceiveResult{.error = *message};
  // Extraction comes first, so a VIN with other text around it is found; the normalized text is
  // the fallback when nothing is extracted.
  const std::string vin = VinDecodeService::extractVin(receive.vin).value_or(vinOf(receive.vin));
  const auto org = co_await organizationId();
  if (!org) co_return ChassisReceiveResult{.error = "Not signed in."};
  // The organization was checked just above, so a signed-out user gets a message here and not the
  // exception this call would throw. The part and the locations are in place before the stock is
  // booked.
  const std::int64_t partId = co_await ensureChassisPart();
  co_await InventoryService::instance().ensureDefaultLocations();

  // Whether the VIN is new and the booking itself are settled in one database call. With a
  // separate check here, two receives at once could both find the VIN free.
  const base::Json received = co_await SupaLoom::client()->rpc(
      "receive_chassis",
      {{"p_organization_id", *org},
       {"p_part_id", partId},
       {"p_vin", vin},
       {"p_vehicle", chassisVehicleIdentity(receive.color, receive.decoded, receive.mileage,
                                            receive.nickname, receive.notes, receive.plate)}});
  ChassisReceiveResult result{.error = base::json::optional<std::string>(received, "error"),
                              .lotId = base::json::optional<std::int64_t>(received, "lot_id"),
                              .partId = base::json::optional<std::int64_t>(received, "part_id"),
                              .vin = base::json::optional<std::string>(received, "vin")};
  // Returned whole, so the caller still gets the lot id that may come with a refusal.
  if (result.error) co_return result;

  if (receive.buildOrderId) {
    // Hands on the lot and part just received, so the assignment need not look them up again.
    const auto refused = co_await assignChassisToBuild(
        *receive.buildOrderId, {.clientId = receive.clientId,
                                .color = receive.color,
                                .customerName = receive.customerName,
                                .decoded = receive.decoded,
                                .jobRef = receive.jobRef,
                                .lotId = result.lotId,
                                .machineSerial = receive.machineSerial,
                                .partId = partId,
                                .vin = vin});
    if (refused) {
      // The receipt is kept, and the prefix tells the user so: the chassis is in stock without a
      // build and can be assigned later.
      result.error = "Received to inventory, but assign failed: " + *refused;
      co_return result;
    }
    result.buildOrderId = receive.buildOrderId;
  }
  co_return result;
}

// The public form names no source build; only reassignChassis supplies one.
base::Future<std::optional<std::string>> ChassisIntakeService::assignChassisToBuild(
    std::int64_t buildOrderId, ChassisAssignment assignment) {
  co_return co_await assign(buildOrderId, std::move(assignment), std::nullopt);
}

// The step shared by receive, assign and reassign. It returns the refusal as text, or nothing when
// the chassis is on the build.
base::Future<std::optional<std::string>> ChassisIntakeService::assign(
    std::int64_t buildOrderId, ChassisAssignment assignment,
    std::optional<std::int64_t> fromBuildOrderId) {
  const auto org = co_await organizationId();
  if (!org) co_return "Not signed in.";
  const std::string vin = vinOf(assignment.vin);
  const std::int64_t partId = assignment.partId ? *assignment.partId : co_await ensureChassisPart();

  std::optional<std::string> customerName;
  // A typed name wins. Only when it is missing or blank, and a client is given, is the client's
  // display name looked up.
  if (assignment.customerName) customerName = trimmedText(*assignment.customerName);
  if ((!customerName || customerName->empty()) && assignment.clientId) {
    const auto client = co_await ClientsTable().firstRow(
        [id = *assignment.clientId](supabase::PostgrestQuery q) { return q.eq("id", id).limit(1); });
    if (client) customerName = client->displayName();
  }

  // A key goes in only when the caller gave a value, and a missing key says nothing about its
  // column. Sending just a color for the chassis already on the build thus keeps its year and
  // make.
  base::Json fields = base::Json::object();
  const VinDecodeResult& decoded = assignment.decoded;
  if (decoded.modelYear) fields["chassis_year"] = *decoded.modelYear;
  if (decoded.make) fields["chassis_make"] = *decoded.make;
  if (decoded.model) fields["chassis_model"] = *decoded.model;
  if (decoded.trim) fields["chassis_trim"] = *decoded.trim;
  // A color that was given but is blank is sent as null, which is different from leaving the key
  // out. The job reference and machine serial follow the same rule.
  if (assignment.color) fields["chassis_color"] = trimmedOrNull(*assignment.color);
  if (assignment.clientId) fields["client_id"] = *assignment.clientId;
  if (customerName) fields["customer_name"] = *customerName;
  if (assignment.jobRef) fields["job_ref"] = trimmedOrNull(*assignment.jobRef);
  if (assignment.machineSerial) fields["machine_serial"] = trimmedOrNull(*assignment.machineSerial);

  // A null lot id leaves the lot to be found from the VIN, and a null source build marks a plain
  // assignment.
  base::Json params{{"p_organization_id", *org},
                    {"p_build_order_id", buildOrderId},
                    {"p_vin", vin},
                    {"p_part_id", partId},
                    {"p_lot_id", assignment.lotId ? base::Json(*assignment.lotId)
                                                  : base::Json(nullptr)},
                    {"p_fields", std::move(fields)},
                    {"p_from_build_order_id",
                     fromBuildOrderId ? base::Json(*fromBuildOrderId) : base::Json(nullptr)}};
  const base::Json refused = co_await SupaLoom::client()->rpc("assign_chassis", std::move(params));
  // Only a text answer is a refusal; any other answer counts as done.
  if (refused.is_string()) co_return refused.get<std::string>();

  // The machine record is a convenience; the assignment stands without it.
  try {
    // Read after the assignment, so the machine record is made from the build with its new
    // chassis.
    const BuildOrder order = co_await BuildOrderService::instance().getBuildOrder(buildOrderId);
    co_await MachineService::instance().ensureForBuildOrder(order);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ChassisIntakeService: machine record: ") + e.what());
  }
  co_return std::nullopt;
}

// Takes the chassis off a build that has not issued it. A build without a chassis counts as
// success and nothing is written. The lot's quantity is not touched, so the chassis is free in
// stock again.
base::Future<std::optional<std::string>> ChassisIntakeService::unassignChassis(
    std::int64_t buildOrderId) {
  const BuildOrder order = co_await BuildOrderService::instance().getBuildOrder(buildOrderId);
  if (order.chassisIssuedAt) co_return "Chassis already issued to this build; cannot unassign.";
  if (order.hasChassis()) {
    const auto org = co_await organizationId();
    if (!org) co_return "Not signed in.";
    auto query = SupaLoom::client()->from("build_orders");
    // The condition on the issue time repeats the check above inside the write itself. If the
    // build issues its chassis between the read and this update, no row matches and the columns
    // stay.
    query.update(clearedChassisColumns())
        .eq("id", buildOrderId)
        .eq("organization_id", *org)
        .is("chassis_issued_at", nullptr);
    co_await query.execute();
  }
  co_return std::nullopt;
}

// Differs from unassignChassis in one case: an issued chassis stays on the build and the answer is
// still success, so it gives a cancellation no reason to stop.
base::Future<std::optional<std::string>> ChassisIntakeService::releaseChassisOnCancel(
    std::int64_t buildOrderId) {
  const BuildOrder order = co_await BuildOrderService::instance().getBuildOrder(buildOrderId);
  if (order.hasChassis() && !order.chassisIssuedAt) co_return co_await unassignChassis(buildOrderId);
  co_return std::nullopt;
}

// Moves a chassis between builds without clearing the source here. The source id goes along with
// the assignment, so the database function decides both sides together and a refused target leaves
// the source as it was.
base::Future<std::optional<std::string>> ChassisIntakeService::reassignChassis(
    std::int64_t fromBuildOrderId, std::int64_t toBuildOrderId) {
  const BuildOrder source = co_await BuildOrderService::instance().getBuildOrder(fromBuildOrderId);
  if (!source.hasChassis()) co_return "Source build has no chassis.";
  if (source.chassisIssuedAt) co_return "Chassis already issued; cannot reassign.";
  // The target gets the source's client, customer, job reference and machine serial as well as the
  // chassis description. Reading the VIN out of its optional relies on the hasChassis check above.
  co_return co_await assign(toBuildOrderId,
                            {.clientId = source.clientId,
                             .color = source.chassisColor,
                             .customerName = source.customerName,
                             .decoded = {.vin = *source.chassisVin,
                                         .modelYear = source.chassisYear,
                                         .make = source.chassisMake,
                                         .model = source.chassisModel,
                                         .trim = source.chassisTrim},
                             .jobRef = source.jobRef,
                             .lotId = source.chassisLotId,
                             .machineSerial = source.machineSerial,
                             .partId = source.chassisPartId,
                             .vin = *source.chassisVin},
                            fromBuildOrderId);
}

// Takes the chassis out of stock for a build that starts. A build with no chassis, or one already
// issued, succeeds without doing anything, so starting twice does not issue twice.
base::Future<std::optional<std::string>> ChassisIntakeService::issueChassisOnBuildStart(
    std::int64_t buildOrderId) {
  const BuildOrder order = co_await BuildOrderService::instance().getBuildOrder(buildOrderId);
  if (!order.hasChassis() || order.chassisIssuedAt) co_return std::nullopt;
  const auto org = co_await organizationId();
  if (!org) co_return "Not signed in.";
  // The part recorded on the build is preferred; the shared part is looked up only when the build
  // has none.
  const std::int64_t partId = order.chassisPartId ? *order.chassisPartId : co_await ensureChassisPart();
  co_await InventoryService::instance().ensureDefaultLocations();
  const base::Json refused = co_await SupaLoom::client()->rpc(
      "issue_chassis",
      {{"p_organization_id", *org}, {"p_build_order_id", buildOrderId}, {"p_part_id", partId}});
  if (refused.is_string()) co_return refused.get<std::string>();
  // Reached only when the issue went through; a refusal returns before it and leaves the build's
  // costs as they were.
  co_await BuildOrderService::instance().refreshWipCosts(buildOrderId);
  co_return std::nullopt;
}

}  // namespace app
