// CAD/PLM BOM exports read through a template, merged by part number, compared with the live
// lines of an assembly BOM, and written as a draft change order. Never changes a BOM itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/engineering/cad_bom_templates.h"
#include "app/services/engineering/eco_service.h"
#include "base/future.h"

namespace app {

struct CadBomLine {
  std::string partNumber;
  std::string description;
  std::optional<double> qty;
  std::optional<std::string> unit;
  std::optional<std::string> manufacturer;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;
  std::optional<std::string> assembly;
  int sourceRow = 0;

  bool operator==(const CadBomLine&) const = default;
};

enum class CadBomDiffAction { add, remove, changeQty, changeDrawing, unchanged };

struct CadBomDiffLine {
  CadBomDiffAction action = CadBomDiffAction::unchanged;
  std::string partNumber;
  std::optional<std::string> description;
  std::optional<std::int64_t> partId;
  std::optional<double> newQty;
  std::optional<double> oldQty;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;

  bool operator==(const CadBomDiffLine&) const = default;
};

// What a BOM line offers the diff.
struct CadBomTargetLine {
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  double quantity = 0;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;
};

// An export as read from a file: its lines, or why it cannot be imported.
struct CadBomFileRead {
  std::vector<CadBomLine> lines;
  std::optional<std::string> problem;
};

class CadBomImportService {
 public:
  static CadBomImportService& instance();

  // Exports above this many data rows are refused whole.
  static constexpr std::size_t kMaxRows = 50000;

  // XML for a name ending in ".xml" (any case) or a text starting with "<", else delimited text.
  // Never fails: a text it cannot read gives no lines.
  std::vector<CadBomLine> parseWithTemplate(std::string_view text, std::string_view fileName,
                                            const CadBomTemplate& tmpl) const;
  // The bytes of a picked file: decoded (UTF-8 without its byte-order mark, Latin-1 for bytes
  // that are no UTF-8), then read as above; a malformed document, a quote never closed or too
  // many rows give a problem and no lines.
  CadBomFileRead readFile(std::string_view bytes, std::string_view fileName,
                          const CadBomTemplate& tmpl) const;
  // One line per part number, any case, in the order each first appears; lines without one go.
  std::vector<CadBomLine> aggregate(const std::vector<CadBomLine>& lines) const;
  // Merges the lines and compares them with the BOM's: changes by part number, then the
  // unchanged ones.
  base::Future<std::vector<CadBomDiffLine>> diffAgainstBom(std::int64_t bomId,
                                                           std::vector<CadBomLine> lines) const;
  std::vector<CadBomDiffLine> diffLines(const std::vector<CadBomTargetLine>& bomLines,
                                        const std::vector<CadBomLine>& lines) const;
  // Errors "Organization required" and "No BOM differences to import into an ECO." before
  // anything is written.
  base::Future<EngineeringChangeOrder> createEcoDraftFromDiff(std::int64_t bomId,
                                                              std::vector<CadBomDiffLine> diff,
                                                              std::string sourceLabel,
                                                              std::string title) const;

  static std::string actionText(CadBomDiffAction action);

  std::vector<CadBomLine> _parseCsv(std::string_view text, const CadBomTemplate& tmpl) const;
  std::vector<CadBomLine> _parseXml(std::string_view text, const CadBomTemplate& tmpl) const;
  static int _findColumn(const std::vector<std::string>& headers,
                         const std::vector<std::string>& aliases);
  static std::string _norm(std::string_view text);
  static std::string _pascal(std::string_view alias);

 private:
  CadBomImportService() = default;
};

}  // namespace app
