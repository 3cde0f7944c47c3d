/*
 * Builds keyed rows from CSV text in one pass. The reader pushes cells and record ends into a
 * collector, which takes the first record as the header, asks a naming function for the keys and
 * then appends every kept value to one shared table. A row is just a shared pointer to that table
 * and the index of its first span, so the views it gives stay valid only while some row keeps the
 * table alive. The two parse functions differ in the naming function alone; the alias lookup
 * applies the normalising rule and so suits the rows of the normalising one.
 */
#include "app/services/import/csv_parse_utils.h"

#include <unordered_map>

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "platform/csv/csv_reader.h"

namespace app {

namespace {

// Bytes of multi-byte characters fail here whether char is signed or not: they are either negative
// or above 0x7f. Spaces and control characters fail as well.
bool isPlainAscii(char c) {
  return c > ' ' && c < 0x7f;
}

// A printable ASCII first character settles the question without a call to trimText. The empty
// check must come first, as front() needs a character.
bool isBlank(std::string_view cell) {
  return cell.empty() || (!isPlainAscii(cell.front()) && trimText(cell).empty());
}

// Rows made as the reader hands the cells over, every kept value copied once into the table.
class RowCollector : public csv::RecordSink {
 public:
  using Namer = std::vector<std::string> (*)(const std::vector<std::string>&);
  // Kept values are cells of the input, so the input's size is a fitting reserve for the buffer
  // and spares it repeated growth.
  RowCollector(Namer namer, std::size_t textSize) : namer_(namer) {
    table_->text.reserve(textSize);
  }

  void cell(std::string_view text) override {
    if (!headerRead_) {
      header_.emplace_back(text);
      return;
    }
    const std::size_t column = column_++;
    // Judged before the cell may be dropped, so text under an unnamed column or beyond the header
    // still makes the line a row.
    if (blank_ && !isBlank(text)) blank_ = false;
    if (column >= slotOf_.size() || slotOf_[column] < 0) return;
    // Columns of the same key share a span, so a later cell simply repoints it; the earlier cell's
    // text stays in the buffer with nothing referring to it.
    auto& span = table_->spans[first_ + static_cast<std::size_t>(slotOf_[column])];
    span.offset = table_->text.size();
    // Most cells need no trimming; the others are trimmed on the way in.
    if (!text.empty() && !(isPlainAscii(text.front()) && isPlainAscii(text.back()))) {
      const std::string trimmed = trimText(text);
      span.length = trimmed.size();
      table_->text += trimmed;
    } else {
      span.length = text.size();
      table_->text += text;
    }
  }

  void endRecord() override {
    if (!headerRead_) {
      headerRead_ = true;
      setUpColumns(namer_(header_));
    } else if (blank_) {
      // A blank line gives back its spans and text, and the common steps below then reuse the same
      // place for the next line.
      table_->spans.resize(first_);
      table_->text.resize(textMark_);
    } else {
      // A later column of the same key wins even when this line is too short to reach it.
      for (std::size_t slot = 0; slot < lastColumnOf_.size(); ++slot)
        if (lastColumnOf_[slot] >= column_) table_->spans[first_ + slot] = {};
      // The row keeps an index and not a pointer, because the spans move in memory as the table
      // grows.
      rows.emplace_back(table_, first_);
    }
    first_ = table_->spans.size();
    textMark_ = table_->text.size();
    // Runs after the header too, once the keys are known, to make room for the first row. New
    // spans have length zero, so columns a short line never reaches read as empty. With three keys
    // the second row starts at span 3.
    table_->spans.resize(first_ + table_->keys.size());
    column_ = 0;
    blank_ = true;
  }

  // Drops the place made for a next row that never came.
  std::vector<CsvRow> finish() {
    table_->spans.resize(first_);
    return std::move(rows);
  }

