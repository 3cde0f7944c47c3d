/*
 * Finds, creates and updates the machines of the signed-in organization and ties build orders to
 * them. The central path takes a build order, follows its link or looks for its VIN and then its
 * serial, inserts a machine when neither matches, and writes the link back to the order. Shipping
 * first runs its checks, then records the shipment on the machine and its build and, if the
 * settings ask for it, adds a timeline entry. The organization is read at the start of each
 * backend operation, which ends early without one.
 */
#include "app/services/machines/machine_service.h"

#include <algorithm>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/postgrest.h"

namespace app {
namespace {

using base::Json;

std::string nowUtcText() { return base::DateTime::nowUtc().toIso8601String(); }

template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Absent, empty and whitespace-only all count as blank.
bool blank(const std::optional<std::string>& text) { return !text || trimText(*text).empty(); }

// Only "complete" counts as delivered; every other order status leaves the machine in build.
std::string machineStatusFor(const BuildOrder& order) {
  return order.status == "complete" ? "delivered" : "in_build";
}

}  // namespace

MachineService& MachineService::instance() {
  static MachineService* service = new MachineService();
  return *service;
}

std::string MachineService::shippingFieldLabel(std::string_view key) {
  for (const auto& [k, label] : OrgWorkflowSettings::shippingFieldLabels())
    if (k == key) return label;
  // An unknown key stands for itself, so a message built from it still names the field.
  return std::string(key);
}

// Looks for one machine whose column equals the value, ignoring case. None means no match; more
// than one match in the "*" branch raises an error.
base::Future<std::optional<Json>> MachineService::findByIdentifier(std::string org,
                                                                   std::string column,
                                                                   std::string value) {
  // A "*" matches any one character in the pattern; the rows are then held to the exact text.
  const std::string pattern = supabase::likeLiteral(value);
  auto query = SupaLoom::client()->from("machines");
  query.select("*").eq("organization_id", org).ilike(column, pattern);
  // Without a "*" the pattern needs no second check, and the backend can be asked for the single
  // row directly.
  if (value.find('*') == std::string::npos) co_return co_await query.maybeSingle();
  // For "AB*1" the pattern also brings in "ABX1", which this comparison drops; "ab*1" is kept
  // because both sides are lower-cased.
  const std::string wanted = toLowerText(value);
  std::optional<Json> found;
  for (const Json& row : static_cast<Json>(co_await query.list())) {
    const auto v = base::json::optional<std::string>(row, column);
    if (!v || toLowerText(*v) != wanted) continue;
    // PGRST116 with status 406 is what PostgREST reports when a single-row request matches several
    // rows, so callers can treat a duplicate found here as one reported by the backend.
    if (found) throw supabase::PostgrestException(406, "PGRST116", "more than one machine matches",
                                                  "", "");
    found = row;
  }
  co_return found;
}

// Gives the machine that belongs to a build, creating it if needed. None means there is no
// organization, or the order has no VIN, serial or customer name to identify a machine by.
base::Future<std::optional<MachineRecord>> MachineService::ensureForBuildOrder(BuildOrder order) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  const std::string org = *organizationId;

  // An existing link is returned as it stands, with no write. If the linked machine is not found
  // in this organization, the search goes on by VIN and serial.
  if (order.machineId) {
    if (auto linked = co_await getById(*order.machineId)) co_return linked;
  }

  std::optional<std::string> vin, serial;
  // " 1ftx9 " becomes "1FTX9", while a serial is only trimmed and keeps its case.
  if (order.chassisVin) vin = toUpperText(trimText(*order.chassisVin));
  if (order.machineSerial) serial = trimText(*order.machineSerial);
  // A value of spaces leaves an empty string in the optional, so the flags, not the optionals, say
  // whether there is something to search for.
  const bool hasVin = vin && !vin->empty();
  const bool hasSerial = serial && !serial->empty();
  // A customer name alone is enough to go on; with nothing to look up, that leads straight to the
  // insert.
  if (!hasVin && !hasSerial && blank(order.customerName)) co_return std::nullopt;

  // The serial is tried only when the VIN finds nothing, so the VIN decides if the two belong to
  // different machines. A coroutine lambda reads its captures from the lambda object, so this must
  // stay a named local that outlives each awaited call.
  const auto lookUp = [&]() -> base::Future<std::optional<Json>> {
    std::optional<Json> row;
    if (hasVin) row = co_await findByIdentifier(org, "chassis_vin", *vin);
    if (!row && hasSerial) row = co_await findByIdentifier(org, "machine_serial", *serial);
    co_return row;
  };
  // Writes the machine's id to the order, so the next call for a freshly read order can return
  // early through the link.
  const auto linkBuild = [&](const std::string& machineId) -> base::Future<void> {
    co_await SupaLoom::client()
        ->from("build_orders")
        .update({{"machine_id", machineId}, {"updated_at", nowUtcText()}})
        .eq("id", order.id)
        .execute();
  };

