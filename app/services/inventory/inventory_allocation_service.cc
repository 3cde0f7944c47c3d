/*
 * Reads, sums, creates and rebuilds the stock reservations of the current organization. Each
 * operation first asks AuthService for that organization and goes no further without one: the
 * reads and rebuilds give an empty result or 0, while a new reservation throws. Whole rows from
 * the table, listed or just inserted, pass through the one strict row reader; the per-part sums
 * take their two columns directly. Rebuilds run as backend procedures that are given the
 * organization's id and answer with a count. The service object holds no data of its own, so its
 * calls need no set order.
 */
#include "app/services/inventory/inventory_allocation_service.h"

#include <cstdio>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

// Treats a missing column, a null and a value of another type alike, as no text, so a bad optional
// column does not make the row unreadable.
std::optional<std::string> optionalText(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Ten characters and the terminator fit the 16-byte buffer for a four-digit year. The time of day
// is dropped: 24 December 2026 at 23:30 becomes 2026-12-24.
std::string dateOf(const base::DateTime& when) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year(), when.month(), when.day());
  return text;
}

}  // namespace

InventoryAllocation InventoryAllocation::fromMap(const base::Json& row) {
  if (!row.is_object()) throw std::invalid_argument("allocation row is not an object");
  // A fraction such as 1.5 or the text "1" is refused, not rounded or converted, so a record
  // cannot carry a key the row did not hold.
  const auto integer = [&](const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer())
      throw std::invalid_argument(std::string("allocation ") + key + " is not an integer");
    return it->get<std::int64_t>();
  };
  InventoryAllocation out;
  out.id = integer("id");
  out.partId = integer("part_id");
  const auto quantity = row.find("quantity");
  if (quantity == row.end() || !quantity->is_number())
    throw std::invalid_argument("allocation quantity is not a number");
  out.quantity = quantity->get<double>();
  out.sourceType = optionalText(row, "source_type");
  // Unlike the two keys above, a source id of the wrong kind is left empty and the row is still
  // accepted.
  if (const auto it = row.find("source_id"); it != row.end() && it->is_number_integer())
    out.sourceId = it->get<std::int64_t>();
  out.status = optionalText(row, "status");
  if (const auto needBy = optionalText(row, "need_by"))
    out.needBy = base::DateTime::tryParse(*needBy);
  out.notes = optionalText(row, "notes");
  out.partNumber = optionalText(row, "part_number");
  out.description = optionalText(row, "description");
  return out;
}

InventoryAllocationService& InventoryAllocationService::instance() {
  static InventoryAllocationService service;
  return service;
}

base::Future<std::vector<InventoryAllocation>> InventoryAllocationService::listOpen() {
  std::vector<InventoryAllocation> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("inventory_allocations");
  // Rows with the same need-by fall back to the id, which keeps their order fixed between calls.
  query.select("*")
      .eq("organization_id", *org)
      .eq("status", "open")
      .order("need_by", /*ascending=*/false, /*nullsFirst=*/false)
      .order("id");
  const base::Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(InventoryAllocation::fromMap(row));
  co_return out;
}

base::Future<std::map<std::int64_t, double>> InventoryAllocationService::openQtyByPart() {
  std::map<std::int64_t, double> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // Only the sums are wanted: the two columns, read in ranges at once.
  auto query = SupaLoom::client()->from("inventory_allocations");
  query.select("id,part_id,quantity").eq("organization_id", *org).eq("status", "open");
  for (const auto& row : co_await query.listByKeyRanges("id")) {
    // A row lacking either value adds nothing. A part met for the first time starts at 0, so rows
    // of 2.5 and 4 give 6.5; a part with no open rows is absent from the map.
    const auto part = supabase::optionalColumn<std::int64_t>(row, "part_id");
    const auto quantity = supabase::optionalColumn<double>(row, "quantity");
    if (part && quantity) out[*part] += *quantity;
  }
  co_return out;
}

base::Future<InventoryAllocation> InventoryAllocationService::allocate(
    std::int64_t partId, double quantity, const std::string& sourceType, std::int64_t sourceId,
    std::optional<base::DateTime> needBy, std::optional<std::string> notes) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error("Organization required");
  auto insert = SupaLoom::client()->from("inventory_allocations");
  // Selecting the inserted row is what lets the returned record carry its id. A missing date or
  // note is sent as an explicit null.
  insert
      .insert({{"organization_id", *org},
               {"part_id", partId},
               {"quantity", quantity},
               {"source_type", sourceType},
               {"source_id", sourceId},
               {"need_by", needBy ? base::Json(dateOf(*needBy)) : base::Json(nullptr)},
               {"notes", notes ? base::Json(*notes) : base::Json(nullptr)},
               {"status", "open"}})
      .select("*");
  co_return InventoryAllocation::fromMap(co_await insert.single());
}

base::Future<int> InventoryAllocationService::syncFromOpenJobs() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return 0;
  const base::Json made =
      co_await SupaLoom::client()->rpc("rebuild_job_allocations", {{"p_organization_id", *org}});
  co_return made.get<int>();
}

base::Future<int> InventoryAllocationService::syncFromOpenSalesOrders() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return 0;
  const base::Json made = co_await SupaLoom::client()->rpc("rebuild_sales_order_allocations",
                                                           {{"p_organization_id", *org}});
  co_return made.get<int>();
}

}  // namespace app
