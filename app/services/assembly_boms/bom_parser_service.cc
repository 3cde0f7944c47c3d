/*
 * Reads bills of materials from CSV or XML into line items and matches such items against
 * inventory parts held as JSON. parseFile chooses a format and hands over to parseCsv or parseXml,
 * which wrap the actual readers and turn an exception into an empty list. The readers find their
 * fields through lists of alternative names, so files with differing headings give the same kind
 * of item. compareWithInventory is a separate step: it builds one Inventory per call, asks
 * bestMatch about each line and returns a row for every line, matched or not.
 */
#include "app/services/assembly_boms/bom_parser_service.h"

#include <array>
#include <unordered_map>

#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/utils/xml_reader.h"
#include "platform/csv/csv_reader.h"
#include "platform/csv/text_decoding.h"

namespace app {

namespace {

using Aliases = std::vector<std::string_view>;

// Tries exact names first, then names contained in a heading. The exact pass follows alias order,
// so with the headings "item" and "part number" the part column is the second one. The looser pass
// follows column order and lets "order qty" serve as "qty". Keys must already be trimmed and
// lower-cased, since the aliases are in lower case and the comparison is exact.
std::optional<std::size_t> findColumn(const std::vector<std::string>& keys, const Aliases& aliases) {
  for (const auto alias : aliases)
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == alias) return i;
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (const auto alias : aliases)
      if (keys[i].find(alias) != std::string::npos) return i;
  return std::nullopt;
}

// Rows may be shorter than the heading row, so a known column can still have no cell here. The
// pointer refers into row and lives no longer than it.
const std::string* cellAt(const csv::Record& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.size()) return nullptr;
  return &row[*column];
}

// None means that there is no such cell; a cell that is there but blank gives an empty string.
std::optional<std::string> trimmedCell(const csv::Record& row, std::optional<std::size_t> column) {
  const std::string* cell = cellAt(row, column);
  if (!cell) return std::nullopt;
  return trimText(*cell);
}

std::vector<BomLineItem> readCsv(std::string_view text) {
  const auto rows = csv::readRecords(csv::decodeText(text), {.lineEnds = csv::LineEnds::kAny});
  std::vector<BomLineItem> out;
  // Needed before rows.front(), which is undefined on an empty list.
  if (rows.empty()) return out;
  std::vector<std::string> keys;
  for (const auto& cell : rows.front()) keys.push_back(toLowerText(trimText(cell)));
  const auto partColumn =
      findColumn(keys, {"part number", "part_number", "partnumber", "item number", "item", "pn"});
  const auto descriptionColumn = findColumn(keys, {"description", "name", "title", "part name"});
  const auto quantityColumn = findColumn(keys, {"quantity", "qty", "count", "qnty"});
  const auto unitColumn = findColumn(keys, {"unit", "uom", "units"});
  const auto manufacturerColumn = findColumn(keys, {"manufacturer", "vendor", "supplier", "mfg"});
  // Recognising either column marks the first row as headings to be skipped. With neither, the
  // first row is data, and the part number and description are taken from the first two cells.
  const std::size_t first = partColumn || descriptionColumn ? 1 : 0;
  for (std::size_t r = first; r < rows.size(); ++r) {
    const auto& row = rows[r];
    // Counts data rows from 1, and a row skipped below still uses up its number: if the second one
    // has neither part number nor description, the items are numbered 1, 3 and so on.
    const int lineNumber = static_cast<int>(r - first + 1);
    if (row.empty()) continue;
    BomLineItem line;
    if (partColumn) {
      line.partNumber = trimmedCell(row, partColumn).value_or("");
      line.description = trimmedCell(row, descriptionColumn).value_or("");
    } else {
      line.partNumber = trimText(row[0]);
      line.description = row.size() > 1 ? trimText(row[1]) : "";
    }
    if (line.partNumber.empty() && line.description.empty()) continue;
    // Without a cell the quantity keeps the default of BomLineItem.
    if (const std::string* cell = cellAt(row, quantityColumn)) line.quantity = parseTypedNumber(*cell);
    line.unit = trimmedCell(row, unitColumn);
    line.manufacturer = trimmedCell(row, manufacturerColumn);
    line.lineNumber = lineNumber;
    out.push_back(std::move(line));
  }
  return out;
}

// Goes through the names in order, and for each one looks at the child element before the
// attribute. Blank text counts as not found and the search goes on: an element with Quantity=" "
// and qty="3" gives "3". A result is therefore never an empty string.
std::optional<std::string> xmlText(const XmlElement& element, const Aliases& names) {
  for (const auto name : names) {
    if (const auto child = element.firstChild(name)) {
      std::string text = trimText(child->text());
      if (!text.empty()) return text;
    }
    if (const auto attribute = element.attribute(name)) {
      std::string text = trimText(*attribute);
      if (!text.empty()) return text;
    }
  }
  return std::nullopt;
}

struct XmlNames {
  Aliases partNumber, description, quantity, unit, manufacturer;
};

