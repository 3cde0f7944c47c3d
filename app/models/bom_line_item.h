// One BOM line as a file or an imported BOM record holds it, before it becomes a component line.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace app {

struct BomLineItem {
  std::string partNumber;
  std::string description;
  std::optional<double> quantity;
  std::optional<std::string> unit;
  std::optional<std::string> manufacturer;
  int lineNumber = 0;  // 1-based, in its source
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;

  // The keys part_number ... drawing_rev in that order; none as null.
  base::Json toJson() const;

  bool operator==(const BomLineItem&) const = default;
};

}  // namespace app