 private:
  // For "First Name,Phone,first_name" under the normalising rule the keys are first_name and
  // phone, slotOf_ is 0, 1, 0 and lastColumnOf_ is 2, 1.
  void setUpColumns(const std::vector<std::string>& names) {
    std::unordered_map<std::string, int> slots;
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (names[c].empty()) {
        slotOf_.push_back(-1);
        continue;
      }
      // The slot number is the key count before the push below, which is exactly the index the new
      // key will get.
      const auto [it, added] = slots.try_emplace(names[c], static_cast<int>(table_->keys.size()));
      if (added) {
        table_->keys.push_back(names[c]);
        lastColumnOf_.push_back(c);
      } else {
        lastColumnOf_[static_cast<std::size_t>(it->second)] = c;
      }
      slotOf_.push_back(it->second);
    }
  }

  Namer namer_;
  std::shared_ptr<CsvTable> table_ = std::make_shared<CsvTable>();
  std::vector<CsvRow> rows;
  bool headerRead_ = false;
  std::vector<std::string> header_;
  std::vector<int> slotOf_;                // per column: its key, or -1
  std::vector<std::size_t> lastColumnOf_;  // per key: the last column that feeds it
  std::size_t first_ = 0;                  // the current row's first span
  std::size_t textMark_ = 0;               // where the current row's text starts
  std::size_t column_ = 0;
  bool blank_ = true;
};

std::vector<std::string> normalisedNames(const std::vector<std::string>& header) {
  std::vector<std::string> names;
  names.reserve(header.size());
  for (const auto& cell : header) names.push_back(CsvParseUtils::_normalizeHeader(cell));
  return names;
}

std::vector<std::string> numberedNames(const std::vector<std::string>& header) {
  std::vector<std::string> names;
  names.reserve(header.size());
  std::unordered_map<std::string, int> seen;
  for (const auto& cell : header) {
    std::string name = trimText(cell);
    if (!name.empty()) {
      // Counting goes by the name as written, not by the made-up one: "Phone,,Phone" gives
      // "Phone", an empty name and "Phone (2)".
      const int n = ++seen[name];
      if (n >= 2) name += " (" + std::to_string(n) + ")";
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<CsvRow> rowsOf(std::string_view text, RowCollector::Namer namer) {
  RowCollector collector(namer, text.size());
  csv::readRecords(text, {}, collector);
  return collector.finish();
}

}  // namespace

std::string importRowLabel(std::size_t index) {
  return "Row " + std::to_string(index + 2) + ": ";
}

// Keys are unique within a table, so the first match is the only one. No value means there is no
// such column; an empty view means the cell is empty.
std::optional<std::string_view> CsvRow::find(std::string_view key) const {
  for (std::size_t i = 0; i < size(); ++i)
    if (table_->keys[i] == key) return value(i);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> CsvRow::entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.emplace_back(table_->keys[i], value(i));
  return out;
}

// Lower-casing comes first because only a-z and digits survive the replacement. Every other run
// becomes one underscore, so at most one is left at either end: "Mfg Part #" goes through
// "mfg_part_" to "mfg_part". A name already in this form comes out unchanged.
std::string CsvParseUtils::_normalizeHeader(std::string_view text) {
  // Each byte of a letter outside a-z is refused, so an accented letter is one run.
  std::string name = replaceRuns(trimText(toLowerText(text)), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (!name.empty() && name.front() == '_') name.erase(0, 1);
  // Emptiness is tested again because a header of symbols alone is a single underscore, which the
  // line above has just removed.
  if (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

std::vector<CsvRow> CsvParseUtils::parse(std::string_view text) {
  return rowsOf(text, normalisedNames);
}

std::vector<CsvRow> CsvParseUtils::parsePreservingHeaders(std::string_view text) {
  return rowsOf(text, numberedNames);
}

// A missing column and an empty cell are treated alike: the next alias is tried. The value is
// copied, so it may outlive the row.
std::optional<std::string> CsvParseUtils::field(const CsvRow& row,
                                                const std::vector<std::string_view>& aliases) {
  for (const auto alias : aliases) {
    const auto value = row.find(_normalizeHeader(alias));
    if (value && !value->empty()) return std::string(*value);
  }
  return std::nullopt;
}

}  // namespace app
