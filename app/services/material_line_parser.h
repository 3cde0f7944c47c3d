// Free text (a typed or pasted list, a store receipt, a CSV or TSV take-off) read into the
// materials of a house's buy list. Stateless; the patterns are compiled once on first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// One material to buy, as parsed, typed or edited.
struct MaterialLine {
  std::string title;
  double quantity = 1;
  std::optional<std::string> unit;
  std::optional<double> unitPrice;
  std::optional<std::string> partNumber;
  std::optional<std::string> store;
  // The trimmed source line, or a CSV row's cells joined with ", "; none on typed lines.
  std::optional<std::string> rawText;

  // "12 sheet 1/2 drywall (Lumber yard)".
  std::string displayLine() const;
  // For logs only.
  std::string toString() const;

  bool operator==(const MaterialLine&) const = default;
};

class MaterialLineParser {
 public:
  // CSV when the file name says so or the text looks like it (and it yields lines), else text.
  static std::vector<MaterialLine> parse(std::string_view text, std::string_view fileName = {});
  static std::vector<MaterialLine> parseText(std::string_view text);
  static std::optional<MaterialLine> parseLine(std::string_view line);
  // With or without a header row.
  static std::vector<MaterialLine> parseCsv(std::string_view text);
  static bool looksLikeCsv(std::string_view text);
  // One line per part number, title and unit (ignoring case and surrounding space), quantities
  // summed, in order of first appearance. Taken by value: a parse result moves in.
  static std::vector<MaterialLine> merge(std::vector<MaterialLine> lines);
};

}  // namespace app
