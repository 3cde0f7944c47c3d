#include "app/services/import/csv_parse_utils.h"

#include <unordered_map>

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "platform/csv/csv_reader.h"

namespace app {

namespace {

bool isPlainAscii(char c) {
  return c > ' ' && c < 0x7f;
}

// Most cells need no trimming; those keep their buffer.
void trimInPlace(std::string& cell) {
  if (cell.empty() || (isPlainAscii(cell.front()) && isPlainAscii(cell.back()))) return;
  cell = trimText(cell);
}

bool isBlankRecord(const csv::Record& record) {
  for (const auto& cell : record)
    if (!cell.empty() && (isPlainAscii(cell.front()) || !trimText(cell).empty())) return false;
  return true;
}

// Which key each header column feeds (-1: none), and the keys in order of first appearance.
struct Columns {
  std::vector<int> slotOf;
  std::shared_ptr<std::vector<std::string>> keys = std::make_shared<std::vector<std::string>>();
};

Columns columnsFor(const std::vector<std::string>& names) {
  Columns columns;
  std::unordered_map<std::string, int> slots;
  columns.slotOf.reserve(names.size());
  for (const auto& name : names) {
    if (name.empty()) {
      columns.slotOf.push_back(-1);
      continue;
    }
    const auto [it, added] = slots.try_emplace(name, static_cast<int>(columns.keys->size()));
    if (added) columns.keys->push_back(name);
    columns.slotOf.push_back(it->second);
  }
  return columns;
}

std::vector<CsvRow> rowsUnder(std::vector<csv::Record>& records, const Columns& columns) {
  std::vector<CsvRow> rows;
  if (records.size() < 2) return rows;
  rows.reserve(records.size() - 1);
  const std::shared_ptr<const std::vector<std::string>> keys = columns.keys;
  for (std::size_t r = 1; r < records.size(); ++r) {
    auto& record = records[r];
    if (isBlankRecord(record)) continue;
    std::vector<std::string> values(keys->size());
    // Walking every header column lets a later column of the same key win, even when this line
    // is too short to reach it.
    for (std::size_t c = 0; c < columns.slotOf.size(); ++c) {
      const int slot = columns.slotOf[c];
      if (slot < 0) continue;
      if (c < record.size()) {
        trimInPlace(record[c]);
        values[slot] = std::move(record[c]);
      } else {
        values[slot].clear();
      }
    }
    rows.emplace_back(keys, std::move(values));
  }
  return rows;
}

}  // namespace

std::string importRowLabel(std::size_t index) {
  return "Row " + std::to_string(index + 2) + ": ";
}

const std::string* CsvRow::find(std::string_view key) const {
  for (std::size_t i = 0; i < values_.size(); ++i)
    if ((*keys_)[i] == key) return &values_[i];
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> CsvRow::entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i) out.emplace_back((*keys_)[i], values_[i]);
  return out;
}

std::string CsvParseUtils::_normalizeHeader(std::string_view text) {
  // Each byte of a letter outside a-z is refused, so an accented letter is one run.
  std::string name = replaceRuns(trimText(toLowerText(text)), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (!name.empty() && name.front() == '_') name.erase(0, 1);
  if (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

std::vector<CsvRow> CsvParseUtils::parse(std::string_view text) {
  auto records = csv::readRecords(text);
  if (records.empty()) return {};
  std::vector<std::string> names;
  names.reserve(records.front().size());
  for (const auto& cell : records.front()) names.push_back(_normalizeHeader(cell));
  return rowsUnder(records, columnsFor(names));
}

std::vector<CsvRow> CsvParseUtils::parsePreservingHeaders(std::string_view text) {
  auto records = csv::readRecords(text);
  if (records.empty()) return {};
  std::vector<std::string> names;
  names.reserve(records.front().size());
  std::unordered_map<std::string, int> seen;
  for (const auto& cell : records.front()) {
    std::string name = trimText(cell);
    if (!name.empty()) {
      const int n = ++seen[name];
      if (n >= 2) name += " (" + std::to_string(n) + ")";
    }
    names.push_back(std::move(name));
  }
  return rowsUnder(records, columnsFor(names));
}

std::optional<std::string> CsvParseUtils::field(const CsvRow& row,
                                                const std::vector<std::string_view>& aliases) {
  for (const auto alias : aliases) {
    const std::string* value = row.find(_normalizeHeader(alias));
    if (value && !value->empty()) return *value;
  }
  return std::nullopt;
}

}  // namespace app
