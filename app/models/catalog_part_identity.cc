/*
 * Turns one backend row into the fields used to tell duplicate parts apart: a numeric id is
 * mandatory, while a text field stays empty when it is absent or not a string.
 */
#include "app/models/catalog_part_identity.h"

#include <stdexcept>

namespace app {

namespace {

std::optional<std::string> textOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

CatalogPartIdentity CatalogPartIdentity::fromMap(const base::Json& row) {
  const auto id = row.is_object() ? row.find("id") : row.end();
  // The object test runs before `id` is dereferenced, so an array or a null row gives the same
  // error as a missing id.
  if (!row.is_object() || id == row.end() || !id->is_number())
    throw std::invalid_argument("CatalogPartIdentity: a part row without a numeric id");
  // A float id loses its fraction in the cast: 12.0 gives 12.
  return CatalogPartIdentity{
      .id = id->is_number_float() ? static_cast<std::int64_t>(id->get<double>())
                                  : id->get<std::int64_t>(),
      .partNumber = textOf(row, "part_number"),
      .mfgPartNumber = textOf(row, "mfg_part_number"),
      .description = textOf(row, "description"),
      .barcode = textOf(row, "barcode"),
  };
}

}  // namespace app
