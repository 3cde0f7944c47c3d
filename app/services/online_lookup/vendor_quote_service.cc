/*
 * Turns a part number into a part id, reads that part's suppliers with their prices, and stores
 * the supplier and price of a purchase. forPartNumber and remember both resolve numbers through
 * partIdForNumber, which searches only the current organization's parts. The reads run in
 * sequence: the part, the approved suppliers, then the supplier rows, which PurchasingList ranks.
 * Those two callers log an exception and return an empty or false result, whereas partIdForNumber
 * called directly lets it through.
 */
#include "app/services/online_lookup/vendor_quote_service.h"

#include <exception>
#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/online_lookup/purchasing_list.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

// Changes only A to Z; other bytes, including those of UTF-8 letters, stay as they are, so the
// length is kept.
std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

VendorQuoteService& VendorQuoteService::instance() {
  static VendorQuoteService service;
  return service;
}

base::Future<std::optional<std::int64_t>> VendorQuoteService::partIdForNumber(
    std::string partNumber) {
  const std::string number = trimText(partNumber);
  if (number.empty()) co_return std::nullopt;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  auto query = SupaLoom::client()->from("parts");
  query.select("id, part_number").eq("organization_id", *org).ilike("part_number",
                                                                    supabase::likeLiteral(number));
  query.limit(5);
  const base::Json rows = co_await query.execute();
  // The query narrows the candidates and the loop below makes the final choice, by length and then
  // byte by byte, ignoring ASCII case. For "ab-1", "AB-1" is taken and "AB-12" fails on length.
  const std::string wanted = asciiLower(number);
  for (const auto& row : rows) {
    if (!row.contains("id") || !row["id"].is_number_integer()) continue;
    const std::string found =
        row.contains("part_number") && row["part_number"].is_string()
            ? row["part_number"].get<std::string>()
            : "";
    if (found.size() != number.size()) continue;
    bool same = true;
    // A * in the wanted number matches only a *, not any other character as it would in a pattern.
    for (std::size_t i = 0; i < number.size() && same; ++i)
      same = number[i] == '*' ? found[i] == '*'
                              : asciiLower(std::string(1, found[i])) == wanted.substr(i, 1);
    if (same) co_return row["id"].get<std::int64_t>();
  }
  co_return std::nullopt;
}

base::Future<VendorQuotes> VendorQuoteService::forPartNumber(std::optional<std::string> partNumber) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return VendorQuotes{};
  try {
    const auto partId = co_await partIdForNumber(partNumber.value_or(""));
    if (!partId) co_return VendorQuotes{};

    std::set<std::int64_t> approved;
    auto approvedQuery = SupaLoom::client()->from("approved_suppliers");
    approvedQuery.select("supplier_id").eq("organization_id", *org);
    for (const auto& row : co_await approvedQuery.execute())
      if (row.contains("supplier_id") && row["supplier_id"].is_number_integer())
        approved.insert(row["supplier_id"].get<std::int64_t>());

    // The same read with or without price_source, since a select that names an unknown column
    // fails as a whole. The supplier's name and notes come embedded in the row.
    const auto suppliersOf = [&](bool withPriceSource) {
      auto query = SupaLoom::client()->from("part_suppliers");
      query
          .select(std::string("supplier_id, unit_price, lead_time_days, preferred, ") +
                  (withPriceSource ? "price_source, " : "") +
                  "supplier:supplier_id(supplier_name, supplier_notes)")
          .eq("part_id", *partId);
      return query.execute();
    };
    base::Json rows;
    // co_await is not allowed inside a catch handler, so this flag carries the failure out and the
    // second read runs after it. If that read fails too, the outer catch returns the empty result.
    bool withPriceSource = true;
    try {
      rows = co_await suppliersOf(true);
    } catch (...) {
      withPriceSource = false;
    }
    // An older backend without the price's source: every price counts as unconfirmed.
    if (!withPriceSource) rows = co_await suppliersOf(false);

    std::vector<VendorPrice> prices;
    for (const auto& row : rows) {
      if (!row.contains("supplier_id") || !row["supplier_id"].is_number_integer()) continue;
      VendorPrice p;
      p.supplierId = row["supplier_id"].get<std::int64_t>();
      // Gives supplier something to refer to when the embedded record is missing; textIn then
      // finds no name and no notes.
      const base::Json none;
      const base::Json& supplier = row.contains("supplier") && row["supplier"].is_object()
                                       ? row["supplier"]
                                       : none;
      const auto textIn = [&](const char* key) -> std::optional<std::string> {
        if (!supplier.is_object() || !supplier.contains(key) || !supplier[key].is_string())
          return std::nullopt;
        return supplier[key].get<std::string>();
      };
      // A missing or blank name becomes the id, such as "Vendor 12".
      const std::string name = trimText(textIn("supplier_name").value_or(""));
      p.supplierName = name.empty() ? "Vendor " + std::to_string(p.supplierId) : name;
      p.approved = approved.contains(p.supplierId);
      if (row.contains("unit_price") && row["unit_price"].is_number())
        p.unitPrice = row["unit_price"].get<double>();
      if (row.contains("lead_time_days") && row["lead_time_days"].is_number_integer())
        p.leadTimeDays = row["lead_time_days"].get<std::int64_t>();
      p.preferred = row.contains("preferred") && row["preferred"].is_boolean() &&
                    row["preferred"].get<bool>();
      // False when the row has no price_source, and approvedForPart then rests on preferred alone.
      p.confirmedPrice = row.contains("price_source") && row["price_source"] == "confirmed";
      p.approvedForPart = p.confirmedPrice || p.preferred;
      p.shippingHint = PurchasingList::shippingHint(textIn("supplier_notes"));
      prices.push_back(std::move(p));
    }
    co_return VendorQuotes{.partId = partId, .prices = PurchasingList::ranked(prices)};
  } catch (...) {
    base::debugConsole("VendorQuoteService.forPartNumber: " +
                       base::describeError(std::current_exception()));
    co_return VendorQuotes{};
  }
}

base::Future<bool> VendorQuoteService::remember(std::optional<std::int64_t> partId,
                                                std::optional<std::string> partNumber,
                                                std::int64_t supplierId, Money unitPrice) {
  if (!AuthService::instance().currentOrganizationId()) co_return false;
  // Checked before any request, so a price of 0 or less never reaches the backend.
  if (unitPrice <= Money()) co_return false;
  try {
    // A given id is used as it is; the number matters only without one.
    if (!partId) partId = co_await partIdForNumber(partNumber.value_or(""));
    if (!partId) co_return false;
    const base::Json saved = co_await SupaLoom::client()->rpc(
        "remember_part_supplier", {{"p_part_id", *partId},
                                   {"p_supplier_id", supplierId},
                                   {"p_unit_price", unitPrice.toJson()}});
    // Only a JSON true counts as saved; null or another type gives false.
    co_return saved.is_boolean() && saved.get<bool>();
  } catch (...) {
    base::debugConsole("VendorQuoteService.remember: " +
                       base::describeError(std::current_exception()));
    co_return false;
  }
}

}  // namespace app
