/*
 * Reads an export's text into lines and works out how they differ from a BOM. Both parsers look
 * values up by the header aliases of a template; readFile adds the checks that explain a refusal,
 * while parseWithTemplate goes straight to the parser. diffAgainstBom loads the stored lines and
 * hands them to diffLines, which merges the export before comparing, so callers need not call
 * aggregate first. The resulting entries are what createEcoDraftFromDiff takes. The service keeps
 * no data between calls, and lines are merged and matched by lower-case part number.
 */
#include "app/services/engineering/cad_bom_import_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/bom_parser_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/utils/xml_reader.h"
#include "base/debug_log.h"
#include "platform/csv/csv_reader.h"
#include "platform/csv/text_decoding.h"

namespace app {

namespace {

// Turns an empty text into nullopt, so that a blank cell and a missing column look the same to
// later checks such as the ones in aggregate.
std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Makes "\r\n" and a lone "\r" into "\n": "a\r\nb\rc" becomes "a\nb\nc". tabRecords splits on "\n"
// alone and relies on this. Line ends inside quoted cells are changed too.
std::string normalizeLineEnds(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Whether a quoted cell is still open at the end of the text, whichever line ends it uses.
bool quoteLeftOpen(std::string_view text) {
  // A quote opens a cell only as its first character, so the inch mark in 5" pipe is plain text.
  // Inside quotes, a doubled quote is stepped over as a pair and a single one closes the cell.
  bool quoted = false, cellStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted) {
      if (c == '"' && cellStart) quoted = true;
      cellStart = c == ',' || c == '\n' || c == '\r';
    } else if (c == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
      } else {
        quoted = false;
        // The cell goes on after its closing quote, as in "1/2" drywall, so another quote before
        // the next separator must not open it again.
        cellStart = false;
      }
    }
  }
  return quoted;
}

// Splits on line ends and tabs with no regard to quotes. Blank lines give no record, but an empty
// cell between two tabs is kept, or the cells after it would slip into the wrong column.
std::vector<csv::Record> tabRecords(std::string_view text) {
  std::vector<csv::Record> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!trimText(line).empty()) {
      csv::Record cells;
      std::size_t from = 0;
      while (true) {
        const std::size_t tab = line.find('\t', from);
        cells.emplace_back(line.substr(from, tab == std::string_view::npos ? line.size() - from
                                                                           : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
      }
      out.push_back(std::move(cells));
    }
    // After the last line this is text.size() + 1, which ends the loop. A text ending in "\n" gets
    // one more turn with an empty line, which is dropped as blank.
    start = end + 1;
  }
  return out;
}

// A column of -1 (no such header) and one beyond the end of a short row both read as empty, so
// callers need no check for uneven rows.
std::string cellAt(const csv::Record& row, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return {};
  return trimText(row[column]);
}

std::optional<std::string> optionalCell(const csv::Record& row, int column) {
  if (column < 0) return std::nullopt;
  return present(cellAt(row, column));
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Gives the first value that is not blank, with aliases tried in template order. Each alias has
// four spellings: "part number" is also looked for as "partnumber", "part_number" and
// "PartNumber". For each spelling, child elements come before the attribute, and the name as
// written before its lower-case form. A blank child does not end the search.
std::optional<std::string> xmlText(const XmlElement& element,
                                   const std::vector<std::string>& aliases) {
  for (const std::string& alias : aliases) {
    std::string noBlanks, underscored;
    for (char c : alias) {
      if (c != ' ') noBlanks += c;
      underscored += c == ' ' ? '_' : c;
    }
    for (const std::string& name :
         {alias, noBlanks, underscored, CadBomImportService::_pascal(alias)}) {
      for (const std::string& candidate : {name, toLowerText(name)})
        for (const XmlElement& child : element.children(candidate))
          if (std::string text = trimText(child.text()); !text.empty()) return text;
      auto attribute = element.attribute(name);
      if (!attribute) attribute = element.attribute(toLowerText(name));
      if (attribute)
        if (std::string text = trimText(*attribute); !text.empty()) return text;
    }
  }
  return std::nullopt;
}

// Trims before testing for empty, so a drawing value of blanks counts as none and outer blanks
// alone never make two values differ.
std::optional<std::string> trimmedPresent(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return present(trimText(*text));
}

// The CSV rows and the XML elements are numbered upwards, so the last kept line has the highest
// number. Rows skipped after it are not seen here.
int lastRow(const std::vector<CadBomLine>& lines) {
  return lines.empty() ? 0 : lines.back().sourceRow;
}

}  // namespace

