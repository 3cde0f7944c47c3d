// Finds the pricebook item that carries the install labour of a part line on an estimate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/service_item.h"

namespace app {

class EstimatePartProcess {
 public:
  // The first item linked to the part with labour hours above 0, else the first with labour
  // hours whose name and description hold the text's part-number token; none otherwise.
  static std::optional<ServiceItem> find(const std::string& partText,
                                         std::optional<std::int64_t> partId,
                                         const std::vector<ServiceItem>& pricebookItems);

  // The lower-cased text before the first " - " (or en or em dash between blanks), when the text
  // and that piece have at least 4 characters: "AB-1234 – Hydraulic pump" gives "ab-1234".
  static std::optional<std::string> _partNumberToken(const std::string& text);
};

}  // namespace app
