// Items, vendors, BOM lines and open work and purchase orders brought over from a legacy MRP
// system's CSV exports, row by row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"

namespace app {

enum class ZozivImportKind { parts, vendors, bomLines, openWorkOrders, openPurchaseOrders };

struct ZozivImportResult {
  int created = 0;
  int updated = 0;
  int skipped = 0;
  std::optional<std::string> message;  // instead of counts when nothing ran

  std::string summary() const;
};

class ZozivImportService {
 public:
  static ZozivImportService& instance();

  // Runs row by row (item-master rows reach the backend a chunk to a call, each row on its own
  // there); a backend failure ends the import at its row and reaches the caller, the rows before
  // it staying written. Without a separator it is read from the text
  // (ZozivCsv::parse).
  base::Future<ZozivImportResult> importCsv(std::string text, ZozivImportKind kind,
                                            std::optional<char> separator = std::nullopt);

  // "$" and "," dropped, then the whole text as a decimal; none when it is not one.
  static std::optional<double> readNumber(std::string_view text);
};

}  // namespace app
