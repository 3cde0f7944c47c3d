#include "platform/csv/csv_reader.h"

namespace csv {

std::vector<Record> readRecords(std::string_view text, ReadOptions options) {
  std::vector<Record> records;
  if (text.empty()) return records;
  Record record;
  std::string cell;
  bool inQuotes = false;
  // Only a quote that opens a cell starts quoting; elsewhere it is text (a 6" pipe).
  bool atCellStart = true;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (inQuotes) {
      if (c == options.quote) {
        if (i + 1 < n && text[i + 1] == options.quote) {
          cell += options.quote;
          i += 2;
          continue;
        }
        inQuotes = false;
        ++i;
        continue;
      }
      // Copy the run up to the next quote at once: long quoted notes are common.
      const std::size_t next = text.find(options.quote, i);
      const std::size_t end = next == std::string_view::npos ? n : next;
      cell.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == options.quote && atCellStart) {
      inQuotes = true;
      atCellStart = false;
      ++i;
    } else if (c == options.separator) {
      record.push_back(std::move(cell));
      cell.clear();
      atCellStart = true;
      ++i;
    } else if (c == '\n') {
      record.push_back(std::move(cell));
      cell.clear();
      records.push_back(std::move(record));
      record.clear();
      atCellStart = true;
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < n && text[end] != options.separator && text[end] != '\n') ++end;
      cell.append(text.substr(i, end - i));
      atCellStart = false;
      i = end;
    }
  }
  // The last record, unless the text ended with its line feed.
  if (text.back() != '\n' || inQuotes) {
    record.push_back(std::move(cell));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace csv
