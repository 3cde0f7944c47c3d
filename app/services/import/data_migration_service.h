// The staged migration's client side: the systems a file may come from and the record kinds it may
// hold, the batches, previews and results the backend answers, the field labels, and every call
// of the migration (upload, field map, preview, apply in steps, undo, failures, removal).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services/import/csv_parse_utils.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class MigrationSource { jobber, housecallPro, serviceTitan, quickbooks, epicor, csv };
inline constexpr MigrationSource kMigrationSources[] = {
    MigrationSource::jobber,     MigrationSource::housecallPro, MigrationSource::serviceTitan,
    MigrationSource::quickbooks, MigrationSource::epicor,       MigrationSource::csv};
std::string_view migrationSourceValue(MigrationSource source);
std::string_view migrationSourceLabel(MigrationSource source);
// The source of that wire value; anything else (null too) is csv.
MigrationSource migrationSourceFromValue(const base::Json& value);

enum class MigrationEntity {
  clients,
  technicians,
  parts,
  jobs,
  estimates,
  estimateItems,
  invoices,
  invoiceItems,
  payments
};
inline constexpr MigrationEntity kMigrationEntities[] = {
    MigrationEntity::clients,  MigrationEntity::technicians,  MigrationEntity::parts,
    MigrationEntity::jobs,     MigrationEntity::estimates,    MigrationEntity::estimateItems,
    MigrationEntity::invoices, MigrationEntity::invoiceItems, MigrationEntity::payments};
std::string_view migrationEntityValue(MigrationEntity entity);
std::string_view migrationEntityLabel(MigrationEntity entity);
std::string_view migrationEntityHint(MigrationEntity entity);
// The kind of that wire value; anything else (null too) is clients.
MigrationEntity migrationEntityFromValue(const base::Json& value);

// The label of a target field: a fixed table, else each "_"-separated piece capitalised.
std::string migrationFieldLabel(std::string_view field);

// Ordered pairs of text, as a field map or a row's values read from a JSON object.
using TextPairs = std::vector<std::pair<std::string, std::string>>;

struct MigrationBatch {
  std::string id;
  MigrationSource source = MigrationSource::csv;
  MigrationEntity entityType = MigrationEntity::clients;
  std::int64_t totalRows = 0;
  std::int64_t appliedRows = 0;
  std::int64_t failedRows = 0;
  std::optional<std::string> fileName;
  std::optional<base::DateTime> createdAt;

  // Throws on a row that is not one (no text id, a name that is not text).
  static MigrationBatch fromMap(const base::Json& row);
};

struct MigrationPreviewRow {
  std::int64_t rowNumber = 0;
  TextPairs mapped;
  std::vector<std::string> problems;
  std::optional<std::string> externalId;
  std::string status = "pending";

  bool isBlocked() const { return !problems.empty(); }
  const std::string* value(std::string_view field) const;
  // The name a row goes by: a name-like field, else first and last name, else the old id, else
  // "Row <n>".
  std::string summary() const;

  static MigrationPreviewRow fromMap(const base::Json& row);
};

struct MigrationPreview {
  MigrationEntity entityType = MigrationEntity::clients;
  std::int64_t totalRows = 0;
  std::int64_t problemRows = 0;
  std::vector<std::string> columns;  // sorted by character code
  std::vector<std::string> fields;   // as the backend lists them
  std::vector<MigrationPreviewRow> rows;
  TextPairs fieldMap;  // field → file column

  const std::string* mappedColumn(std::string_view field) const;

  static MigrationPreview fromMap(const base::Json& response);
};

struct MigrationApplyResult {
  bool ok = false;
  std::int64_t applied = 0;
  std::int64_t failed = 0;
  std::int64_t remaining = 0;
  std::optional<std::string> error;

  static MigrationApplyResult fromMap(const base::Json& response);
};

class DataMigrationService {
 public:
  static constexpr std::size_t kUploadChunk = 500;
  static constexpr int kPreviewRows = 25;
  static constexpr int kApplyStep = 1000;
  static constexpr const char* kApplyFailed = "The import could not be run.";

  using UploadProgress = std::function<void(std::int64_t sent, std::int64_t total)>;
  using ApplyProgress =
      std::function<void(std::int64_t applied, std::int64_t failed, std::int64_t remaining)>;

  static DataMigrationService& instance();

  // The organization's batches, newest first, at most 50.
  base::Future<std::vector<MigrationBatch>> listBatches();
  // The new batch's id once every row is in; none on any failure, and then no batch is left.
  base::Future<std::optional<std::string>> createBatch(MigrationSource source,
                                                       MigrationEntity entity,
                                                       std::optional<std::string> fileName,
                                                       std::vector<CsvRow> rows,
                                                       UploadProgress progress = {});
  // Keeps the entries naming a column (trimmed) and marks the batch ready.
  base::Future<bool> saveFieldMap(std::string batchId, TextPairs fieldMap);
  base::Future<std::optional<MigrationPreview>> preview(std::string batchId);
  // Step after step until no rows remain; ok only when all of them were applied or failed.
  base::Future<MigrationApplyResult> apply(std::string batchId, ApplyProgress progress = {});
  base::Future<MigrationApplyResult> revert(std::string batchId);
  // The rows that could not be read, highest row number first, at most 200.
  base::Future<std::vector<MigrationPreviewRow>> failedRows(std::string batchId);
  base::Future<bool> deleteBatch(std::string batchId);

 private:
  base::Future<MigrationApplyResult> applySteps(std::string batchId, ApplyProgress progress);
  // Raises the notice of the table the batch's rows go into.
  void raiseBatchTable(const std::string& batchId) const;

  // The kind of each batch this device made or read, by id.
  std::map<std::string, MigrationEntity> kinds_;
};

}  // namespace app