CadBomImportService& CadBomImportService::instance() {
  static CadBomImportService service;
  return service;
}

// Reduces a text to words of a-z and 0-9 with one space between them. A gap is only remembered,
// then written before the next kept character, so none ends up at either end: " Part__No. " gives
// "part no". Bytes outside ASCII count as gaps.
std::string CadBomImportService::_norm(std::string_view text) {
  const std::string lower = toLowerText(trimText(text));
  std::string out;
  bool gap = false;
  for (char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out;
}

// Raises the first letter of each piece and keeps the other letters as they are: "part no" gives
// "PartNo". Only a-z are raised.
std::string CadBomImportService::_pascal(std::string_view alias) {
  std::string out;
  bool startOfPiece = true;
  for (char c : alias) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '_') {
      startOfPiece = true;
      continue;
    }
    out += startOfPiece && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    startOfPiece = false;
  }
  return out;
}

// Gives the column's index from 0, or -1. Exact matches are tried first over all headers, in alias
// order. Without that pass, a column "part number description" standing before "part number" would
// be taken for the part number.
int CadBomImportService::_findColumn(const std::vector<std::string>& headers,
                                     const std::vector<std::string>& aliases) {
  std::vector<std::string> h, a;
  for (const auto& header : headers) h.push_back(_norm(header));
  for (const auto& alias : aliases) a.push_back(_norm(alias));
  for (const std::string& alias : a)
    for (std::size_t i = 0; i < h.size(); ++i)
      if (h[i] == alias) return static_cast<int>(i);
  // Here the leftmost header wins, whatever the alias order. Containment counts both ways: the
  // header "order qty" holds the alias "qty", and the header "qt" lies within it.
  for (std::size_t i = 0; i < h.size(); ++i) {
    // An empty header names no column, though every alias contains it.
    if (h[i].empty()) continue;
    for (const std::string& alias : a)
      if (!alias.empty() &&
          (h[i].find(alias) != std::string::npos || alias.find(h[i]) != std::string::npos))
        return static_cast<int>(i);
  }
  return -1;
}

std::vector<CadBomLine> CadBomImportService::_parseCsv(std::string_view input,
                                                       const CadBomTemplate& tmpl) const {
  std::vector<CadBomLine> out;
  try {
    const std::string text = normalizeLineEnds(input);
    std::vector<csv::Record> rows = csv::readRecords(text, {.separator = ',', .quote = '"'});
    if (rows.empty()) return out;
    if (rows.size() == 1 && input.find('\t') != std::string_view::npos) rows = tabRecords(text);
    if (rows.empty()) return out;

    std::vector<std::string> headers;
    for (const std::string& cell : rows[0]) headers.push_back(toLowerText(trimText(cell)));
    const int partColumn = _findColumn(headers, tmpl.partNumberHeaders);
    const int descriptionColumn = _findColumn(headers, tmpl.descriptionHeaders);
    const int qtyColumn = _findColumn(headers, tmpl.qtyHeaders);
    const int unitColumn = _findColumn(headers, tmpl.unitHeaders);
    const int manufacturerColumn = _findColumn(headers, tmpl.manufacturerHeaders);
    const int drawingUrlColumn = _findColumn(headers, tmpl.drawingUrlHeaders);
    const int drawingRevColumn = _findColumn(headers, tmpl.drawingRevHeaders);
    const int assemblyColumn = _findColumn(headers, tmpl.assemblyHeaders);
    // With neither a part number nor a description column recognised, the first row is taken for
    // data and not for a header.
    const std::size_t first = partColumn < 0 && descriptionColumn < 0 ? 0 : 1;

    int count = 0;
    for (std::size_t r = first; r < rows.size(); ++r) {
      // Counted before any skip, so sourceRow is the place among the data rows and can be higher
      // than the line's place in the result.
      ++count;
      const csv::Record& row = rows[r];
      if (row.empty()) continue;
      CadBomLine line;
      // Only the part number and the description fall back to a fixed place, the first and second
      // cell. The other fields stay unset when their header is not found.
      line.partNumber = cellAt(row, partColumn >= 0 ? partColumn : 0);
      line.description = cellAt(row, descriptionColumn >= 0 ? descriptionColumn : 1);
      if (line.partNumber.empty() && line.description.empty()) continue;
      // A cell that is no number leaves qty unset, which is not the same as 0: diffLines counts an
      // unset quantity as 1.
      if (qtyColumn >= 0) line.qty = parseTypedNumber(cellAt(row, qtyColumn));
      line.unit = optionalCell(row, unitColumn);
      line.manufacturer = optionalCell(row, manufacturerColumn);
      line.drawingUrl = optionalCell(row, drawingUrlColumn);
      line.drawingRev = optionalCell(row, drawingRevColumn);
      line.assembly = optionalCell(row, assemblyColumn);
      line.sourceRow = count;
      out.push_back(std::move(line));
    }
  } catch (const std::exception& e) {
    base::debugConsole(std::string("CadBomImportService._parseCsv: ") + e.what());
    // Lines read before the failure go too, so a caller never gets part of an export as if it were
    // the whole.
    out.clear();
  }
  return out;
}

