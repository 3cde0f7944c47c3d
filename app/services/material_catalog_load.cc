// The catalog read from the backend; kept apart from the matching, which needs no backend.
#include <exception>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/material_inventory_matcher.h"
#include "base/debug_log.h"
#include "platform/supabase/rows.h"

namespace app {
namespace {

std::int64_t idOf(const supabase::Row& row) {
  const auto v = row.find("id");
  if (!v || !v->isNumber()) throw std::runtime_error("parts.id is not a number");
  if (v->isInteger()) return v->integer();
  return static_cast<std::int64_t>(v->real());
}

}  // namespace

MaterialCatalogPart MaterialCatalogPart::fromMap(const supabase::Row& row) {
  using supabase::optionalColumn;
  MaterialCatalogPart p;
  p.id = idOf(row);
  p.partNumber = optionalColumn<std::string>(row, "part_number");
  p.mfgPartNumber = optionalColumn<std::string>(row, "mfg_part_number");
  p.description = optionalColumn<std::string>(row, "description");
  p.barcode = optionalColumn<std::string>(row, "barcode");
  optionalColumn<std::string>(row, "unit");  // checked, not kept
  p.cost = optionalColumn<double>(row, "cost");
  p.price = optionalColumn<double>(row, "price");
  p.quantity = optionalColumn<double>(row, "quantity");
  return p;
}

base::Future<MaterialCatalog> MaterialInventoryMatcher::loadCatalog() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return MaterialCatalog();
  std::vector<MaterialCatalogPart> parts;
  try {
    // The server caps the rows of one answer (1000 by default), below our limit: pages by id,
    // until a page comes back empty or the limit is reached.
    std::optional<std::int64_t> after;
    while (parts.size() < static_cast<std::size_t>(kMaxParts)) {
      auto page = SupaLoom::client()->from("parts");
      page.select(
              "id, part_number, mfg_part_number, description, barcode, unit, cost, price, "
              "quantity")
          .eq("organization_id", *org)
          .order("id", true)
          .limit(kMaxParts - static_cast<std::int64_t>(parts.size()));
      if (after) page.gt("id", *after);
      const supabase::Rows rows = co_await page.list();
      if (rows.empty()) break;
      for (const supabase::Row& row : rows) parts.push_back(MaterialCatalogPart::fromMap(row));
      after = parts.back().id;
    }
  } catch (...) {
    base::debugConsole("MaterialInventoryMatcher.loadCatalog: " +
                       base::describeError(std::current_exception()));
    co_return MaterialCatalog();
  }
  co_return MaterialCatalog(std::move(parts));
}

}  // namespace app
