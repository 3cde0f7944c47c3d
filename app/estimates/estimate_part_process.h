// Finds the pricebook item that carries a part's install labour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/service_item.h"

namespace app {

class EstimatePartProcess {
 public:
  // The first item with labour hours linked to the part; else, without a link, the first with
  // labour hours whose name and description hold the text's part-number token. None otherwise.
  static std::optional<ServiceItem> find(std::string_view partText,
                                         std::optional<std::int64_t> partId,
                                         const std::vector<ServiceItem>& pricebookItems);

  // The text before the first " - " (or en or em dash between blanks), trimmed and lower-cased:
  // "AB-1234 – Hydraulic pump" gives "ab-1234". None for a text or token under 4 characters.
  static std::optional<std::string> partNumberToken(std::string_view text);
};

}  // namespace app