std::vector<CadBomLine> CadBomImportService::_parseXml(std::string_view text,
                                                       const CadBomTemplate& tmpl) const {
  std::vector<CadBomLine> out;
  const std::optional<XmlDocument> doc = XmlDocument::parse(text);
  if (!doc) {
    base::debugConsole("CadBomImportService._parseXml: the document is not well-formed XML");
    // readFile refuses a malformed document before it gets here, so this way serves direct calls
    // of parseWithTemplate. Its lines carry no drawing or assembly values.
    for (const BomLineItem& item : BomParserService::instance().parseXml(text)) {
      CadBomLine line;
      line.partNumber = item.partNumber;
      line.description = item.description;
      line.qty = item.quantity;
      line.unit = item.unit;
      line.manufacturer = item.manufacturer;
      line.sourceRow = static_cast<int>(item.lineNumber);
      out.push_back(std::move(line));
    }
    return out;
  }
  int count = 0;
  // Elements are gathered name by name and count runs on across the names. In a document with one
  // item followed by two Row elements, the Rows are 1 and 2 and the item is 3.
  for (const char* name : {"Row", "row", "item", "part", "BOMItem", "Component", "Instance"}) {
    for (const XmlElement& element : doc->elementsNamed(name)) {
      ++count;
      CadBomLine line;
      line.partNumber = xmlText(element, tmpl.partNumberHeaders).value_or("");
      line.description = xmlText(element, tmpl.descriptionHeaders).value_or("");
      // count has already moved on, so an element skipped here leaves a gap in the row numbers.
      if (line.partNumber.empty() && line.description.empty()) continue;
      if (auto qty = xmlText(element, tmpl.qtyHeaders)) line.qty = parseTypedNumber(*qty);
      line.unit = xmlText(element, tmpl.unitHeaders);
      line.manufacturer = xmlText(element, tmpl.manufacturerHeaders);
      line.drawingUrl = xmlText(element, tmpl.drawingUrlHeaders);
      line.drawingRev = xmlText(element, tmpl.drawingRevHeaders);
      line.assembly = xmlText(element, tmpl.assemblyHeaders);
      line.sourceRow = count;
      out.push_back(std::move(line));
    }
  }
  return out;
}

std::vector<CadBomLine> CadBomImportService::parseWithTemplate(std::string_view text,
                                                               std::string_view fileName,
                                                               const CadBomTemplate& tmpl) const {
  const bool xml = asciiLower(fileName).ends_with(".xml") || trimText(text).starts_with("<");
  return xml ? _parseXml(text, tmpl) : _parseCsv(text, tmpl);
}

