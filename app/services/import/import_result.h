// What a CSV import of parts or clients answers, and how a row's failure becomes its message.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "base/future.h"

namespace app {

struct CsvImportResult {
  int imported = 0;
  int skipped = 0;
  std::vector<std::string> messages;  // "Row <n>: ..." in row order

  // The failure's text under the row's number; the row counts as neither imported nor skipped.
  void addFailure(std::size_t rowIndex, const std::exception_ptr& failure);
};

// Records the usage event with the two counts and gives the result back.
base::Future<CsvImportResult> recordImport(const char* eventName, CsvImportResult result);

}  // namespace app
