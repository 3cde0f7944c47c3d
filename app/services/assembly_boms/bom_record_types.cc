/*
 * Keeps the texts for each kind of BOM in one table, which the lookups by kind and by key both
 * read, and turns a line into JSON.
 */
#include "app/services/assembly_boms/bom_record_types.h"

namespace app {

const std::array<BomTypeInfo, 3>& bomTypes() {
  // The entries must stand in enum order, because bomTypeInfo uses the enum value as the index:
  // quality is 2 and finds the third entry.
  static const std::array<BomTypeInfo, 3> types{{
      {BomType::engineering, "engineering", "eBOM", "Engineering BOM",
       "What the design calls for, as it comes out of CAD."},
      {BomType::manufacturing, "manufacturing", "mBOM", "Manufacturing BOM",
       "What the shop buys and builds, ready to become a build BOM."},
      {BomType::quality, "quality", "qBOM", "Quality BOM",
       "What quality inspects when parts arrive."},
  }};
  return types;
}

const BomTypeInfo& bomTypeInfo(BomType type) { return bomTypes()[static_cast<std::size_t>(type)]; }

std::string_view bomTypeKey(BomType type) { return bomTypeInfo(type).key; }

std::optional<BomType> bomTypeFromKey(std::string_view text) {
  for (const auto& info : bomTypes())
    if (text == info.key) return info.type;
  return std::nullopt;
}

base::Json BomLineItem::toJson() const {
  // Generic because it serves both the numeric quantity and the text fields; absent values keep
  // their key, with null.
  const auto orNull = [](const auto& value) {
    return value ? base::Json(*value) : base::Json(nullptr);
  };
  return {{"part_number", partNumber},     {"description", description},
          {"quantity", orNull(quantity)},  {"unit", orNull(unit)},
          {"manufacturer", orNull(manufacturer)}, {"line_number", lineNumber},
          {"drawing_url", orNull(drawingUrl)},    {"drawing_rev", orNull(drawingRev)}};
}

}  // namespace app