// Checks the whole text before parsing, because the parsers answer an unreadable text with an
// empty or odd list and no reason. The order is decoding, the check for the format, parsing, then
// the row limit.
CadBomFileRead CadBomImportService::readFile(std::string_view bytes, std::string_view fileName,
                                             const CadBomTemplate& tmpl) const {
  const std::string text = csv::decodeText(bytes);
  // The same test as in parseWithTemplate. The two must agree, or a file would be checked as one
  // format and parsed as the other.
  const bool xml = asciiLower(fileName).ends_with(".xml") || trimText(text).starts_with("<");
  CadBomFileRead read;
  if (xml) {
    if (!XmlDocument::parse(text)) {
      read.problem =
          "This file is not well-formed XML, so no BOM lines could be read from it. Export it "
          "again, or save it as CSV.";
      return read;
    }
  } else if (quoteLeftOpen(text)) {
    read.problem =
        "A quoted cell in this file is never closed, so its rows cannot be told apart. Check the "
        "quotes in the export and pick it again.";
    return read;
  }
  read.lines = parseWithTemplate(text, fileName, tmpl);
  // Measures the row number of the last kept line and not the number of lines, so skipped rows
  // before it count as well. Row 50000 passes, 50001 does not.
  if (static_cast<std::size_t>(lastRow(read.lines)) > kMaxRows) {
    read.lines.clear();
    // The thousands are written as a number with fixed zeros behind, 50 and ",000", so the text is
    // right only while kMaxRows is a whole number of thousands.
    read.problem = "This export has more than " + std::to_string(kMaxRows / 1000) +
                   ",000 rows. Export one assembly at a time.";
  }
  return read;
}

// The first line of a part number is copied whole; later ones add their quantity and fill fields
// that are still empty. Its spelling, its sourceRow and the values it has therefore win. byKey
// holds positions and not pointers, because out may move its elements as it grows.
std::vector<CadBomLine> CadBomImportService::aggregate(const std::vector<CadBomLine>& lines) const {
  std::vector<CadBomLine> out;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const CadBomLine& line : lines) {
    if (line.partNumber.empty()) continue;
    const std::string key = toLowerText(line.partNumber);
    // The position stored for a new key is that of the line about to be added, so the push_back
    // below must follow before anything else is added to out.
    auto [it, added] = byKey.emplace(key, out.size());
    if (added) {
      out.push_back(line);
      continue;
    }
    CadBomLine& kept = out[it->second];
    const double sum = kept.qty.value_or(0) + line.qty.value_or(0);
    // An unset quantity adds 0. Leaving a sum of 0 out keeps the quantity unset when no line had
    // one, so that diffLines can still apply its default.
    if (sum != 0) kept.qty = sum;
    if (kept.description.empty()) kept.description = line.description;
    if (!kept.unit) kept.unit = line.unit;
    if (!kept.manufacturer) kept.manufacturer = line.manufacturer;
    if (!kept.drawingUrl) kept.drawingUrl = line.drawingUrl;
    if (!kept.drawingRev) kept.drawingRev = line.drawingRev;
    if (!kept.assembly) kept.assembly = line.assembly;
  }
  return out;
}