  std::optional<Json> existing = co_await lookUp();
  if (!existing) {
    // Serial first, then VIN, then the order number: an order with only a customer name gets a
    // machine named after its order number.
    const std::string displayName = hasSerial ? *serial : hasVin ? *vin : order.orderNumber;
    // Stays empty when the insert hits a unique violation, which is what sends control on to the
    // second lookup. That lookup awaits, so it has to be outside the catch block.
    std::optional<Json> inserted;
    try {
      inserted = co_await SupaLoom::client()
                     ->from("machines")
                     .insert({{"organization_id", org},
                              {"chassis_vin", orNull(vin)},
                              {"machine_serial", orNull(serial)},
                              {"display_name", displayName},
                              {"client_id", orNull(order.clientId)},
                              {"customer_name", orNull(order.customerName)},
                              {"chassis_year", orNull(order.chassisYear)},
                              {"chassis_make", orNull(order.chassisMake)},
                              {"chassis_model", orNull(order.chassisModel)},
                              {"chassis_trim", orNull(order.chassisTrim)},
                              {"chassis_color", orNull(order.chassisColor)},
                              {"chassis_lot_id", orNull(order.chassisLotId)},
                              {"current_build_order_id", order.id},
                              {"status", machineStatusFor(order)}})
                     .select("*")
                     .single();
    } catch (...) {
      // Another ensure stored the same VIN or serial first: carry on with its machine.
      if (!supabase::isUniqueViolation(std::current_exception())) throw;
    }
    // The insert already carried the order's details, so only the link remains to be written. It
    // comes second because it needs the new machine's id.
    if (inserted) {
      MachineRecord machine = MachineRecord::fromMap(*inserted);
      co_await linkBuild(machine.id);
      co_return machine;
    }
    // Reads the row that won the race. If the violation came from something other than this VIN or
    // serial, there may be none, and the call raises an error.
    existing = co_await lookUp();
    if (!existing) throw std::runtime_error("The machine of this build could not be found.");
  }

  const MachineRecord found = MachineRecord::fromMap(*existing);
  // The found machine is moved to this build: its current build and status are replaced whatever
  // they were before.
  Json changes{{"current_build_order_id", order.id},
               {"status", machineStatusFor(order)},
               {"updated_at", nowUtcText()}};
  // Only details the order has are added, so an absent one leaves the machine's stored value as it
  // is.
  if (hasVin) changes["chassis_vin"] = *vin;
  if (hasSerial) changes["machine_serial"] = *serial;
  if (order.customerName) changes["customer_name"] = *order.customerName;
  if (order.clientId) changes["client_id"] = *order.clientId;
  if (order.chassisYear) changes["chassis_year"] = *order.chassisYear;
  if (order.chassisMake) changes["chassis_make"] = *order.chassisMake;
  if (order.chassisModel) changes["chassis_model"] = *order.chassisModel;
  if (order.chassisTrim) changes["chassis_trim"] = *order.chassisTrim;
  if (order.chassisColor) changes["chassis_color"] = *order.chassisColor;
  if (order.chassisLotId) changes["chassis_lot_id"] = *order.chassisLotId;
  co_await SupaLoom::client()->from("machines").update(changes).eq("id", found.id).execute();
  co_await linkBuild(found.id);
  // Read back after the update, so the returned record shows the merged row and not the one found
  // earlier.
  co_return co_await getById(found.id);
}

// The organization is part of the filter, so the id of a machine in another organization reads as
// not found.
base::Future<std::optional<MachineRecord>> MachineService::getById(std::string machineId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  const auto row = co_await SupaLoom::client()
                       ->from("machines")
                       .select("*")
                       .eq("organization_id", *organizationId)
                       .eq("id", machineId)
                       .maybeSingle();
  if (!row) co_return std::nullopt;
  co_return MachineRecord::fromMap(*row);
}

base::Future<std::vector<MachineRecord>> MachineService::list(std::string search) {
  std::vector<MachineRecord> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  const Json rows = co_await SupaLoom::client()
                        ->from("machines")
                        .select("*")
                        .eq("organization_id", *organizationId)
                        .order("updated_at")
                        .limit(100)
                        .list();
  // Matching is done here on the fetched rows, trimmed and lower-cased on the search side. A blank
  // search keeps every row.
  const std::string needle = toLowerText(trimText(search));
  for (const Json& row : rows) {
    MachineRecord m = MachineRecord::fromMap(row);
    if (!needle.empty()) {
      // Finds the text anywhere in the field, so " sn-4 " finds a machine with the serial "SN-4".
      // An absent field never matches.
      const auto has = [&](const std::optional<std::string>& v) {
        return v && toLowerText(*v).find(needle) != std::string::npos;
      };
      if (!has(m.chassisVin) && !has(m.machineSerial) && !has(m.displayName) &&
          !has(m.customerName))
        continue;
    }
    out.push_back(std::move(m));
  }
  co_return out;
}

