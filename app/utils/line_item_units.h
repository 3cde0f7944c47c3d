// The unit word of a priced document line, and the quantity text printed with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/utils/money.h"

namespace app {

class LineItemUnits {
 public:
  struct InferOptions {
    // A pricebook unit type ("per_hour", "flat", ...), matched exactly.
    std::optional<std::string> serviceUnitType;
    // The line's own unit; wins when it is not blank.
    std::optional<std::string> unit;
  };

  // "ea" for a part, "hours" for time, "sqft" / "lin ft" from the unit type; none when nothing
  // tells.
  static std::optional<std::string> infer(std::string_view description,
                                          std::optional<std::int64_t> partId,
                                          const InferOptions& options = {});
  // "2.0 ea", "1.5 hours", "2.33": the quantity and, when not blank, the trimmed unit.
  static std::string formatQuantity(const std::optional<std::string>& unit, Money quantity);

 private:
  static std::string formatNumber(Money value);
};

}  // namespace app
