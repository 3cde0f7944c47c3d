// Clients or parts brought in from a CSV file: where to export from, the column template, the
// file's first rows, the import and its outcome; and the way to the staged migration.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/csv_import/csv_file_pick.h"
#include "app/services/import/csv_parse_utils.h"
#include "app/services/import/import_result.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen calls; an empty member uses the desktop's file selector and clipboard and the
// import services.
struct CsvImportHubActions {
  std::function<base::Future<std::optional<PickedCsvFile>>()> pickFile;
  std::function<base::Future<CsvImportResult>(std::vector<CsvRow>)> importClients;
  std::function<base::Future<CsvImportResult>(std::vector<CsvRow>)> importParts;
  std::function<base::Future<void>(std::string)> copyText;
};

// Keys: "csv-import-tabs", "csv-import-back", "csv-import-intro", "csv-import-where",
// "csv-import-migration", "csv-import-template", "csv-import-copy-template", "csv-import-choose",
// "csv-import-file", "csv-import-run", "csv-import-preview-<n>" (from 0), "csv-import-message".
class CsvImportHubWidget : public ui::StatefulWidget {
 public:
  explicit CsvImportHubWidget(CsvImportHubActions actions = {}, ui::Key key = {});
  CsvImportHubActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