// The status is written as given and not compared with the known ones. Backend errors come back as
// text, which lets other services hand the result straight to their own callers.
base::Future<std::optional<std::string>> MachineService::updateStatus(std::string machineId,
                                                                      std::string status) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return kNotSignedIn;
  try {
    co_await SupaLoom::client()
        ->from("machines")
        .update({{"status", status}, {"updated_at", nowUtcText()}})
        .eq("id", machineId)
        .eq("organization_id", *organizationId)
        .execute();
  } catch (...) {
    co_return "Could not update status: " + base::describeError(std::current_exception());
  }
  co_return std::nullopt;
}

base::Future<std::vector<BuildOrder>> MachineService::listBuildsForMachine(std::string machineId) {
  std::vector<BuildOrder> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  // The embedded assembly_boms columns arrive within each order's row, which saves a second
  // request per build.
  const Json rows = co_await SupaLoom::client()
                        ->from("build_orders")
                        .select("*, assembly_boms(name, assembly_number, finished_part_id)")
                        .eq("organization_id", *organizationId)
                        .eq("machine_id", machineId)
                        .order("created_at")
                        .order("id")
                        .listAll();
  for (const Json& row : rows) out.push_back(BuildOrder::fromMap(row));
  co_return out;
}

// Marks a machine as shipped, with or without a build. None means success, otherwise the text says
// what stopped it. All checks come before the first write, so a refused shipment changes nothing.
base::Future<std::optional<std::string>> MachineService::shipMachine(
    std::optional<std::int64_t> buildOrderId, std::string machineId,
    std::map<std::string, std::string> shippingInfo) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return kNotSignedIn;
  const std::string org = *organizationId;
  // The settings and the readiness check are read outside the try block, so an exception from
  // either reaches the caller instead of becoming a message.
  const OrgWorkflowSettings settings = co_await OrgWorkflowSettingsService::instance().getSettings();
  if (buildOrderId) {
    // A value here is the reason the build may not ship yet, and it is passed on unchanged.
    if (auto reason = co_await BuildOrderService::instance().assertReadyToShip(*buildOrderId))
      co_return reason;
  }
  if (settings.requireShippingInfoToShip) {
    // Stops at the first field that is missing or blank, in the order of the settings, so the
    // message names one field at a time. A carrier of " " counts as missing.
    for (const std::string& key : settings.requiredShippingFields) {
      const auto it = shippingInfo.find(key);
      if (it == shippingInfo.end() || trimText(it->second).empty())
        co_return "Shipping requires: " + shippingFieldLabel(key);
    }
  }
  // Starts as an object so that a shipment without details is stored as {} and not as null.
  Json stored = Json::object();
  for (const auto& [key, value] : shippingInfo) {
    std::string v = trimText(value);
    // Blank values are left out, so for the code below a key that is present is also filled.
    if (!v.empty()) stored[key] = std::move(v);
  }
  try {
    // One timestamp serves every write, so the machine and its build show the same shipping time.
    const std::string now = nowUtcText();
    co_await SupaLoom::client()
        ->from("machines")
        .update({{"shipping_info", stored},
                 {"shipped_at", now},
                 {"status", "shipped"},
                 {"updated_at", now}})
        .eq("id", machineId)
        .eq("organization_id", org)
        .execute();
    // The build gets the same details and time as the machine; its own status is not changed here.
    if (buildOrderId) {
      co_await SupaLoom::client()
          ->from("build_orders")
          .update({{"shipping_info", stored}, {"shipped_at", now}, {"updated_at", now}})
          .eq("id", *buildOrderId)
          .execute();
    }
    // The notice is a timeline entry visible to the customer. It is inserted directly because
    // MachineProcessUpdateService::create would follow the stage "service" and move the machine
    // from "shipped" to "in_service".
    if (settings.notifyCustomerOnShip) {
      std::string notes = "Machine shipped";
      // Adds only details that were stored: tracking number "123" and destination "Ohio" without a
      // carrier give "Machine shipped · tracking 123 · to Ohio".
      const auto add = [&](const char* key, const char* prefix) {
        if (stored.contains(key)) notes += " · " + std::string(prefix) + stored[key].get<std::string>();
      };
      add("carrier", "via ");
      add("tracking_number", "tracking ");
      add("destination", "to ");
      const auto& user = AuthService::instance().currentUser();
      co_await SupaLoom::client()
          ->from("machine_process_updates")
          .insert({{"organization_id", org},
                   {"machine_id", machineId},
                   {"build_order_id", orNull(buildOrderId)},
                   {"process_type", "shipping"},
                   {"lifecycle_stage", "service"},
                   {"title", "Shipped"},
                   {"notes", notes},
                   {"created_by", user ? Json(user->id) : Json(nullptr)},
                   {"visible_to_customer", true}})
          .execute();
    }
  } catch (...) {
    co_return "Could not ship: " + base::describeError(std::current_exception());
  }
  co_return std::nullopt;
}

}  // namespace app
