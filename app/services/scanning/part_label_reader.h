// What a photographed part label says (part number, description, printed barcode digits, a
// drop-off label), and which catalog part it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct PartLabelReading {
  std::optional<std::string> partNumber;
  std::optional<std::string> description;  // up to two description lines
  std::optional<std::string> barcode;      // digits printed as text, blanks removed
  bool isDropOffLabel = false;

  bool hasPartIdentity() const;
  bool operator==(const PartLabelReading&) const = default;
};

class PartLabelReader {
 public:
  // Never fails: text without anything usable gives an empty reading.
  static PartLabelReading parse(std::string_view text);
};

struct PartLabelCatalogEntry {
  std::int64_t id = 0;
  std::optional<std::string> partNumber;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> description;
  std::optional<std::string> barcode;

  // The part number, else the description, else "Part <id>".
  std::string label() const;
};

struct PartLabelDecision {
  std::optional<PartLabelCatalogEntry> match;
  std::vector<PartLabelCatalogEntry> candidates;  // empty when match is set
  bool isEmpty() const { return !match && candidates.empty(); }
};

class PartLabelResolver {
 public:
  // A sure match, up to six candidates to choose from, or nothing. Entries keep the caller's
  // order where scores tie.
  static PartLabelDecision resolve(const PartLabelReading& reading,
                                   const std::vector<PartLabelCatalogEntry>& entries);
};

class PartLabelParser {
 public:
  // "Barcode" and six or more digits, nothing else: a name made from a bare barcode.
  static bool isPlaceholderDescription(std::string_view text);
};

}  // namespace app
