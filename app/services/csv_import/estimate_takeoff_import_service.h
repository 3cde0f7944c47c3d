// A pasted materials take-off (part numbers and quantities from a scheduling tool or a
// spreadsheet) resolved against the parts catalog, one line per data row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/utils/money.h"
#include "base/future.h"

namespace app {

struct TakeoffImportLine {
  std::string partNumber;  // trimmed; "" when the row has none
  Money quantity;          // 0 when absent or unreadable
  std::string description;
  std::optional<PartsRow> part;    // only on lines without an error
  std::optional<Money> unitPrice;  // when the row gives a readable one
  std::optional<std::string> error;
};

// Lower-cased, trimmed part number or maker's part number → part.
using TakeoffPartIndex = std::unordered_map<std::string, PartsRow>;

// Each number trimmed, as typed, lower- and upper-cased, without repeats, in order.
std::vector<std::string> takeoffLookupVariants(const std::vector<std::string>& partNumbers);
// Part numbers first, replacing earlier entries; then maker's numbers where nothing is yet.
void indexPartsByNumber(const std::vector<PartsRow>& parts, TakeoffPartIndex& index);

class EstimateTakeoffImportService {
 public:
  // The catalog rows whose column ("part_number" or "mfg_part_number") is exactly one of the
  // values.
  using PartsLookup = std::function<base::Future<std::vector<PartsRow>>(
      std::string column, std::vector<std::string> values)>;
  static constexpr std::size_t kLookupChunk = 150;
  static constexpr std::size_t kChunksInFlight = 3;

  // The app's own, on the current organization's catalog.
  static EstimateTakeoffImportService& instance();
  explicit EstimateTakeoffImportService(PartsLookup lookup);

  // Fails when a catalog query fails; row problems are lines with an error.
  base::Future<std::vector<TakeoffImportLine>> resolveCsv(std::string text);

 private:
  base::Future<TakeoffPartIndex> _lookupParts(std::vector<std::string> partNumbers);

  PartsLookup lookup_;
};

}  // namespace app
