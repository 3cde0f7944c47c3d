// Rows of a CSV export keyed by normalised header, and the first filled value among alias columns.
// The legacy MRP import and the estimate take-off read their pasted text this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// Header and trimmed cell text, in header order; a header appears once.
class ZozivCsvRow {
 public:
  const std::string* find(std::string_view header) const;
  // Replaces the value of a header already there, keeping its place.
  void set(std::string header, std::string value);
  const std::vector<std::pair<std::string, std::string>>& cells() const { return cells_; }
  bool operator==(const ZozivCsvRow&) const = default;

 private:
  std::vector<std::pair<std::string, std::string>> cells_;
};

class ZozivCsv {
 public:
  // Every cell stays text. A header is trimmed, lower-cased and each run of characters outside
  // a-z and 0-9 becomes one "_", at the ends too ("Qty." is "qty_"); empty headers are not keys.
  // Blank lines are dropped, and a short line lacks the later keys. Without a separator, text
  // whose first line holds a tab and no comma is read tab-separated, other text comma-separated.
  static std::vector<ZozivCsvRow> parse(std::string_view text,
                                        std::optional<char> separator = std::nullopt);
  static char detectSeparator(std::string_view text);
  // A quote opened at the start of a cell is never closed: the reader then takes the rest of
  // the text as that one cell.
  static bool endsInsideQuotes(std::string_view text, std::optional<char> separator = std::nullopt);
  // The first key whose value holds more than white space, trimmed.
  static std::optional<std::string> first(const ZozivCsvRow& row,
                                          const std::vector<std::string_view>& keys);
  static std::string normalizeHeader(std::string_view header);
};

}  // namespace app
