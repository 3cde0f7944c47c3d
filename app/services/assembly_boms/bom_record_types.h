// The kinds of imported BOM record and one line of a BOM as a file or a record item holds it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct BomLineItem {
  std::string partNumber;  // may be empty
  std::string description;
  std::optional<double> quantity;
  std::optional<std::string> unit;
  std::optional<std::string> manufacturer;
  std::int64_t lineNumber = 0;  // 1-based in its source
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;

  base::Json toJson() const;
  bool operator==(const BomLineItem&) const = default;
};

}  // namespace app
