// The staged migration: which system a file comes from and what it holds, its upload, how its
// columns and rows read, the corrected column matching, the import, and earlier files to review,
// undo or remove.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/csv_import/csv_file_pick.h"
#include "app/services/import/data_migration_service.h"
#include "engine/core/widget.h"

namespace app {

// What the screen calls; an empty member uses the desktop's file selector and
// DataMigrationService.
struct DataMigrationActions {
  std::function<base::Future<std::optional<PickedCsvFile>>()> pickFile;
  std::function<base::Future<std::vector<MigrationBatch>>()> listBatches;
  std::function<base::Future<std::optional<std::string>>(
      MigrationSource, MigrationEntity, std::optional<std::string>, std::vector<CsvRow>,
      DataMigrationService::UploadProgress)>
      createBatch;
  std::function<base::Future<bool>(std::string, TextPairs)> saveFieldMap;
  std::function<base::Future<std::optional<MigrationPreview>>(std::string)> preview;
  std::function<base::Future<MigrationApplyResult>(std::string,
                                                   DataMigrationService::ApplyProgress)>
      apply;
  std::function<base::Future<MigrationApplyResult>(std::string)> revert;
  std::function<base::Future<std::vector<MigrationPreviewRow>>(std::string)> failedRows;
  std::function<base::Future<bool>(std::string)> deleteBatch;
};

// The preview's one-line reading of a row without problems: up to four "Label: value" entries.
std::string describeMigrationRow(const MigrationPreviewRow& row);

// Keys: "migration-loading", "migration-back", "migration-source-<wire value>",
// "migration-source-hint", "migration-kind-<wire value>", "migration-kind-hint",
// "migration-prerequisites", "migration-upload", "migration-file", "migration-columns",
// "migration-field-<field>", "migration-preview", "migration-preview-summary",
// "migration-preview-row-<n>" (from 0), "migration-preview-more", "migration-import",
// "migration-message", "migration-batches", "migration-batch-<id>", "migration-batch-menu-<id>",
// "migration-failed-sheet".
class DataMigrationScreen : public ui::StatefulWidget {
 public:
  explicit DataMigrationScreen(DataMigrationActions actions = {}, ui::Key key = {});
  DataMigrationActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
