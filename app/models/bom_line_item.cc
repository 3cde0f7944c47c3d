/*
 * Writes a BOM line as a JSON object with a fixed set of eight keys.
 */
#include "app/models/bom_line_item.h"

namespace app {

namespace {
template <typename T>
base::Json orNull(const std::optional<T>& value) {
  // A default-constructed Json is null, so an unset value keeps its key and stays distinct from an
  // empty string.
  return value ? base::Json(*value) : base::Json();
}
}  // namespace

base::Json BomLineItem::toJson() const {
  base::Json out = base::Json::object();
  out["part_number"] = partNumber;
  out["description"] = description;
  out["quantity"] = orNull(quantity);
  out["unit"] = orNull(unit);
  out["manufacturer"] = orNull(manufacturer);
  out["line_number"] = lineNumber;
  out["drawing_url"] = orNull(drawingUrl);
  out["drawing_rev"] = orNull(drawingRev);
  return out;
}

}  // namespace app
