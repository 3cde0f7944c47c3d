/*
 * Turns pasted spreadsheet text into option rows and, for a whole sheet, into the labelled values
 * above them. lines() drops blank lines, cellsOf() splits a line into cells, and parseLines()
 * assigns the cells to fields by how many there are. Lines and cells are views into the pasted
 * text, which must stay alive until the rows have copied from them. Prices stay text until
 * showPastedOptionFields turns them into cents.
 */
#include "app/show/show_option_spreadsheet.h"

#include <limits>
#include <map>
#include <span>
#include <stdexcept>

namespace app {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Only "\r\n" and "\n" end a line; a lone "\r" stays inside it (and is trimmed at the ends).
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // After a final '\n' start equals text.size(); substr still accepts that and gives an empty
  // line, which is dropped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    std::string_view t = trim(line);
    if (!t.empty()) out.push_back(t);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The line's cells, trimmed and unquoted, as views into it; `out` is reused from line to line so
// a long paste allocates for its rows only.
void cellsOf(std::string_view line, std::vector<std::string_view>& out) {
  // Chosen line by line: one tab makes the commas plain text, so "Bolt, long", a tab and "12" give
  // two cells.
  const char sep = line.find('\t') != std::string_view::npos ? '\t' : ',';
  out.clear();
  std::size_t start = 0;
  while (true) {
    std::size_t end = line.find(sep, start);
    std::string_view cell =
        trim(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (!cell.empty() && cell.front() == '"') cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == '"') cell.remove_suffix(1);
    out.push_back(cell);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

using Cells = std::vector<std::string_view>;

Cells cells(std::string_view line) {
  Cells out;
  cellsOf(line, out);
  return out;
}

std::string joined(const Cells& cs, std::string_view sep, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < cs.size(); ++i) {
    if (i > from) out += sep;
    out += cs[i];
  }
  return out;
}

bool namesColumns(const Cells& cs) {
  const std::string text = lower(joined(cs, " "));
  return text.find("name") != std::string::npos &&
         (text.find("price") != std::string::npos || text.find("group") != std::string::npos);
}

bool isHeader(const Cells& cs) { return namesColumns(cs); }
// A two-cell line such as "Name, Price list A" holds both words too, but has to be read as a label
// and its value.
bool isMetaHeader(const Cells& cs) { return cs.size() >= 3 && namesColumns(cs); }

// Makes labels comparable: "Part   Number" becomes "part number". A blank is written only when
// another character follows, so none is left at the end.
std::string keyOf(std::string_view cell) {
  std::string out;
  bool space = false;
  for (char c : lower(std::string(cell))) {
    if (isBlank(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::vector<ShowOptionRow> parseLines(std::span<const std::string_view> ls) {
  std::vector<ShowOptionRow> rows;
  rows.reserve(ls.size());
  Cells cs;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    cellsOf(ls[i], cs);
    if (i == 0 && isHeader(cs)) continue;
    // One or two cells are name and price; three or more are group, name, price, description and
    // code. "Steel,120" is an option without a group, "Frame,Steel,120" puts it in Frame.
    // cellsOf() gives at least one cell, so cs[0] exists.
    const bool nameAndPrice = cs.size() <= 2;
    if (cs[nameAndPrice ? 0 : 1].empty()) continue;  // a row without a name
    ShowOptionRow& row = rows.emplace_back();
    if (nameAndPrice) {
      row.name = cs[0];
      if (cs.size() == 2) row.price = showSpreadsheetAmount(cs[1]);
    } else {
      row.optionGroup = cs[0];
      row.name = cs[1];
      row.price = showSpreadsheetAmount(cs[2]);
      if (cs.size() >= 4) row.description = cs[3];
      if (cs.size() >= 5) row.optionCode = cs[4];
    }
  }
  return rows;
}

}  // namespace

// Keeps digits, points and minus signs: "$1,200.50" gives "1200.50". A second point, a minus after
// another kept character, or no digit at all gives "0", as with "1.2.3", "12-5" and "n/a".
std::string showSpreadsheetAmount(std::string_view cell) {
  auto kept = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
  // Checked on the kept characters first, so the text is built once and only when it is a number.
  std::size_t count = 0;
  bool digit = false, point = false;
  for (char c : cell) {
    if (!kept(c)) continue;
    if (c == '-' && count > 0) return "0";
    if (c == '.') {
      if (point) return "0";
      point = true;
    }
    digit = digit || (c >= '0' && c <= '9');
    ++count;
  }
  if (!digit) return "0";
  if (count == cell.size()) return std::string(cell);
  std::string out;
  out.reserve(count);
  for (char c : cell)
    if (kept(c)) out += c;
  return out;
}

std::optional<std::int64_t> showCentsFromAmount(std::string_view amount) {
  // Accepts only text that showSpreadsheetAmount would return unchanged. Past this line there are
  // digits, at most one point and a leading minus, so push() can rely on getting digits.
  if (showSpreadsheetAmount(amount) != amount) return std::nullopt;
  const bool negative = !amount.empty() && amount[0] == '-';
  if (negative) amount.remove_prefix(1);
  const std::size_t point = amount.find('.');
  std::string_view whole = amount.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? "" : amount.substr(point + 1);
  // Magnitude in cents, with one more digit to round on; unsigned so the limit check is exact.
  unsigned __int128 cents = 0;
  // The lowest int64 is one further from zero than the highest, hence the extra 1 for negative
  // amounts.
  const unsigned __int128 limit =
      static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  auto push = [&](char c) {
    cents = cents * 10 + static_cast<unsigned>(c - '0');
    // Stopping here keeps the 128-bit value from overflowing, however many digits come.
    return cents <= limit * 10 + 9;
  };
  for (char c : whole)
    if (!push(c)) return std::nullopt;
  // Three decimals go in, padded with zeros: "12.5" becomes 12500 and then 1250 cents. The third
  // one rounds, and later digits are ignored. The sign is applied afterwards, so "0.005" gives 1
  // and "-0.005" gives -1.
  for (std::size_t k = 0; k < 3; ++k)
    if (!push(k < frac.size() ? frac[k] : '0')) return std::nullopt;
  const bool up = cents % 10 >= 5;
  cents = cents / 10 + (up ? 1 : 0);
  // Checked again, because rounding up can step over the limit.
  if (cents > limit) return std::nullopt;
  // Negated in 128 bits, since the magnitude of the lowest int64 does not fit in an int64.
  if (negative) return static_cast<std::int64_t>(-static_cast<__int128>(cents));
  return static_cast<std::int64_t>(cents);
}

base::Json showPastedOptionFields(const ShowOptionRow& row, const std::string& productId,
                                  std::int64_t sortOrder) {
  const auto cents = showCentsFromAmount(row.price);
  if (!cents) throw std::runtime_error("The price " + row.price + " of " + row.name + " is too large");
  auto textOrNull = [](const std::string& s) { return s.empty() ? base::Json() : base::Json(s); };
  base::Json f = base::Json::object();
  f["machine_id"] = productId;
  f["name"] = row.name;
  f["option_group"] = textOrNull(row.optionGroup);
  f["description"] = textOrNull(row.description);
  f["option_code"] = textOrNull(row.optionCode);
  f["price_cents"] = *cents;
  f["published"] = true;
  f["sort_order"] = sortOrder;
  return f;
}

std::vector<ShowOptionRow> ShowOptionSpreadsheet::parse(std::string_view text) {
  const std::vector<std::string_view> ls = lines(text);
  return parseLines(ls);
}

ShowSpreadsheetSheet ShowSpreadsheetSheet::parse(std::string_view text) {
  const std::vector<std::string_view> ls = lines(text);
  std::size_t header = ls.size();
  // header stays at ls.size() until a header is found, which both ends the loop at the first one
  // and marks a sheet without any.
  for (std::size_t i = 0; i < ls.size() && header == ls.size(); ++i)
    if (isMetaHeader(cells(ls[i]))) header = i;

  std::map<std::string, std::string> head;
  for (std::size_t i = 0; i < header; ++i) {
    const Cells cs = cells(ls[i]);
    if (cs.size() < 2) continue;
    // Puts back a value that was split at its commas: "List price,1,200" is stored as "1, 200",
    // which later reads as 1200. A repeated label keeps its last value.
    head[keyOf(cs[0])] = std::string(trim(joined(cs, ", ", 1)));
  }
  // The second key counts only when the first is absent; a first key with an empty value still
  // wins.
  auto value = [&](const char* key, const char* fallback) -> std::string {
    if (auto it = head.find(key); it != head.end()) return it->second;
    if (auto it = head.find(fallback); it != head.end()) return it->second;
    return "";
  };

  ShowSpreadsheetSheet sheet;
  sheet.customerName = value("customer name", "name");
  sheet.engineeringName = value("engineering name", "engineering");
  sheet.partNumber = value("part number", "sku");
  sheet.listPrice = showSpreadsheetAmount(value("list price", "price"));
  // The header line is passed along, and parseLines() skips it as its first line. Without a
  // header, the lines become options only if none of them gave a label and value.
  if (header < ls.size())
    sheet.options = parseLines(std::span(ls).subspan(header));
  else if (head.empty())
    sheet.options = parseLines(ls);
  return sheet;
}

}  // namespace app
