/*
 * Reads and changes an organization's stock through Supabase. Locations and moves are read and
 * written as table rows, while receipts, issues, counts and transfers each go out as one procedure
 * call. Without a current organization nothing is sent. A procedure's answer is sorted into a
 * refusal, handed back as text, or a success, which raises a change of "parts". Backend exceptions
 * reach the caller, apart from a duplicate location name. The class has no fields, so calls affect
 * each other only through the database.
 */
#include "app/services/inventory/inventory_service.h"

#include <cmath>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

// Hands back a copy of the id, so the value a method holds stays the same across its co_awaits
// even if the context is cleared or replaced meanwhile.
std::optional<std::string> currentOrganization() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) return std::nullopt;
  return context->organizationId;
}

// Tests whether the optional holds a value, not what the value is: 0 and an empty text are sent as
// they are. A receipt with unit cost 0 therefore differs from one with no unit cost.
base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

// A quantity the JSON cannot carry (not finite) goes as null, which the procedures refuse.
base::Json quantityValue(double quantity) {
  return std::isfinite(quantity) ? base::Json(quantity) : base::Json(nullptr);
}

constexpr const char* kUniqueViolation = "23505";

// Inserts a location; none when the organization already has one of that name.
base::Future<std::optional<std::int64_t>> insertLocation(const std::string& org,
                                                         const std::string& name,
                                                         const std::string& locationType) {
  auto insert = SupaLoom::client()->from("storage_locations");
  insert.insert({{"organization_id", org}, {"name", name}, {"location_type", locationType}})
      .select("id");
  try {
    const base::Json row = co_await insert.single();
    co_return StorageLocationsRow(row).id();
  } catch (const supabase::PostgrestException& e) {
    // Only a taken name becomes an empty answer; other database errors are thrown on. Letting the
    // insert fail, instead of looking the name up first, leaves no gap in which two windows could
    // both find it free.
    if (e.code() != kUniqueViolation) throw;
  }
  co_return std::nullopt;
}

}  // namespace

InventoryService& InventoryService::instance() {
  static InventoryService service;
  return service;
}

