/*
 * Turns a row's exception into a message under that row's label, and reports an import's two
 * counts to analytics before handing the result back.
 */
#include "app/services/import/import_result.h"

#include "app/services/foundation/analytics_service.h"
#include "app/services/import/csv_parse_utils.h"

namespace app {

void CsvImportResult::addFailure(std::size_t rowIndex, const std::exception_ptr& failure) {
  messages.push_back(importRowLabel(rowIndex) + base::describeError(failure));
}

base::Future<CsvImportResult> recordImport(const char* eventName, CsvImportResult result) {
  co_await AnalyticsService::instance().track(
      eventName, {{"imported", result.imported}, {"skipped", result.skipped}});
  // The messages stay out of the event.
  co_return result;
}

}  // namespace app
