/*
 * Waits for the shared catalog service's part list and returns each row's data in the same order,
 * adding no filter.
 */
#include "app/pricebook/pricebook_parts.h"

#include "app/services/parts/part_catalog_service.h"

namespace app {

base::Future<std::vector<base::Json>> loadPricebookParts() {
  std::vector<PartsRow> rows = co_await PartCatalogService::instance().listParts();
  std::vector<base::Json> out;
  out.reserve(rows.size());
  for (const PartsRow& row : rows) out.push_back(row.data());
  co_return out;
}

}  // namespace app
