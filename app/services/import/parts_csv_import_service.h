// Catalog parts from the rows of a CSV file, each made by the catalog's own create, so an
// imported part gets the same rights check, naming and duplicate search as one made by hand.
#pragma once

#include <string>
#include <vector>

#include "app/services/import/csv_parse_utils.h"
#include "app/services/import/import_result.h"
#include "base/future.h"

namespace app {

using PartsImportResult = CsvImportResult;

class PartsCsvImportService {
 public:
  static PartsCsvImportService& instance();

  // Rows one after another; a failing row is a message, never a failure of the call.
  base::Future<PartsImportResult> importRows(std::vector<CsvRow> rows);
};

}  // namespace app
