/*
 * Turns pasted delimited text into rows keyed by normalised header, and picks the first filled
 * value among alias columns. parse settles the separator, lets the platform reader split the
 * records, makes keys from the first record and pairs each later record with them by position. A
 * row is a plain vector searched from the front, which keeps the column order, and its set method
 * keeps each key unique.
 */
#include "app/services/engineering/zoziv_csv.h"

#include <algorithm>

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "platform/csv/csv_reader.h"

namespace app {

const std::string* ZozivCsvRow::find(std::string_view header) const {
  for (const auto& [key, value] : cells_)
    if (key == header) return &value;
  return nullptr;
}

void ZozivCsvRow::set(std::string header, std::string value) {
  for (auto& [key, existing] : cells_)
    if (key == header) {
      existing = std::move(value);
      return;
    }
  cells_.emplace_back(std::move(header), std::move(value));
}

std::string ZozivCsv::normalizeHeader(std::string_view header) {
  // Every byte of a multi-byte letter is refused too, so it is one run.
  return replaceRuns(toLowerText(trimText(header)),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

char ZozivCsv::detectSeparator(std::string_view text) {
  const std::string_view header = text.substr(0, text.find('\n'));
  return header.find('\t') != std::string_view::npos && header.find(',') == std::string_view::npos
             ? '\t'
             : ',';
}

bool ZozivCsv::endsInsideQuotes(std::string_view text, std::optional<char> separator) {
  const char sep = separator.value_or(detectSeparator(text));
  // A quote opens a cell only while cellStart holds, and spaces or a carriage return before it do
  // not end that. In 5" bolt the digit comes first, so the quote is plain text.
  bool quoted = false, cellStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') continue;
      // A doubled quote stands for one quote in the text, so both are passed over and the cell
      // stays open.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = false;
      cellStart = false;
    } else if (c == sep || c == '\n') {
      cellStart = true;
    } else {
      if (c == '"' && cellStart) quoted = true;
      if (c != '\r' && c != ' ') cellStart = false;
    }
  }
  return quoted;
}

std::vector<ZozivCsvRow> ZozivCsv::parse(std::string_view text, std::optional<char> separator) {
  std::vector<ZozivCsvRow> rows;
  if (trimText(text).empty()) return rows;
  const auto records =
      csv::readRecords(text, {.separator = separator.value_or(detectSeparator(text))});
  if (records.empty()) return rows;
  std::vector<std::string> headers;
  headers.reserve(records.front().size());
  for (const auto& cell : records.front()) headers.push_back(normalizeHeader(cell));
  if (std::all_of(headers.begin(), headers.end(), [](const auto& h) { return h.empty(); }))
    return rows;
  // The first record is the header and exists by now, so the subtraction cannot wrap.
  rows.reserve(records.size() - 1);
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& record = records[r];
    std::vector<std::string> values;
    values.reserve(record.size());
    bool blank = true;
    for (const auto& cell : record) {
      values.push_back(trimText(cell));
      if (!values.back().empty()) blank = false;
    }
    if (blank) continue;
    ZozivCsvRow row;
    const std::size_t width = std::min(headers.size(), values.size());
    for (std::size_t c = 0; c < width; ++c) {
      if (headers[c].empty()) continue;
      // A repeated header overwrites the earlier value, even with an empty one.
      row.set(headers[c], std::move(values[c]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> ZozivCsv::first(const ZozivCsvRow& row,
                                           const std::vector<std::string_view>& keys) {
  for (const auto key : keys) {
    const std::string* value = row.find(key);
    // A missing column and a blank cell both fall through to the next key.
    if (!value) continue;
    std::string trimmed = trimText(*value);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

}  // namespace app
