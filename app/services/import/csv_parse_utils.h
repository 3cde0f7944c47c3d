// CSV text as rows keyed by column name, for the parts, customer and migration imports. Every
// cell stays text exactly as written (trimmed): zip codes, part numbers and phones must not turn
// into numbers on the way in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// What the rows of one file share: the column names, and every kept value of every row in one
// buffer, as offset and length per row and key. A large file so needs no string per cell.
struct CsvTable {
  struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::vector<std::string> keys;
  std::string text;
  std::vector<Span> spans;
};

// One data line: a value for every named header column, in header order.
class CsvRow {
 public:
  CsvRow() = default;
  CsvRow(std::shared_ptr<const CsvTable> table, std::size_t first)
      : table_(std::move(table)), first_(first) {}

  std::size_t size() const { return table_ ? table_->keys.size() : 0; }
  bool empty() const { return size() == 0; }
  const std::string& key(std::size_t i) const { return table_->keys[i]; }
  std::string_view value(std::size_t i) const {
    const auto& span = table_->spans[first_ + i];
    return std::string_view(table_->text).substr(span.offset, span.length);
  }
  std::optional<std::string_view> find(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> entries() const;

 private:
  std::shared_ptr<const CsvTable> table_;
  std::size_t first_ = 0;
};

// "Row <n>: " for the row at that index of a parse: the header is line 1, blank lines not counted.
std::string importRowLabel(std::size_t index);

class CsvParseUtils {
 public:
  // Keys by the header rule ("Company Name" is "company_name"); a later column of the same name
  // gives the value, the first one the place.
  static std::vector<CsvRow> parse(std::string_view text);
  // Keys as the header is written (trimmed); repeated names become "Phone (2)", "Phone (3)".
  static std::vector<CsvRow> parsePreservingHeaders(std::string_view text);

  // The first alias (put through the header rule) whose value is not empty.
  static std::optional<std::string> field(const CsvRow& row,
                                          const std::vector<std::string_view>& aliases);

  static std::string _normalizeHeader(std::string_view text);
};

}  // namespace app
