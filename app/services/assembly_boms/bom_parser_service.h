// BOM files from CAD tools and spreadsheets read into lines, and lines compared with the
// organization's parts. Pure and synchronous: it takes text and lists and reads nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/bom_line_item.h"
#include "base/json.h"

namespace app {

struct BomComparisonRow {
  BomLineItem line;
  bool matched = false;
  std::optional<double> inventoryQuantity;  // the matched part's stock
  // "part_number", "mfg_part_number", "manufacturer_description", "manufacturer_cross" or
  // "description"; none when unmatched.
  std::optional<std::string> matchedBy;

  bool operator==(const BomComparisonRow&) const = default;
};

class BomParserService {
 public:
  static BomParserService& instance();

  // XML for a name ending in ".xml", CSV for ".csv", else XML when the text starts with "<"
  // (after blanks), else CSV. The bytes are decoded first: UTF-8, else Latin-1 byte by byte.
  std::vector<BomLineItem> parseFile(std::string_view text, std::string_view fileName) const;
  // A failure inside gives an empty list, never part of one.
  std::vector<BomLineItem> parseCsv(std::string_view text) const;
  std::vector<BomLineItem> parseXml(std::string_view text) const;

  // One row per line, in order. Of all parts, the one matched by the strongest rule wins (the
  // first in the list among equals): part number, manufacturer's number, manufacturer and number
  // in the description, manufacturer cross reference, description. Compared without case. Reads
  // part_number, mfg_part_number, description, part_type and quantity; throws base::JsonTypeError
  // when a matched part's quantity is neither a number nor absent.
  std::vector<BomComparisonRow> compareWithInventory(const std::vector<BomLineItem>& lines,
                                                     const std::vector<base::Json>& parts) const;

 private:
  BomParserService() = default;
};

}  // namespace app
