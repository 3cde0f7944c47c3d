// The text of a web search that finds where to buy a part.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

class PartWebSearch {
 public:
  // The maker's part number and the part number (each once, whatever their separators), the
  // brand unless it is one of them, then up to six distinctive words of the description that are
  // not inside a number; joined by single spaces, empty when there is nothing to search for.
  static std::string searchQuery(const std::optional<std::string>& partNumber,
                                 const std::optional<std::string>& description,
                                 const std::optional<std::string>& brand = std::nullopt,
                                 const std::optional<std::string>& mfgPartNumber = std::nullopt);
  // The description's words that tell one part from another: no generic words, at least three
  // characters or a digit, each once, in their order.
  static std::vector<std::string> distinctiveTokens(const std::optional<std::string>& text);
};

}  // namespace app
