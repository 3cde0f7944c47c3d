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

// One data line: a value for every named header column, in header order. The keys are shared by
// every row of one file.
class CsvRow {
 public:
  CsvRow() = default;
  CsvRow(std::shared_ptr<const std::vector<std::string>> keys, std::vector<std::string> values)
      : keys_(std::move(keys)), values_(std::move(values)) {}

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const std::string& key(std::size_t i) const { return (*keys_)[i]; }
  const std::string& value(std::size_t i) const { return values_[i]; }
  const std::string* find(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> entries() const;

 private:
  std::shared_ptr<const std::vector<std::string>> keys_;
  std::vector<std::string> values_;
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