base::Future<std::vector<StorageLocationsRow>> InventoryService::listLocations() {
  std::vector<StorageLocationsRow> out;
  const auto org = currentOrganization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("storage_locations");
  query.select("*").eq("organization_id", *org).eq("is_active", true).order("name");
  const base::Json rows = co_await query.list();
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<int> InventoryService::ensureDefaultLocations() {
  co_return static_cast<int>((co_await defaultedLocations()).size());
}

// An organization with no active location goes through a list, two inserts and a second list, and
// gets 2 rows. If it holds an inactive "Warehouse", that insert answers none, just "Service Truck"
// is added and the result has 1 row.
base::Future<std::vector<StorageLocationsRow>> InventoryService::defaultedLocations() {
  const auto org = currentOrganization();
  if (!org) co_return std::vector<StorageLocationsRow>{};
  auto existing = co_await listLocations();
  if (!existing.empty()) co_return existing;
  // A name an inactive location (or another window, just now) holds is not made twice.
  for (const auto& [name, type] :
       {std::pair{"Warehouse", "warehouse"}, std::pair{"Service Truck", "truck"}})
    co_await insertLocation(*org, name, type);
  co_return co_await listLocations();
}

base::Future<std::optional<std::int64_t>> InventoryService::createLocation(
    const std::string& name, const std::string& locationType) {
  const auto org = currentOrganization();
  const std::string trimmed = trimmedText(name);
  if (!org || trimmed.empty()) co_return std::nullopt;
  co_return co_await insertLocation(*org, trimmed, locationType);
}

base::Future<std::optional<std::string>> InventoryService::setLocationCustodian(
    std::optional<std::string> custodianUserId, std::int64_t locationId) {
  const auto org = currentOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  auto update = SupaLoom::client()->from("storage_locations");
  // Both filters have to match. An id that belongs to another organization, or to no location,
  // updates no rows, and the method still answers none as it does after a success.
  update
      .update({{"custodian_user_id", orNull(custodianUserId)},
               {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", locationId)
      .eq("organization_id", *org);
  co_await update.execute();
  co_return std::nullopt;
}

base::Future<std::vector<InventoryMovesRow>> InventoryService::recentMoves() {
  std::vector<InventoryMovesRow> out;
  const auto org = currentOrganization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("inventory_moves");
  // Moves can share a created_at, so the id settles their order; without it the cut at 25 could
  // fall differently from one read to the next.
  query.select("*").eq("organization_id", *org).order("created_at").order("id").limit(25);
  const base::Json rows = co_await query.list();
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<std::optional<std::string>> InventoryService::transferInventory(
    std::int64_t fromLocationId, std::int64_t partId, std::int64_t toLocationId, double quantity,
    std::optional<std::string> barcode, std::optional<std::int64_t> jobId,
    std::optional<std::string> notes) {
  if (fromLocationId == toLocationId)
    co_return std::optional<std::string>("Source and destination must differ.");
  const auto org = currentOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  const base::Json refusal = co_await SupaLoom::client()->rpc(
      "transfer_inventory", {{"p_organization_id", *org},
                             {"p_from_location_id", fromLocationId},
                             {"p_part_id", partId},
                             {"p_to_location_id", toLocationId},
                             {"p_quantity", quantity},
                             {"p_barcode", orNull(barcode)},
                             {"p_job_id", orNull(jobId)},
                             {"p_notes", orNull(notes)}});
  // A text is a refusal and an answer of another type counts as done, so the type is the whole
  // test. Returning here keeps a refused transfer from raising a change or being tracked.
  if (refusal.is_string()) co_return refusal.get<std::string>();
  TableChanges::raise("parts");
  // The event carries a rounded quantity: 2.5 is tracked as 3, as std::round takes halves away
  // from zero. The procedure was sent 2.5 itself.
  co_await AnalyticsService::instance().track("inventory_transferred",
                                              {{"part_id", partId},
                                               {"from", fromLocationId},
                                               {"to", toLocationId},
                                               {"quantity", std::round(quantity)}});
  co_return std::nullopt;
}

// `details` is taken by value, so the coroutine owns its texts while it waits. The quantity's sign
// is not looked at here, unlike in issueInventory, and the tracked quantity keeps its fraction,
// unlike a transfer's.
base::Future<std::optional<std::string>> InventoryService::receiveInventory(
    std::int64_t locationId, std::int64_t partId, double quantity, ReceiptDetails details) {
  const auto org = currentOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  const base::Json refusal = co_await SupaLoom::client()->rpc(
      "receive_inventory", {{"p_organization_id", *org},
                            {"p_location_id", locationId},
                            {"p_part_id", partId},
                            {"p_quantity", quantityValue(quantity)},
                            {"p_unit_cost", orNull(details.unitCost)},
                            {"p_source_type", details.sourceType},
                            {"p_barcode", orNull(details.barcode)},
                            {"p_build_order_id", orNull(details.buildOrderId)},
                            {"p_expiry_date", orNull(details.expiryDate)},
                            {"p_lot_number", orNull(details.lotNumber)},
                            {"p_notes", orNull(details.notes)},
                            {"p_purchase_order_id", orNull(details.purchaseOrderId)},
                            {"p_purchase_order_item_id", orNull(details.purchaseOrderItemId)},
                            {"p_serial_number", orNull(details.serialNumber)},
                            {"p_supplier_id", orNull(details.supplierId)}});
  if (refusal.is_string()) co_return refusal.get<std::string>();
  TableChanges::raise("parts");
  co_await AnalyticsService::instance().track(
      "inventory_received",
      {{"part_id", partId}, {"location_id", locationId}, {"quantity", quantity}});
  co_return std::nullopt;
}

base::Future<InventoryIssueResult> InventoryService::issueInventory(
    std::int64_t locationId, std::optional<std::string> notes, std::int64_t partId,
    std::optional<std::string> serialNumber, double quantity,
    std::optional<std::int64_t> buildOrderMaterialId, std::optional<std::string> lotNumber) {
  InventoryIssueResult out;
  // Written as a negation so that NaN is refused too: NaN > 0 is false, whereas a test for
  // quantity <= 0 would let it pass. Positive infinity gets past this line and is sent as null by
  // quantityValue.
  if (!(quantity > 0)) {
    out.error = "Quantity must be positive.";
    co_return out;
  }
  const auto org = currentOrganization();
  if (!org) {
    out.error = "Not signed in.";
    co_return out;
  }
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "issue_inventory", {{"p_organization_id", *org},
                          {"p_location_id", locationId},
                          {"p_part_id", partId},
                          {"p_quantity", quantityValue(quantity)},
                          {"p_notes", orNull(notes)},
                          {"p_serial_number", orNull(serialNumber)},
                          {"p_lot_number", orNull(lotNumber)},
                          {"p_build_order_material_id", orNull(buildOrderMaterialId)}});
  // This procedure answers an object and not a bare text, as a success also has values to give
  // back. The error is read first; with one set, unitCost stays 0, lotId stays empty and no change
  // is raised.
  if (answer.contains("error") && answer["error"].is_string()) {
    out.error = answer["error"].get<std::string>();
    co_return out;
  }
  TableChanges::raise("parts");
  if (answer.contains("unit_cost") && answer["unit_cost"].is_number())
    out.unitCost = answer["unit_cost"].get<double>();
  if (answer.contains("lot_id") && answer["lot_id"].is_number_integer())
    out.lotId = answer["lot_id"].get<std::int64_t>();
  co_return out;
}

// Sends the counted figure itself, not a difference, so the caller needs no earlier stock figure.
// 0 and negative numbers are passed on as they are, and NaN or infinity as null.
base::Future<std::optional<std::string>> InventoryService::setQuantityAtLocation(
    std::int64_t locationId, std::optional<std::string> notes, std::int64_t partId,
    double quantity) {
  const auto org = currentOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  const base::Json refusal = co_await SupaLoom::client()->rpc(
      "set_quantity_at_location", {{"p_organization_id", *org},
                                   {"p_location_id", locationId},
                                   {"p_part_id", partId},
                                   {"p_quantity", quantityValue(quantity)},
                                   {"p_notes", orNull(notes)}});
  if (refusal.is_string()) co_return refusal.get<std::string>();
  TableChanges::raise("parts");
  co_return std::nullopt;
}

// Answers the text of the first broken rule, or none. It reads just its arguments, so it needs no
// organization and sends no request. A mode other than "lot" or "serial" passes unchecked.
// receiveInventory and issueInventory do not run these rules themselves.
std::optional<std::string> InventoryService::validateTracking(
    bool receiving, const std::optional<std::string>& lotNumber,
    const std::optional<std::string>& serialNumber, const std::string& trackingMode,
    double quantity) {
  if (trackingMode == "lot" && trimmedText(lotNumber).empty())
    return "Lot number is required for this part.";
  if (trackingMode == "serial" && trimmedText(serialNumber).empty())
    return "Serial number is required for this part.";
  // A receipt of 3 without a serial number is told about the number first, as that check comes
  // earlier. With a number, receiving 3 or 0.5 is refused here, while issuing 3 passes.
  if (trackingMode == "serial" && receiving && quantity != 1)
    return "Serial-tracked parts must be received one at a time.";
  return std::nullopt;
}

}  // namespace app
