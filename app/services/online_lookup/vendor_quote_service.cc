#include "app/services/online_lookup/vendor_quote_service.h"

#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The number itself as an ILIKE pattern: its own "%", "_" and "\" are escaped, and "*", which
// the REST dialect reads as "%", stands as any one character (the rows are compared after).
std::string exactPattern(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c == '*' ? '_' : c;
  }
  return out;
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
                                                                    exactPattern(number));
  query.limit(5);
  const base::Json rows = co_await query.execute();
  const std::string wanted = asciiLower(number);
  for (const auto& row : rows) {
    if (!row.contains("id") || !row["id"].is_number_integer()) continue;
    const std::string found =
        row.contains("part_number") && row["part_number"].is_string()
            ? row["part_number"].get<std::string>()
            : "";
    if (found.size() != number.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < number.size() && same; ++i)
      same = number[i] == '*' ? found[i] == '*'
                              : asciiLower(std::string(1, found[i])) == wanted.substr(i, 1);
    if (same) co_return row["id"].get<std::int64_t>();
  }
  co_return std::nullopt;
}

base::Future<bool> VendorQuoteService::remember(std::optional<std::int64_t> partId,
                                                std::optional<std::string> partNumber,
                                                std::int64_t supplierId, Money unitPrice) {
  if (!AuthService::instance().currentOrganizationId()) co_return false;
  if (unitPrice <= Money()) co_return false;
  try {
    if (!partId) partId = co_await partIdForNumber(partNumber.value_or(""));
    if (!partId) co_return false;
    const base::Json saved = co_await SupaLoom::client()->rpc(
        "remember_part_supplier", {{"p_part_id", *partId},
                                   {"p_supplier_id", supplierId},
                                   {"p_unit_price", unitPrice.toJson()}});
    co_return saved.is_boolean() && saved.get<bool>();
  } catch (...) {
    base::debugConsole("VendorQuoteService.remember: " +
                       base::describeError(std::current_exception()));
    co_return false;
  }
}

}  // namespace app