// Pairs each merged export line with a BOM line and gives one entry for it, then one for each
// indexed BOM line that found no partner. index and matched both refer to positions in bomLines.
// BOM lines without a part number take no part and are not reported as removed.
std::vector<CadBomDiffLine> CadBomImportService::diffLines(
    const std::vector<CadBomTargetLine>& bomLines, const std::vector<CadBomLine>& lines) const {
  // A part number given on several BOM lines matches its last line.
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(bomLines.size());
  for (std::size_t i = 0; i < bomLines.size(); ++i) {
    if (!bomLines[i].partNumber) continue;
    std::string key = toLowerText(trimText(*bomLines[i].partNumber));
    if (!key.empty()) index.insert_or_assign(std::move(key), i);
  }
  std::vector<CadBomDiffLine> out;
  std::vector<bool> matched(bomLines.size(), false);
  for (const CadBomLine& line : aggregate(lines)) {
    // Applied after the merge, so a part whose lines all lack a quantity counts as 1 in total.
    const double qty = line.qty.value_or(1);
    const auto found = index.find(toLowerText(line.partNumber));
    if (found != index.end()) matched[found->second] = true;
    if (found == index.end()) {
      out.push_back({CadBomDiffAction::add, line.partNumber, present(line.description),
                     std::nullopt, qty, std::nullopt, line.drawingUrl, line.drawingRev});
      continue;
    }
    const CadBomTargetLine& bom = bomLines[found->second];
    const auto exportUrl = trimmedPresent(line.drawingUrl);
    const auto exportRev = trimmedPresent(line.drawingRev);
    // An export without a drawing value says nothing about the drawing.
    const bool drawingChanged = (exportUrl && exportUrl != trimmedPresent(bom.drawingUrl)) ||
                                (exportRev && exportRev != trimmedPresent(bom.drawingRev));
    // The tolerance keeps rounding from showing up as a change: 2.00005 equals 2, while 2.001 does
    // not. Quantity is tested before the drawing, so a line that differs in both becomes one
    // changeQty entry, which carries the export's drawing values as well.
    if (std::fabs(bom.quantity - qty) > 0.0001) {
      out.push_back({CadBomDiffAction::changeQty, line.partNumber,
                     line.description.empty() ? bom.description : present(line.description),
                     bom.partId, qty, bom.quantity,
                     line.drawingUrl ? line.drawingUrl : bom.drawingUrl,
                     line.drawingRev ? line.drawingRev : bom.drawingRev});
    } else if (drawingChanged) {
      // Both quantities are the BOM's, so the entry states no change of quantity. The drawing
      // values are the export's alone, unset where it gave none.
      out.push_back({CadBomDiffAction::changeDrawing, line.partNumber, bom.description,
                     bom.partId, bom.quantity, bom.quantity, line.drawingUrl, line.drawingRev});
    } else {
      out.push_back({CadBomDiffAction::unchanged, line.partNumber, bom.description, bom.partId,
                     bom.quantity, bom.quantity, bom.drawingUrl, bom.drawingRev});
    }
  }
  // The map is walked in no fixed order; the sort below gives these entries their place.
  for (const auto& [key, i] : index) {
    if (matched[i]) continue;
    const CadBomTargetLine& bom = bomLines[i];
    out.push_back({CadBomDiffAction::remove, *bom.partNumber, bom.description, bom.partId,
                   std::nullopt, bom.quantity, std::nullopt, std::nullopt});
  }
  // Ordered by place, so that each line is moved once.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&out](std::size_t i, std::size_t j) {
    const CadBomDiffLine& a = out[i];
    const CadBomDiffLine& b = out[j];
    const bool aSame = a.action == CadBomDiffAction::unchanged;
    const bool bSame = b.action == CadBomDiffAction::unchanged;
    // True when only the first is a change, which puts all changes ahead of the unchanged lines.
    // Within each group part numbers compare byte by byte, so "Z-1" comes before "a-1".
    if (aSame != bSame) return !aSame;
    return a.partNumber < b.partNumber;
  });
  std::vector<CadBomDiffLine> sorted;
  sorted.reserve(out.size());
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

// The lines are taken by value because the coroutine still needs them after its first wait, when a
// caller's temporary would be gone.
base::Future<std::vector<CadBomDiffLine>> CadBomImportService::diffAgainstBom(
    std::int64_t bomId, std::vector<CadBomLine> lines) const {
  // Only the columns the diff reads, in key ranges read at once: the BOM's own line order
  // (by sequence, then id) is restored here.
  auto query = SupaLoom::client()->from("assembly_bom_lines");
  query.select("id, sequence, part_id, part_number, description, quantity, drawing_url, drawing_rev")
      .eq("bom_id", bomId);
  const supabase::Rows rows = co_await query.listByKeyRanges("id");
  // Ordered on the rows' keys, so that each line is read once into its place.
  struct Placed {
    int sequence;
    std::int64_t id;
    supabase::MemberTable row;
  };
  std::vector<Placed> placed;
  placed.reserve(rows.size());
  for (const supabase::Row& read : rows) {
    supabase::MemberTable row(read.value());
    // A row without a sequence sorts as 10.
    const int sequence = row.get<int>("sequence").value_or(10);
    const std::int64_t id = row.get<std::int64_t>("id").value_or(0);
    placed.push_back({sequence, id, std::move(row)});
  }
  // The order matters beyond looks: of several BOM lines with one part number, diffLines matches
  // the last. The id settles equal sequences, so the outcome is the same on every run.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.sequence != b.sequence ? a.sequence < b.sequence : a.id < b.id;
  });
  std::vector<CadBomTargetLine> bomLines;
  bomLines.reserve(placed.size());
  for (const Placed& p : placed)
    bomLines.push_back({p.row.get<std::int64_t>("part_id"), p.row.get<std::string>("part_number"),
                        p.row.get<std::string>("description"),
                        p.row.get<double>("quantity").value_or(0),
                        p.row.get<std::string>("drawing_url"), p.row.get<std::string>("drawing_rev")});
  co_return diffLines(bomLines, lines);
}

