/*
 * Runs the sourcing queries as coroutines: they take the organization id from AuthService, pass it
 * to the backend and turn the answered rows into records. forPart goes through compare, so it
 * shares that method's second, plainer read. exposure and whereUsed call backend procedures and
 * gather all pages, while possibleDuplicates makes one capped read and leaves the grouping to
 * PartDuplicateGroups. The service keeps no state between calls, and a row its record type refuses
 * fails the whole call.
 */
#include "app/services/sourcing/part_sourcing_service.h"

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {
namespace {

// The nested lists embed related rows as part_suppliers and, inside it, supplier, the keys the
// fromMap readers look up. A quote column read there has to be named here too, or it will look
// missing.
constexpr const char* kWithQuotes =
    "*, part_suppliers(supplier_id, supplier_part_number, unit_price, price_break_qty, "
    "price_quoted_at, lead_time_days, preferred, is_obsolete_at_vendor, supplier(supplier_name))";
constexpr int kDuplicateScanRows = 1000;

// Turns an empty optional into JSON null, so the procedure still gets the argument by name.
base::Json nullable(const auto& value) { return value ? base::Json(*value) : base::Json(nullptr); }

}  // namespace

PartSourcingService& PartSourcingService::instance() {
  // Allocated once and not deleted, so code running at program exit can still use it.
  static PartSourcingService* service = new PartSourcingService();
  return *service;
}

// The ids are taken by value because the coroutine still needs them after it suspends; a reference
// could outlive the caller's list.
base::Future<std::vector<PartSourcing>> PartSourcingService::compare(
    std::vector<std::int64_t> partIds) {
  std::vector<PartSourcing> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || partIds.empty()) co_return out;
  std::vector<base::Json> ids(partIds.begin(), partIds.end());
  const auto read = [&](const char* columns) {
    return SupaLoom::client()
        ->from("parts")
        .select(columns)
        .eq("organization_id", *org)
        .in("id", ids)
        .execute();
  };
  base::Json rows;
  // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and the
  // second read happens after it. Any failure of the first read leads there; a failure of the
  // second reaches the caller.
  bool plain = false;
  try {
    rows = co_await read(kWithQuotes);
  } catch (...) {
    plain = true;
  }
  if (plain) rows = co_await read("*");
  for (const base::Json& row : rows) out.push_back(PartSourcing::fromMap(row));
  // Finds the first occurrence, so with ids 7, 3, 7 part 7 has position 0 and part 3 position 1,
  // whatever order the backend answers in.
  const auto position = [&](std::int64_t id) {
    return std::find(partIds.begin(), partIds.end(), id) - partIds.begin();
  };
  std::stable_sort(out.begin(), out.end(), [&](const PartSourcing& a, const PartSourcing& b) {
    return position(a.id) < position(b.id);
  });
  co_return out;
}

base::Future<std::optional<PartSourcing>> PartSourcingService::forPart(std::int64_t partId) {
  auto parts = co_await compare({partId});
  // Empty when there is no organization or the id is not one of its parts.
  if (parts.empty()) co_return std::nullopt;
  co_return std::move(parts.front());
}

base::Future<std::vector<ObsolescenceExposure>> PartSourcingService::exposure() {
  std::vector<ObsolescenceExposure> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // In the procedure's own order, paged: a catalogue can hold more such parts than one answer.
  const supabase::Rows rows = co_await SupaLoom::client()
                                  ->rpcQuery("obsolescence_exposure", {{"p_org", *org}})
                                  .order("last_time_buy_date", /*ascending=*/true)
                                  .order("part_number", /*ascending=*/true)
                                  .order("part_id", /*ascending=*/true)
                                  .listAll();
  for (const auto& row : rows) out.push_back(ObsolescenceExposure::fromMap(row.toJson()));
  co_return out;
}

base::Future<std::vector<WhereUsedNode>> PartSourcingService::whereUsed(
    std::optional<std::int64_t> partId, std::optional<std::string> partNumber) {
  std::vector<WhereUsedNode> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // Each BOM comes once, so its id ends the procedure's order and pages cannot overlap.
  const supabase::Rows rows =
      co_await SupaLoom::client()
          ->rpcQuery("part_where_used", {{"p_org", *org},
                                         {"p_part_id", nullable(partId)},
                                         {"p_part_number", nullable(partNumber)}})
          .order("depth", /*ascending=*/true)
          .order("bom_name", /*ascending=*/true)
          .order("bom_id", /*ascending=*/true)
          .listAll();
  for (const auto& row : rows) out.push_back(WhereUsedNode::fromMap(row.toJson()));
  co_return out;
}

base::Future<std::vector<PossibleDuplicateGroup>> PartSourcingService::possibleDuplicates() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<PossibleDuplicateGroup>{};
  const base::Json rows = co_await SupaLoom::client()
                              ->from("parts")
                              .select("id, part_number, mfg_part_number, description, barcode")
                              .eq("organization_id", *org)
                              .eq("is_active", true)
                              .order("part_number")
                              .limit(kDuplicateScanRows)
                              .execute();
  // Groups form only among the rows read here; a part beyond the limit is not matched with any of
  // them.
  std::vector<CatalogPartIdentity> identities;
  for (const base::Json& row : rows) identities.push_back(CatalogPartIdentity::fromMap(row));
  co_return PartDuplicateGroups::detect(identities);
}

}  // namespace app
