/*
 * Drives a staged import on Supabase: createBatch uploads the file's rows, saveFieldMap stores
 * which column feeds which field, preview reads a sample back, and apply or revert has the backend
 * move the rows in or out. Answers go through the fromMap readers, which throw on wrongly typed
 * counts or texts, so a malformed answer takes the same path as a failed request: caught, logged
 * and returned as an empty, false or failed value. The state kept between calls is kinds_, filled
 * by createBatch, listBatches and preview. apply and revert use it to announce the right table as
 * changed.
 */
#include "app/services/import/data_migration_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

// value is the text stored in import_batches and read back from it, so altering one makes batches
// stored under the old text read as csv.
struct SourceInfo {
  MigrationSource source;
  std::string_view value;
  std::string_view label;
};
// The order matters: sourceInfo falls back to index 5, the csv row, so a new source put before it
// would shift that fallback.
constexpr SourceInfo kSourceInfo[] = {
    {MigrationSource::jobber, "jobber", "Jobber"},
    {MigrationSource::housecallPro, "housecall_pro", "Housecall Pro"},
    {MigrationSource::serviceTitan, "servicetitan", "ServiceTitan"},
    {MigrationSource::quickbooks, "quickbooks", "QuickBooks"},
    {MigrationSource::epicor, "epicor", "Epicor"},
    {MigrationSource::csv, "csv", "Spreadsheet or other"},
};

// value does double duty: it is the batch's entity_type and also the table name passed to
// TableChanges::raise.
struct EntityInfo {
  MigrationEntity entity;
  std::string_view value;
  std::string_view label;
  std::string_view hint;
};
// Index 0 is the fallback of entityInfo and has to stay the clients row, to agree with
// migrationEntityFromValue.
constexpr EntityInfo kEntityInfo[] = {
    {MigrationEntity::clients, "clients", "Customers", "Companies and people you work for."},
    {MigrationEntity::technicians, "technicians", "Crew", "The people who do the work."},
    {MigrationEntity::parts, "parts", "Parts", "Your materials and inventory list."},
    {MigrationEntity::jobs, "jobs", "Jobs", "Work orders and visits. Needs customers first."},
    {MigrationEntity::estimates, "estimates", "Quotes", "Needs customers first."},
    {MigrationEntity::estimateItems, "estimate_items", "Quote lines", "Needs quotes first."},
    {MigrationEntity::invoices, "invoices", "Invoices", "Needs customers first."},
    {MigrationEntity::invoiceItems, "invoice_items", "Invoice lines", "Needs invoices first."},
    {MigrationEntity::payments, "payments", "Payments", "Needs invoices first."},
};

// The reference points into static storage, so the views taken from it stay valid. The fallback is
// reached just for an enum value that has no row in the table.
const EntityInfo& entityInfo(MigrationEntity entity) {
  for (const auto& info : kEntityInfo)
    if (info.entity == entity) return info;
  return kEntityInfo[0];
}
const SourceInfo& sourceInfo(MigrationSource source) {
  for (const auto& info : kSourceInfo)
    if (info.source == source) return info;
  return kSourceInfo[5];
}

// Holds the names that plain capitalising would word differently: without its entry "unit_price"
// would come out as "Unit Price", and "estimate_number" would not say "Quote".
constexpr std::pair<std::string_view, std::string_view> kFieldLabels[] = {
    {"external_id", "ID in your old system"},
    {"client_external_id", "Customer's ID in your old system"},
    {"client_name", "Customer name"},
    {"job_external_id", "Job's ID in your old system"},
    {"invoice_external_id", "Invoice's ID in your old system"},
    {"estimate_external_id", "Quote's ID in your old system"},
    {"company_name", "Company name"},
    {"first_name", "First name"},
    {"last_name", "Last name"},
    {"full_name", "Name"},
    {"mfg_part_number", "Manufacturer part number"},
    {"part_number", "Part number"},
    {"part_type", "Part type"},
    {"unit_price", "Unit price"},
    {"sort_order", "Line number"},
    {"hourly_rate", "Hourly rate"},
    {"is_active", "Active"},
    {"estimated_hours", "Estimated hours"},
    {"scheduled_date", "Scheduled date"},
    {"scheduled_end_date", "End date"},
    {"issued_date", "Date issued"},
    {"due_date", "Due date"},
    {"valid_until", "Valid until"},
    {"payment_date", "Payment date"},
    {"tax_amount", "Tax"},
    {"job_number", "Job number"},
    {"invoice_number", "Invoice number"},
    {"estimate_number", "Quote number"},
    {"job_type", "Job type"},
};