// A drawing change shares the text of a quantity change; in the entries diffLines makes for it,
// the old and new quantities are equal and the drawing values tell what differs.
std::string CadBomImportService::actionText(CadBomDiffAction action) {
  switch (action) {
    case CadBomDiffAction::add:
      return "add";
    case CadBomDiffAction::remove:
      return "remove";
    case CadBomDiffAction::changeQty:
    case CadBomDiffAction::changeDrawing:
      return "change_qty";
    case CadBomDiffAction::unchanged:
      break;
  }
  return "unchanged";
}

// Drops the unchanged entries, creates the order, looks up part ids by part number and adds one
// order line per change. The order comes before its lines because each of them needs its id.
base::Future<EngineeringChangeOrder> CadBomImportService::createEcoDraftFromDiff(
    std::int64_t bomId, std::vector<CadBomDiffLine> diff, std::string sourceLabel,
    std::string title) const {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Organization required");
  std::vector<CadBomDiffLine> changes;
  for (CadBomDiffLine& line : diff)
    if (line.action != CadBomDiffAction::unchanged) changes.push_back(std::move(line));
  if (changes.empty()) throw std::logic_error("No BOM differences to import into an ECO.");

  auto& ecos = EcoService::instance();
  const EngineeringChangeOrder eco = co_await ecos.createEco(
      std::move(title), "CAD import (" + sourceLabel + ") → ECO draft", bomId);

  std::vector<base::Json> numbers;
  std::set<std::string> distinct;
  // Each spelling is asked for once. Two that differ only in case are both sent, as the set
  // compares exactly.
  for (const CadBomDiffLine& line : changes)
    if (!line.partNumber.empty() && distinct.insert(line.partNumber).second)
      numbers.emplace_back(line.partNumber);
  std::unordered_map<std::string, std::int64_t> partIds;
  constexpr std::size_t kBatch = 200;  // keeps each request's address short
  // 450 part numbers go out as 200, 200 and 50; the min keeps the last range inside the vector.
  for (std::size_t from = 0; from < numbers.size(); from += kBatch) {
    const std::vector<base::Json> batch(
        numbers.begin() + from, numbers.begin() + std::min(numbers.size(), from + kBatch));
    auto query = SupaLoom::client()->from("parts");
    query.select("id, part_number").eq("organization_id", *organizationId).in("part_number", batch);
    for (const base::Json& row : co_await query.execute()) {
      const auto number = base::json::optional<std::string>(row, "part_number");
      const auto id = base::json::optional<std::int64_t>(row, "id");
      // Keyed in lower case, so the lookup below finds a part whatever the case in the diff. When
      // two rows differ only in case, emplace keeps the first id.
      if (number && !number->empty() && id) partIds.emplace(toLowerText(*number), *id);
    }
  }

  int sequence = 10;
  for (const CadBomDiffLine& line : changes) {
    // The id from the BOM line has precedence. The lookup serves entries without one, such as
    // added parts, and a number not found leaves the id unset.
    std::optional<std::int64_t> partId = line.partId;
    if (!partId)
      if (auto it = partIds.find(toLowerText(line.partNumber)); it != partIds.end())
        partId = it->second;
    co_await ecos.addLine(actionText(line.action), eco.id, line.partNumber, line.newQty,
                          {.partId = partId,
                           .description = line.description,
                           .oldQtyPer = line.oldQty,
                           .drawingUrl = line.drawingUrl,
                           .drawingRev = line.drawingRev,
                           .sequence = sequence});
    // Lines get 10, 20, 30 and so on in the order of the diff, which leaves numbers free between
    // them.
    sequence += 10;
  }
  co_return eco;
}

}  // namespace app
