// The kinds of imported BOM record; one line of a BOM as a file or record item holds it is
// app/models/bom_line_item.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/bom_line_item.h"
#include "base/json.h"

namespace app {

// In this order: screens list the kinds in it and derive the short tag from the position.
enum class BomType { engineering, manufacturing, quality };

struct BomTypeInfo {
  BomType type;
  const char* key;  // the stored text
  const char* tag;  // "eBOM", "mBOM", "qBOM"
  const char* label;
  const char* description;
};

const std::array<BomTypeInfo, 3>& bomTypes();
const BomTypeInfo& bomTypeInfo(BomType type);
std::string_view bomTypeKey(BomType type);
// The kind whose key is exactly the text (case matters); none otherwise.
std::optional<BomType> bomTypeFromKey(std::string_view text);

}  // namespace app