// Null means the key is absent or the value is no object. A key holding JSON null still gives a
// pointer, so callers test is_null themselves. The pointer looks into the object and must not
// outlive it.
const base::Json* member(const base::Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A number truncated to an integer; absent or null is 0, anything else is no answer of ours.
std::int64_t numberAt(const base::Json& object, const char* key) {
  const base::Json* value = member(object, key);
  if (!value || value->is_null()) return 0;
  if (!value->is_number()) throw std::runtime_error(std::string(key) + " is not a number");
  // Integers are taken directly, since a trip through double would lose digits above 2^53.
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // Truncation goes towards zero: 12.9 gives 12 and -12.9 gives -12.
  return static_cast<std::int64_t>(std::trunc(value->get<double>()));
}

// Absent and null both give none, while an empty string is kept as a value. A number is refused
// here, unlike in asText.
std::optional<std::string> textAt(const base::Json& object, const char* key) {
  const base::Json* value = member(object, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw std::runtime_error(std::string(key) + " is not text");
  return value->get<std::string>();
}

// Values that are not text become their JSON form: 12.5 gives "12.5" and true gives "true".
std::string asText(const base::Json& value) {
  if (value.is_null()) return "";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Lenient where numberAt and textAt are strict: a missing or wrongly typed list is just empty. For
// "problems" that means the row counts as not blocked.
std::vector<std::string> textList(const base::Json& object, const char* key) {
  std::vector<std::string> out;
  const base::Json* value = member(object, key);
  if (!value || !value->is_array()) return out;
  for (const auto& item : *value) out.push_back(asText(item));
  return out;
}

// Takes a pointer so that the result of member can be passed on unchecked. A null entry is kept as
// an empty text, so a field that is present but null still differs from one that is absent.
TextPairs textPairs(const base::Json* value) {
  TextPairs out;
  if (!value || !value->is_object()) return out;
  for (auto it = value->begin(); it != value->end(); ++it) out.emplace_back(it.key(), asText(*it));
  return out;
}

// The first match wins. The pointer is into pairs and holds as long as that vector is neither
// changed nor destroyed.
const std::string* pairValue(const TextPairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return &v;
  return nullptr;
}

void logFailure(std::string_view operation, const std::string& error) {
  base::debugConsole("DataMigrationService." + std::string(operation) + ": " + error);
}

std::string errorText(const std::exception_ptr& error) {
  return base::describeError(error);
}

// Cells go up as text, so "02134" keeps its leading zero; reading them as numbers or dates is left
// to the backend. Should two columns share a key, the later cell replaces the earlier one.
base::Json rawOf(const CsvRow& row) {
  base::Json raw = base::Json::object();
  for (std::size_t i = 0; i < row.size(); ++i) raw[row.key(i)] = std::string(row.value(i));
  return raw;
}

}  // namespace

std::string_view migrationSourceValue(MigrationSource source) {
  return sourceInfo(source).value;
}
std::string_view migrationSourceLabel(MigrationSource source) {
  return sourceInfo(source).label;
}
// The match is exact, case included: "jobber" is found, but the label "Jobber" falls through to
// csv.
MigrationSource migrationSourceFromValue(const base::Json& value) {
  if (value.is_string())
    for (const auto& info : kSourceInfo)
      if (info.value == value.get<std::string>()) return info.source;
  return MigrationSource::csv;
}

std::string_view migrationEntityValue(MigrationEntity entity) {
  return entityInfo(entity).value;
}
std::string_view migrationEntityLabel(MigrationEntity entity) {
  return entityInfo(entity).label;
}
std::string_view migrationEntityHint(MigrationEntity entity) {
  return entityInfo(entity).hint;
}
MigrationEntity migrationEntityFromValue(const base::Json& value) {
  if (value.is_string())
    for (const auto& info : kEntityInfo)
      if (info.value == value.get<std::string>()) return info.entity;
  return MigrationEntity::clients;
}

// A name outside the table is built piece by piece: "tax_rate" gives "Tax", then a space, then
// "Rate". Just the letters a to z are raised; a piece starting with anything else stays as it is.
std::string migrationFieldLabel(std::string_view field) {
  for (const auto& [name, label] : kFieldLabels)
    if (name == field) return std::string(label);
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = field.find('_', start);
    // With no further underscore, npos is passed as the length, which takes the rest of the name.
    std::string piece(field.substr(start, end == std::string_view::npos ? end : end - start));
    if (!piece.empty() && piece[0] >= 'a' && piece[0] <= 'z') piece[0] = char(piece[0] - 'a' + 'A');
    // start is above 0 from the second piece on, so the space goes between pieces and not before
    // the first.
    if (start > 0) out += ' ';
    out += piece;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The id is the one field a batch cannot do without, since the later calls address the batch by
// it. Missing counts become 0.
MigrationBatch MigrationBatch::fromMap(const base::Json& row) {
  MigrationBatch batch;
  const auto id = textAt(row, "id");
  if (!id) throw std::runtime_error("id is missing");
  batch.id = *id;
  const base::Json* source = member(row, "source");
  // A missing source is passed on as JSON null, which reads as csv; a missing kind reads as
  // clients in the same way.
  batch.source = migrationSourceFromValue(source ? *source : base::Json());
  const base::Json* entity = member(row, "entity_type");
  batch.entityType = migrationEntityFromValue(entity ? *entity : base::Json());
  batch.totalRows = numberAt(row, "total_rows");
  batch.appliedRows = numberAt(row, "applied_rows");
  batch.failedRows = numberAt(row, "failed_rows");
  batch.fileName = textAt(row, "file_name");
  const base::Json* created = member(row, "created_at");
  // A created_at that is missing or not text leaves the date unset and does not reject the batch.
  if (created && created->is_string())
    batch.createdAt = base::DateTime::tryParse(created->get<std::string>());
  return batch;
}

const std::string* MigrationPreviewRow::value(std::string_view field) const {
  return pairValue(mapped, field);
}

// The order of the fields decides: a row with both a company and a full name goes by the company.
// Blank values are skipped, but the chosen one is returned untrimmed.
std::string MigrationPreviewRow::summary() const {
  for (const char* field : {"company_name", "full_name", "title", "invoice_number",
                            "estimate_number", "part_number", "description"}) {
    const std::string* v = value(field);
    if (v && !trimText(*v).empty()) return *v;
  }
  std::string name;
  // Either name may be missing: with a blank first_name and "Lee" as last_name the result is
  // "Lee", without a leading space.
  for (const char* field : {"first_name", "last_name"}) {
    const std::string* v = value(field);
    if (!v || trimText(*v).empty()) continue;
    if (!name.empty()) name += ' ';
    name += *v;
  }
  if (!name.empty()) return name;
  if (externalId) return *externalId;
  return "Row " + std::to_string(rowNumber);
}

// Absent parts get defaults, but a row_number that is no number, or an external_id or status that
// is not text, throws.
MigrationPreviewRow MigrationPreviewRow::fromMap(const base::Json& row) {
  MigrationPreviewRow out;
  out.rowNumber = numberAt(row, "row_number");
  out.mapped = textPairs(member(row, "mapped"));
  out.problems = textList(row, "problems");
  out.externalId = textAt(row, "external_id");
  out.status = textAt(row, "status").value_or("pending");
  return out;
}

// Null means that no file column feeds the field.
const std::string* MigrationPreview::mappedColumn(std::string_view field) const {
  return pairValue(fieldMap, field);
}

MigrationPreview MigrationPreview::fromMap(const base::Json& response) {
  MigrationPreview out;
  const base::Json* entity = member(response, "entity_type");
  out.entityType = migrationEntityFromValue(entity ? *entity : base::Json());
  out.totalRows = numberAt(response, "total_rows");
  out.problemRows = numberAt(response, "problem_rows");
  out.columns = textList(response, "columns");
  // The sort compares bytes, so capitals come first: "Zip" stands before "city".
  std::sort(out.columns.begin(), out.columns.end());
  out.fields = textList(response, "fields");
  // One malformed row throws out of here, and preview then gives no preview at all rather than a
  // partial one.
  if (const base::Json* rows = member(response, "rows"); rows && rows->is_array())
    for (const auto& row : *rows) out.rows.push_back(MigrationPreviewRow::fromMap(row));
  out.fieldMap = textPairs(member(response, "field_map"));
  return out;
}

MigrationApplyResult MigrationApplyResult::fromMap(const base::Json& response) {
  MigrationApplyResult out;
  const base::Json* ok = member(response, "ok");
  // Just a JSON true counts as success; a missing flag, or the text "true", is a failure.
  out.ok = ok && ok->is_boolean() && ok->get<bool>();
  out.applied = numberAt(response, "applied");
  out.failed = numberAt(response, "failed");
  out.remaining = numberAt(response, "remaining");
  out.error = textAt(response, "error");
  return out;
}

// One shared object, made on first use, so a kind remembered by one screen's call is there for
// another's.
DataMigrationService& DataMigrationService::instance() {
  static DataMigrationService service;
  return service;
}

base::Future<std::vector<MigrationBatch>> DataMigrationService::listBatches() {
  std::vector<MigrationBatch> batches;
  const auto org = AuthService::instance().currentOrganizationId();
  // Signed in to no organization, the answer is an empty list without a request, which a caller
  // cannot tell from a failed one.
  if (!org) co_return batches;
  std::optional<std::string> failure;
  try {
    auto query = SupaLoom::client()->from("import_batches");
    query.select("*").eq("organization_id", *org).order("created_at", false).limit(50);
    const base::Json rows = co_await query.execute();
    if (!rows.is_array()) throw std::runtime_error("the answer is not a list");
    for (const auto& row : rows) {
      batches.push_back(MigrationBatch::fromMap(row));
      // Remembered row by row, so kinds read before a bad row stay known even though the list
      // itself is then dropped.
      kinds_[batches.back().id] = batches.back().entityType;
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure) {
    logFailure("listBatches", *failure);
    batches.clear();
  }
  co_return batches;
}

// The batch row is inserted first because each uploaded row carries its id. The parameters are
// held by value, as the coroutine still reads them after it has suspended.
base::Future<std::optional<std::string>> DataMigrationService::createBatch(
    MigrationSource source, MigrationEntity entity, std::optional<std::string> fileName,
    std::vector<CsvRow> rows, UploadProgress progress) {
  auto& auth = AuthService::instance();
  const auto org = auth.currentOrganizationId();
  // An empty file makes no batch, and nothing is logged for it.
  if (!org || rows.empty()) co_return std::nullopt;
  const auto total = static_cast<std::int64_t>(rows.size());
  std::optional<std::string> batchId;
  std::optional<std::string> failure;
  try {
    const auto& user = auth.currentUser();
    base::Json batch = {
        {"organization_id", *org},
        {"source", std::string(migrationSourceValue(source))},
        {"entity_type", std::string(migrationEntityValue(entity))},
        {"file_name", fileName ? base::Json(*fileName) : base::Json()},
        {"status", "mapping"},
        {"total_rows", total},
        {"created_by", user ? base::Json(user->id) : base::Json()},
    };
    const base::Json made = co_await SupaLoom::client()
                                ->from("import_batches")
                                .insert(std::move(batch))
                                .select("id")
                                .single();
    // From here on a failure has something to clean up; before this, batchId is empty and the
    // delete below is skipped. A missing or non-text id throws.
    batchId = made.at("id").get<std::string>();
    kinds_[*batchId] = entity;
    // With 1,200 rows the chunks cover 0 to 499, 500 to 999 and 1000 to 1199, and progress hears
    // 500, 1000 and 1200. Row numbers start at 1 and count the parsed rows, not the lines of the
    // file.
    for (std::size_t start = 0; start < rows.size(); start += kUploadChunk) {
      const std::size_t end = std::min(rows.size(), start + kUploadChunk);
      base::Json chunk = base::Json::array();
      // With their organization the rows need no lookup of their batch one by one.
      for (std::size_t i = start; i < end; ++i)
        chunk.push_back({{"organization_id", *org},
                         {"batch_id", *batchId},
                         {"row_number", static_cast<std::int64_t>(i + 1)},
                         {"raw", rawOf(rows[i])}});
      co_await SupaLoom::client()->from("import_rows").insert(std::move(chunk)).execute();
      // Called inside the try, so an exception from the callback also ends the upload and removes
      // the batch.
      if (progress) progress(static_cast<std::int64_t>(end), total);
    }
    co_return batchId;
  } catch (...) {
    // co_await is not allowed in a catch handler, so the error is kept as text and the cleanup
    // request runs after the handler. Past the try, failure is set, because the successful path
    // has already returned.
    failure = errorText(std::current_exception());
  }
  logFailure("createBatch", *failure);
  // Half a file must not be listed, nor applied as if it were whole.
  if (batchId) {
    std::optional<std::string> cleanup;
    try {
      co_await SupaLoom::client()->from("import_batches").deleteRows().eq("id", *batchId).execute();
    } catch (...) {
      cleanup = errorText(std::current_exception());
    }
    // A cleanup that fails is just logged; the caller gets none either way.
    if (cleanup) logFailure("createBatch", *cleanup);
  }
  co_return std::nullopt;
}

// The stored map is replaced as a whole, not merged. If a field appears twice, its last non-blank
// column wins; if every column is blank, an empty map is stored and the batch still becomes ready.
base::Future<bool> DataMigrationService::saveFieldMap(std::string batchId, TextPairs fieldMap) {
  base::Json cleaned = base::Json::object();
  for (const auto& [field, column] : fieldMap) {
    std::string trimmed = trimText(column);
    if (!trimmed.empty()) cleaned[field] = std::move(trimmed);
  }
  std::optional<std::string> failure;
  try {
    // Map and status go in one update, so the batch is not marked ready without its map. True
    // means the request did not throw; how many rows it matched is not looked at.
    co_await SupaLoom::client()
        ->from("import_batches")
        .update({{"field_map", std::move(cleaned)}, {"status", "ready"}})
        .eq("id", batchId)
        .execute();
    co_return true;
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  logFailure("saveFieldMap", *failure);
  co_return false;
}

base::Future<std::optional<MigrationPreview>> DataMigrationService::preview(std::string batchId) {
  std::optional<std::string> failure;
  try {
    const base::Json response = co_await SupaLoom::client()->rpc(
        "import_batch_preview", {{"p_batch", batchId}, {"p_limit", kPreviewRows}});
    if (!response.is_object()) throw std::runtime_error("the answer is not an object");
    const base::Json* ok = member(response, "ok");
    // A refusal by the backend gives none without a log entry, whereas a failed request or
    // malformed answer is logged below.
    if (!ok || *ok != true) co_return std::nullopt;
    MigrationPreview preview = MigrationPreview::fromMap(response);
    // Lets a later apply or revert name one table even for a batch that was not listed or made
    // here.
    kinds_[batchId] = preview.entityType;
    co_return preview;
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  logFailure("preview", *failure);
  co_return std::nullopt;
}


void DataMigrationService::raiseBatchTable(const std::string& batchId) const {
  // The table is named by the batch's kind; a batch this device has not seen may be any.
  const auto kind = kinds_.find(batchId);
  if (kind != kinds_.end()) {
    TableChanges::raise(std::string(migrationEntityValue(kind->second)));
    return;
  }
  // Raises all nine names, so that whichever table took the rows is among them.
  for (const auto& info : kEntityInfo) TableChanges::raise(std::string(info.value));
}

base::Future<MigrationApplyResult> DataMigrationService::apply(std::string batchId,
                                                               ApplyProgress progress) {
  // Steps that landed before a later one failed are in the table too.
  MigrationApplyResult total = co_await applySteps(batchId, std::move(progress));
  // Raised once for the whole run, not once a step, and also when the run ended in an error after
  // some rows had landed.
  if (total.applied > 0) raiseBatchTable(batchId);
  co_return total;
}

base::Future<MigrationApplyResult> DataMigrationService::applySteps(std::string batchId,
                                                                    ApplyProgress progress) {
  // Declared outside the try so that the counts of finished steps survive an exception and apply
  // can still see them.
  MigrationApplyResult total{.ok = true};
  std::optional<std::string> failure;
  try {
    // The loop ends when nothing remains, when a step is refused, when a step moves no row, or on
    // an exception. If each step handles its full 1000, a batch of 2,300 rows reports 1300, 300
    // and then 0 remaining.
    while (true) {
      const base::Json response = co_await SupaLoom::client()->rpc(
          "apply_import_batch", {{"p_batch", batchId}, {"p_limit", kApplyStep}});
      if (!response.is_object()) throw std::runtime_error("the answer is not an object");
      const MigrationApplyResult step = MigrationApplyResult::fromMap(response);
      if (!step.ok) {
        total.ok = false;
        // The backend's own words are preferred, with kApplyFailed as the stand-by. The counts of
        // earlier steps stay in the total.
        total.error = step.error.value_or(kApplyFailed);
        co_return total;
      }
      total.applied += step.applied;
      total.failed += step.failed;
      // applied and failed are per step and add up, but remaining is already the state after the
      // step, so it is replaced.
      total.remaining = step.remaining;
      if (progress) progress(total.applied, total.failed, total.remaining);
      // Tested before the check for a step without movement, so a batch with nothing left to do
      // ends ok with zero counts.
      if (total.remaining == 0) co_return total;
      // A step that moved nothing would otherwise end as if every row had come across.
      if (step.applied == 0 && step.failed == 0) {
        total.ok = false;
        total.error =
            std::to_string(total.remaining) + " rows were not imported. Run the import again.";
        co_return total;
      }
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  logFailure("apply", *failure);
  total.ok = false;
  total.error = *failure;
  co_return total;
}

// Done in a single call, unlike apply. The backend's "reverted" count is returned in applied,
// while failed and remaining stay 0.
base::Future<MigrationApplyResult> DataMigrationService::revert(std::string batchId) {
  std::optional<std::string> failure;
  try {
    const base::Json response =
        co_await SupaLoom::client()->rpc("revert_import_batch", {{"p_batch", batchId}});
    if (!response.is_object()) throw std::runtime_error("the answer is not an object");
    const base::Json* ok = member(response, "ok");
    MigrationApplyResult reverted{.ok = ok && *ok == true,
                                  .applied = numberAt(response, "reverted"),
                                  .error = textAt(response, "error")};
    // Depends on the count and not on ok, so rows taken out before a refusal are announced too.
    if (reverted.applied > 0) raiseBatchTable(batchId);
    co_return reverted;
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  logFailure("revert", *failure);
  co_return MigrationApplyResult{.ok = false, .error = *failure};
}

// An empty list can mean that no row failed or that the request did; just the log tells them
// apart.
base::Future<std::vector<MigrationPreviewRow>> DataMigrationService::failedRows(
    std::string batchId) {
  std::vector<MigrationPreviewRow> out;
  std::optional<std::string> failure;
  try {
    auto query = SupaLoom::client()->from("import_rows");
    query.select("row_number, raw, external_id, status, problems")
        .eq("batch_id", batchId)
        .eq("status", "failed")
        .order("row_number", false)
        .limit(200);
    const base::Json rows = co_await query.execute();
    if (!rows.is_array()) throw std::runtime_error("the answer is not a list");
    for (const auto& row : rows) {
      MigrationPreviewRow failed;
      failed.rowNumber = numberAt(row, "row_number");
      // Here mapped holds the raw cells under the file's own column names, not target fields.
      // value and summary therefore find a name just where a column is called like the field;
      // otherwise summary falls back to the old id or "Row <n>".
      failed.mapped = textPairs(member(row, "raw"));
      failed.problems = textList(row, "problems");
      failed.externalId = textAt(row, "external_id");
      // Set without reading it, since the query asks for failed rows alone.
      failed.status = "failed";
      out.push_back(std::move(failed));
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure) {
    logFailure("failedRows", *failure);
    // Rows read before a malformed one are dropped as well, so a partial list is not taken for the
    // full one.
    out.clear();
  }
  co_return out;
}

// Sends a delete for the batch row alone and raises no table notice, unlike revert. True means the
// request went through, not that a batch with this id existed.
base::Future<bool> DataMigrationService::deleteBatch(std::string batchId) {
  std::optional<std::string> failure;
  try {
    co_await SupaLoom::client()->from("import_batches").deleteRows().eq("id", batchId).execute();
    co_return true;
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  logFailure("deleteBatch", *failure);
  co_return false;
}

}  // namespace app