// Serves both XML layouts, which differ only in the names passed in. The caller decides whether a
// line without a part number is kept.
BomLineItem xmlLine(const XmlElement& element, const XmlNames& names, int lineNumber) {
  BomLineItem line;
  line.partNumber = xmlText(element, names.partNumber).value_or("");
  line.description = xmlText(element, names.description).value_or("");
  if (const auto quantity = xmlText(element, names.quantity)) line.quantity = parseTypedNumber(*quantity);
  line.unit = xmlText(element, names.unit);
  line.manufacturer = xmlText(element, names.manufacturer);
  line.lineNumber = lineNumber;
  return line;
}

std::vector<BomLineItem> readXml(std::string_view text) {
  std::vector<BomLineItem> out;
  const auto doc = XmlDocument::parse(csv::decodeText(text));
  if (!doc) return out;
  const auto rows = doc->elementsNamed("Row");
  // A single "Row" element anywhere settles the layout: the element groups further down are then
  // not looked at, even if no row yields a part number.
  if (!rows.empty()) {
    static const XmlNames names{{"PartNumber", "Part_Number", "ItemNumber", "Number"},
                                {"Description", "Name", "Title"},
                                {"Quantity", "Qty", "Count"},
                                {"Unit", "UOM"},
                                {"Manufacturer", "Vendor", "Supplier"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto line = xmlLine(rows[i], names, static_cast<int>(i + 1));
      // This layout demands a part number; a description alone is not enough, unlike in the groups
      // below. Dropped rows leave gaps in the numbering.
      if (!line.partNumber.empty()) out.push_back(std::move(line));
    }
    return out;
  }
  static const XmlNames names{{"partNumber", "PartNumber", "number", "id"},
                              {"description", "Description", "name"},
                              {"quantity", "Quantity", "qty"},
                              {"unit", "Unit", "uom"},
                              {"manufacturer", "Manufacturer"}};
  // One counter runs across the groups, so numbers follow group order rather than document order:
  // a "part" standing before an "item" in the file is still numbered after it.
  int lineNumber = 0;
  for (const char* group : {"item", "part", "BOMItem", "Component"}) {
    for (const auto& element : doc->elementsNamed(group)) {
      auto line = xmlLine(element, names, ++lineNumber);
      if (!line.partNumber.empty() || !line.description.empty()) out.push_back(std::move(line));
    }
  }
  return out;
}

// A part's column as text: numbers in their JSON form, absent and null as none.
std::optional<std::string> columnText(const base::Json& part, const char* key) {
  const auto it = part.find(key);
  if (it == part.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The values index kRuleNames and kRules is the array's size, so both lists must change together.
// A rule added without a name would still compile and leave a null pointer at the end of the
// array.
enum Rule { kPartNumber, kMfgPartNumber, kManufacturerDescription, kManufacturerCross, kDescription, kRules };

constexpr std::array<const char*, kRules> kRuleNames = {
    "part_number", "mfg_part_number", "manufacturer_description", "manufacturer_cross",
    "description"};

// What the rules compare, lower-cased once per call rather than once per line.
class Inventory {
 public:
  explicit Inventory(const std::vector<base::Json>& parts) : parts_(parts) {}

  // The index of the first part matched by the given rule's exact form.
  std::optional<std::size_t> byKeyNumber(const std::string& pn) {
    // Built on first use, then kept for the remaining lines of the comparison.
    if (!keyNumbers_) {
      keyNumbers_.emplace();
      keyNumbers_->reserve(parts_.size());
      for (std::size_t i = 0; i < parts_.size(); ++i) {
        auto key = columnText(parts_[i], "part_number");
        // Falls back only when part_number is absent or null; an empty string there stays the key.
        if (!key) key = columnText(parts_[i], "mfg_part_number");
        // try_emplace keeps the entry already present, so among parts with the same number the
        // earliest in the list wins.
        keyNumbers_->try_emplace(toLowerText(key.value_or("")), i);
      }
    }
    return find(*keyNumbers_, pn);
  }

  std::optional<std::size_t> byMfgNumber(const std::string& pn) {
    // Finds parts that the first index holds under their own part_number, hiding their
    // manufacturer number. Blank numbers are left out.
    if (!mfgNumbers_) {
      mfgNumbers_.emplace();
      for (std::size_t i = 0; i < parts_.size(); ++i) {
        const std::string& mfg = lowered(i).mfgNumber;
        if (!mfg.empty()) mfgNumbers_->try_emplace(mfg, i);
      }
    }
    return find(*mfgNumbers_, pn);
  }

  std::optional<std::size_t> byCross(const std::string& mfr, const std::string& pn) {
    if (!cross_) {
      cross_.emplace();
      for (std::size_t i = 0; i < parts_.size(); ++i) {
        const auto& part = lowered(i);
        if (!part.mfgNumber.empty()) cross_->try_emplace(part.partType + "|" + part.mfgNumber, i);
      }
    }
    return find(*cross_, mfr + "|" + pn);
  }

  struct Lowered {
    std::string mfgNumber, description, partType;
  };
  const Lowered& lowered(std::size_t i) {
    // The first call fills the list for all parts at once. It never grows afterwards, so the
    // references handed out stay valid. Callers must pass an index below size().
    if (lowered_.empty()) {
      lowered_.reserve(parts_.size());
      for (const auto& part : parts_)
        lowered_.push_back({toLowerText(columnText(part, "mfg_part_number").value_or("")),
                            toLowerText(columnText(part, "description").value_or("")),
                            toLowerText(columnText(part, "part_type").value_or(""))});
    }
    return lowered_[i];
  }

  std::size_t size() const { return parts_.size(); }
  const base::Json& part(std::size_t i) const { return parts_[i]; }

 private:
  using Index = std::unordered_map<std::string, std::size_t>;
  static std::optional<std::size_t> find(const Index& index, const std::string& key) {
    const auto it = index.find(key);
    if (it == index.end()) return std::nullopt;
    return it->second;
  }

  // Held by reference: the vector must outlive this object and stay unchanged, because the indexes
  // and lowered texts are derived from it once and store positions in it.
  const std::vector<base::Json>& parts_;
  std::optional<Index> keyNumbers_, mfgNumbers_, cross_;
  std::vector<Lowered> lowered_;
};

struct Match {
  std::size_t part;
  Rule rule;
};

// Runs from exact number lookups to ever looser text searches and stops at the first hit, so a
// weak description match can never displace a match by number. Both sides are lower-cased, which
// makes the comparison ignore case.
std::optional<Match> bestMatch(Inventory& inventory, const BomLineItem& line) {
  const std::string pn = toLowerText(line.partNumber);
  const std::string mfr = toLowerText(line.manufacturer.value_or(""));
  const std::string desc = toLowerText(line.description);
  // A blank number must not reach the lookup: parts lacking both numbers sit in the index under
  // the empty key, and would match.
  if (!pn.empty()) {
    if (const auto i = inventory.byKeyNumber(pn)) return Match{*i, kPartNumber};
    if (const auto i = inventory.byMfgNumber(pn)) return Match{*i, kMfgPartNumber};
  }
  if (!mfr.empty() && !pn.empty()) {
    for (std::size_t i = 0; i < inventory.size(); ++i) {
      const auto& part = inventory.lowered(i);
      // Both texts must occur in the part's description, in either order: "x-12" and "acme" match
      // "bearing x-12 by acme", provided that the part has a manufacturer number at all.
      if (!part.mfgNumber.empty() && part.description.find(pn) != std::string::npos &&
          part.description.find(mfr) != std::string::npos)
        return Match{i, kManufacturerDescription};
    }
    if (const auto i = inventory.byCross(mfr, pn)) return Match{*i, kManufacturerCross};
  }
  // Works in one direction only: "bolt" finds a part described as "hex bolt m6", but a line
  // reading "hex bolt m6 zinc" does not. The check for blank matters because an empty string is
  // contained in every description.
  if (!desc.empty()) {
    for (std::size_t i = 0; i < inventory.size(); ++i)
      if (inventory.lowered(i).description.find(desc) != std::string::npos)
        return Match{i, kDescription};
  }
  return std::nullopt;
}

}  // namespace

BomParserService& BomParserService::instance() {
  static BomParserService service;
  return service;
}

// A known extension decides without a look at the content, and case does not matter, so ".XML"
// counts too. For other names the first character that is not white space decides: "<" means XML,
// anything else or blank text means CSV.
std::vector<BomLineItem> BomParserService::parseFile(std::string_view text,
                                                     std::string_view fileName) const {
  const std::string name = toLowerText(fileName);
  if (name.ends_with(".xml")) return parseXml(text);
  if (name.ends_with(".csv")) return parseCsv(text);
  const std::string decoded = csv::decodeText(text);
  const std::size_t start = decoded.find_first_not_of(" \t\r\n\f\v");
  if (start != std::string::npos && decoded[start] == '<') return parseXml(decoded);
  return parseCsv(decoded);
}

std::vector<BomLineItem> BomParserService::parseCsv(std::string_view text) const {
  try {
    return readCsv(text);
  } catch (...) {
    // Callers get the same empty list for a file that could not be read as for one without items.
    return {};
  }
}

std::vector<BomLineItem> BomParserService::parseXml(std::string_view text) const {
  try {
    return readXml(text);
  } catch (...) {
    return {};
  }
}

std::vector<BomComparisonRow> BomParserService::compareWithInventory(
    const std::vector<BomLineItem>& lines, const std::vector<base::Json>& parts) const {
  // One object for all lines, so each index is built at most once however many lines there are.
  Inventory inventory(parts);
  std::vector<BomComparisonRow> rows;
  rows.reserve(lines.size());
  for (const auto& line : lines) {
    BomComparisonRow row{.line = line};
    if (const auto match = bestMatch(inventory, line)) {
      row.matched = true;
      row.matchedBy = kRuleNames[match->rule];
      row.inventoryQuantity = base::json::optional<double>(inventory.part(match->part), "quantity");
    }
    // Added for unmatched lines as well, which keeps rows[i] in step with lines[i].
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace app
