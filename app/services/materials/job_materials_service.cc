/*
 * Keeps the material lines of jobs in the local SQLite table local_job_parts and mirrors them to
 * the backend table job_parts. Adding a line writes it locally and then tries a push; a push sends
 * unsynced rows one at a time through a queue keyed by line. A removal marks the id in memory,
 * leaves a tombstone in deleted_job_parts, and deletes the backend row now or at the start of a
 * later pull. Pulls save each page in one transaction, skip tombstoned ids, and use the sync
 * shadow, the values last confirmed with the backend, to tell local edits from backend changes.
 */
#include "app/services/materials/job_materials_service.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/queries/update.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/sync/job_cloud_sync.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "base/time.h"

namespace app {

namespace {

const char* const kTag = "JobMaterials";

// Ids in one "in" filter of a pull; the rows of each group are read in pages.
constexpr std::size_t kKeysPerRequest = 100;

// Pushes and cloud deletes of a line must use the same key, because the queue orders just the work
// that shares one.
std::string rowQueueKey(const std::string& jobPartId) {
  return "local_job_parts:" + jobPartId;
}

// The context and id are taken by value so that the coroutine frame owns them for as long as the
// request runs.
base::Future<void> deleteBackendRow(SyncContext ctx, std::string jobPartId) {
  co_await ctx.client->from("job_parts").deleteRows().eq("job_part_id", jobPartId).execute();
}

std::int64_t nowMs() {
  return base::DateTime::now().millisecondsSinceEpoch();
}

// Reads the exception being handled, so it has something to describe only when called from inside
// a catch block.
std::string errorText() {
  return base::describeError(std::current_exception());
}

// A real loses its fraction, so 12.9 gives 12. Text is trimmed and must then pass usableId. NULL
// and other types give no value, which callers treat as a missing id.
std::optional<std::int64_t> integerOf(const sqlite::Value& v) {
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) return static_cast<std::int64_t>(v.asReal());
  if (v.isText()) return usableId(base::Json(trimmed(v.asText())));
  return std::nullopt;
}

// Text counts as a number only if strtod consumes all of it after trimming: "2.5" gives 2.5, while
// "2.5kg" and blank text give no value, and the caller's default applies.
std::optional<double> numberOf(const base::Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string t = trimmed(v.get<std::string>());
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end == t.c_str() + t.size()) return d;
  }
  return std::nullopt;
}

// A value that is neither null nor a string is returned as its JSON text, so an id sent as the
// number 12 becomes "12".
std::optional<std::string> textOrNull(const base::Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Returns a reference into row, or to a shared null when the column is missing or row is no
// object. The row must therefore outlive the result, and callers can't tell a missing column from
// a null one.
const base::Json& field(const base::Json& row, const char* column) {
  static const base::Json kNull;
  if (!row.is_object()) return kNull;
  auto it = row.find(column);
  return it == row.end() ? kNull : *it;
}

std::string printed(const sqlite::Value& v) {
  return v.isNull() ? "null" : textOf(v);
}

sqlite::Value valueOrNull(const std::optional<std::string>& text) {
  return text ? sqlite::Value(*text) : sqlite::Value(nullptr);
}

base::Future<bool> hasJobIdColumn(sqlite::Executor& db) {
  auto info = co_await db.rawQuery("PRAGMA table_info(local_job_parts)");
  for (const auto& r : info)
    if (r["name"].isText() && r["name"].textView() == "job_id") co_return true;
  co_return false;
}

// The shared pointer keeps the counter alive until the save ends. The right side of += is
// evaluated first, so the old total is read after the wait and additions made meanwhile are kept.
base::Future<void> addSaved(std::shared_ptr<int> count, base::Future<int> saved) {
  *count += co_await std::move(saved);
}

}  // namespace

// Tombstone sets hold trimmed ids, so the id is trimmed before the lookup: " a1 " is refused when
// the set holds "a1". A blank id is refused too.
bool JobMaterialDeletePlan::shouldApplyCloudRow(const std::string& jobPartId,
                                                const std::set<std::string>& deletedIds) {
  const std::string id = trimmed(jobPartId);
  return !id.empty() && !deletedIds.count(id);
}

// The instance is allocated once and never deleted. It holds a function rather than a context, so
// each operation asks for the context current at that moment.
JobMaterialsService& JobMaterialsService::instance() {
  static JobMaterialsService* service =
      new JobMaterialsService([] { return SyncContext::current(); });
  return *service;
}

JobMaterialsService::JobMaterialsService(ContextSource context) : context_(std::move(context)) {}

// Can be repeated at no cost, so callers run it before touching the table. The primary key lets a
// second removal of the same line replace its tombstone instead of adding another.
base::Future<void> JobMaterialsService::_ensureDeletedTable(sqlite::Executor& db) {
  return db.execute(
      "CREATE TABLE IF NOT EXISTS deleted_job_parts (job_part_id TEXT PRIMARY KEY, "
      "local_job_id TEXT, deleted_at INTEGER NOT NULL)");
}

// Callers that arrive during a load wait on the same future instead of starting another read. Once
// a load has succeeded, the flag makes later calls return at once.
base::Future<void> JobMaterialsService::_ensureDeletedIdsLoaded() {
  if (deletedIdsLoaded_) co_return;
  if (!deletedIdsLoad_.valid()) deletedIdsLoad_ = loadDeletedIds();
  // This copy remembers which load the caller waited for. If two callers wait on a load that
  // fails, the first clears the member and a third may start a new load; the second then sees a
  // different future and leaves it alone.
  base::Future<void> load = deletedIdsLoad_;
  try {
    co_await load;
  } catch (...) {
    // The next caller reads again.
    if (load.sameAs(deletedIdsLoad_)) deletedIdsLoad_ = base::Future<void>();
    throw;
  }
}

// A tombstone row stays until the cloud delete and its own cleanup have both succeeded, so each
// stored id goes into both sets. Repeating a delete that had already worked just matches no row.
// Ids marked by a removal during the load are kept, as this only inserts.
base::Future<void> JobMaterialsService::loadDeletedIds() {
  SyncContext ctx = co_await context_();
  co_await _ensureDeletedTable(*ctx.db);
  for (const auto& r : co_await ctx.db->rawQuery("SELECT job_part_id FROM deleted_job_parts")) {
    const std::string id = trimmed(textOf(r["job_part_id"]));
    if (id.empty()) continue;
    deletedIds_.insert(id);
    pendingCloudDeletes_.insert(id);
  }
  // Set last, so a read that throws midway leaves the flag false and the next caller loads again;
  // inserting the same ids twice changes nothing.
  deletedIdsLoaded_ = true;
}

base::Future<void> JobMaterialsService::_purgeDeletedLocalRows() {
  if (deletedIds_.empty()) co_return;
  SyncContext ctx = co_await context_();
  // Iterates over a copy because a removal can insert or erase ids while this coroutine waits,
  // which could invalidate an iterator into the set.
  const std::vector<std::string> ids(deletedIds_.begin(), deletedIds_.end());
  for (const auto& id : ids)
    co_await ctx.db->rawDelete("DELETE FROM local_job_parts WHERE job_part_id = ?", {id});
}

// Returns the job's lines without the removed ones. Tombstones are loaded first so that removals
// from an earlier run count as well, and an empty job id gives an empty list without touching the
// database.
base::Future<std::vector<JobMaterialLine>> JobMaterialsService::getMaterialsForJob(
    std::string localJobId) {
  std::vector<JobMaterialLine> lines;
  if (localJobId.empty()) co_return lines;
  co_await _ensureDeletedIdsLoaded();
  co_await _purgeDeletedLocalRows();
  SyncContext ctx = co_await context_();
  for (const auto& row : co_await performGetJobParts(*ctx.db, localJobId)) {
    JobMaterialLine line = JobMaterialLine::fromRow(row);
    // Checked again after the purge, because a removal may have started between the purge and this
    // read.
    if (!deletedIds_.count(line.jobPartId)) lines.push_back(std::move(line));
  }
  co_return lines;
}

// The local insert decides the outcome: if it throws, the caller sees it, whereas trouble with the
// stock count or the push is logged and the new line is still returned.
base::Future<JobMaterialLine> JobMaterialsService::addMaterial(
    std::string description, std::string localJobId, std::int64_t partId, std::string partNumber,
    double unitPrice, double quantity, AddOptions options) {
  SyncContext ctx = co_await context_();
  std::optional<std::int64_t> supabaseJobId = options.supabaseJobId;
  // The id may stay empty when the job has no backend row yet; pushRow looks it up again and can
  // push the parent job first.
  if (!supabaseJobId)
    supabaseJobId = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, localJobId);
  LocalJobPartValues values;
  // The id is made on the device and is also the upsert key on the backend, so a repeated push of
  // this line updates one row instead of adding a second.
  values.jobPartId = base::uuidV4();
  values.localJobId = localJobId;
  values.supabaseJobId = supabaseJobId;
  values.partId = partId;
  values.partNumber = partNumber;
  values.description = description;
  values.quantity = quantity;
  values.priceAtTime = unitPrice;
  values.notes = options.notes;
  values.createdAt = values.updatedAt = nowMs();
  co_await performInsertLocalJobPart(*ctx.db, values);
  if (options.decrementStock) co_await _decrementLocalPartQuantity(partId, quantity);
  // Errors of single lines are already caught inside the push. What can arrive here is a failure
  // before that loop, such as getting the context or reading the unsynced rows.
  try {
    co_await pushToSupabaseIfPossible(localJobId);
  } catch (...) {
    AppLogger::warn(kTag, "Immediate push after add failed for " + localJobId, errorText());
  }
  JobMaterialLine line;
  line.jobPartId = values.jobPartId;
  line.partId = partId;
  line.partNumber = partNumber;
  line.description = description;
  line.quantity = quantity;
  line.priceAtTime = unitPrice;
  co_return line;
}

// Lowers the local stock and sets synced to 0 to mark the part as changed. An unknown part is
// ignored, and an error is only logged, so the material line already inserted stands.
base::Future<void> JobMaterialsService::_decrementLocalPartQuantity(std::int64_t partId,
                                                                    double used) {
  try {
    SyncContext ctx = co_await context_();
    auto rows = co_await ctx.db->rawQuery("SELECT quantity FROM local_parts WHERE id = ? LIMIT 1",
                                          {partId});
    if (rows.empty()) co_return;
    GetJobPartsRow stock(rows.front());
    // Stock stops at zero: 10 with 4 used leaves 6, and 3 with 5 used leaves 0 rather than -2. A
    // NULL quantity counts as 0.
    const double left = std::max(0.0, stock.readDouble("quantity").value_or(0) - used);
    co_await ctx.db->rawUpdate(
        "UPDATE local_parts SET quantity = ?, updated_at = ?, synced = 0 WHERE id = ?",
        {left, nowMs(), partId});
  } catch (...) {
    base::debugConsole("JobMaterialsService._decrementLocalPartQuantity: " + errorText());
  }
}

// Works in two stages. If the local stage fails, the marks are undone and the exception goes to
// the caller. If the cloud stage fails, the line stays removed here, and the tombstone and pending
// mark leave the backend delete to _retryPendingCloudDeletes.
base::Future<void> JobMaterialsService::removeMaterial(std::string jobPartId,
                                                       std::optional<std::int64_t> localRowId) {
  std::string id = trimmed(jobPartId);
  // Marked before the first wait, so that a pull merging meanwhile already leaves the line out.
  if (!id.empty()) {
    deletedIds_.insert(id);
    pendingCloudDeletes_.insert(id);
  }
  try {
    SyncContext ctx = co_await context_();
    co_await _ensureDeletedTable(*ctx.db);
    // A caller may know just the SQLite row id. The job part id is looked up and marked here, so
    // that the backend row is deleted as well.
    if (id.empty() && localRowId) {
      auto rows = co_await ctx.db->rawQuery(
          "SELECT job_part_id FROM local_job_parts WHERE id = ? LIMIT 1", {*localRowId});
      if (!rows.empty()) id = trimmed(textOf(rows.front()["job_part_id"]));
      if (!id.empty()) {
        deletedIds_.insert(id);
        pendingCloudDeletes_.insert(id);
      }
    }
    if (id.empty() && !localRowId) co_return;
    if (!id.empty()) {
      // Read before the row is deleted, because the tombstone records the job the line belonged
      // to.
      auto rows = co_await ctx.db->rawQuery(
          "SELECT local_job_id FROM local_job_parts WHERE job_part_id = ? LIMIT 1", {id});
      sqlite::Value jobId;
      if (!rows.empty()) jobId = trimmed(textOf(rows.front()["local_job_id"]));
      // The tombstone goes in before the row comes out. If the app stops in between, the next load
      // finds the tombstone and the purge finishes the job; in the other order the removal could
      // be lost and a pull would restore the line.
      co_await ctx.db->rawInsert(
          "INSERT OR REPLACE INTO deleted_job_parts (job_part_id, local_job_id, deleted_at) "
          "VALUES (?, ?, ?)",
          {id, jobId, nowMs()});
      co_await performDeleteLocalJobPart(*ctx.db, id);
      co_await SyncShadow::forget(*ctx.db, localJobPartsMirror(), id);
    }
    // Covers a row with a blank job part id, which the delete above can't address, and when both
    // ids were given it removes that exact row too.
    if (localRowId)
      co_await ctx.db->rawDelete("DELETE FROM local_job_parts WHERE id = ?", {*localRowId});
  } catch (...) {
    // Without undoing the marks, the next read would purge a line whose removal was just reported
    // as failed.
    if (!id.empty()) {
      deletedIds_.erase(id);
      pendingCloudDeletes_.erase(id);
    }
    AppLogger::warn(kTag, "Could not remove local material " + id, errorText());
    throw;
  }
  // A row without a job part id was never on the backend.
  if (id.empty()) co_return;
  if (!co_await _deleteCloudJobPart(id)) co_return;
  // Only the pending mark goes. The id stays in deletedIds_ for the rest of the run, so a page
  // fetched before the delete can't bring the line back.
  pendingCloudDeletes_.erase(id);
  try {
    SyncContext ctx = co_await context_();
    co_await ctx.db->rawDelete("DELETE FROM deleted_job_parts WHERE job_part_id = ?", {id});
  } catch (...) {
    AppLogger::warn(kTag, "Cloud row " + id + " is gone; local tombstone cleanup failed",
                    errorText());
  }
}

// Reports failure as false instead of throwing, so callers keep the tombstone and try again later.
// The number of rows matched is not looked at: deleting a line that never reached the backend
// counts as success.
base::Future<bool> JobMaterialsService::_deleteCloudJobPart(std::string jobPartId) {
  try {
    SyncContext ctx = co_await context_();
    // Signed out, the row-level policies hide the row: the delete would match nothing and the
    // removal would be forgotten while the backend row stays.
    if (!ctx.client->auth().currentUser()) throw std::runtime_error("no signed-in user");
    // Behind a push of the line already on its way, which would otherwise bring the row back.
    co_await RowQueue::instance().run(
        rowQueueKey(jobPartId), [ctx, jobPartId] { return deleteBackendRow(ctx, jobPartId); });
    co_return true;
  } catch (...) {
    AppLogger::warn(kTag, "Cloud delete failed for " + jobPartId + "; will retry", errorText());
    co_return false;
  }
}

// Loading first brings in tombstones left by an earlier run. One failed delete doesn't stop the
// others; its id just stays pending for the next call.
base::Future<void> JobMaterialsService::_retryPendingCloudDeletes() {
  co_await _ensureDeletedIdsLoaded();
  // A copy, since ids are erased from the set inside the loop and removals can add to it during
  // the waits.
  const std::vector<std::string> ids(pendingCloudDeletes_.begin(), pendingCloudDeletes_.end());
  for (const auto& id : ids) {
    if (!co_await _deleteCloudJobPart(id)) continue;
    pendingCloudDeletes_.erase(id);
    try {
      SyncContext ctx = co_await context_();
      co_await ctx.db->rawDelete("DELETE FROM deleted_job_parts WHERE job_part_id = ?", {id});
    } catch (...) {
      AppLogger::warn(kTag, "Retried cloud delete for " + id + "; tombstone cleanup failed",
                      errorText());
    }
  }
}

// Finds the backend id of a part in two steps: by id, then by part number. If part 7 has no
// backend row but number "AB-1" belongs to row 42, the result is 42. A failed lookup is treated
// like a miss and moves on to the next step; with no match at all the caller skips the line.
base::Future<std::optional<std::int64_t>> JobMaterialsService::_resolveCloudPartId(
    SyncContext ctx, std::int64_t partId, std::optional<std::string> partNumber) {
  // Part numbers are unique per organization only: another company's number must not match.
  auto parts = [&] {
    // Each call builds a new query, so the id filter of the first attempt doesn't carry over into
    // the part number search.
    auto q = ctx.client->from("parts").select("id");
    if (ctx.organizationId) q.eq("organization_id", trimmed(*ctx.organizationId));
    return q;
  };
  if (partId > 0) {
    try {
      auto found = co_await parts().eq("id", partId).maybeSingle();
      if (found)
        if (auto id = usableId((*found)["id"])) co_return id;
    } catch (...) {
    }
  }
  std::string number = trimmed(partNumber.value_or(""));
  // The local catalogue is consulted only when the line itself carries no part number and there is
  // an id to look it up with.
  if (number.empty() && partId > 0) {
    try {
      auto rows = co_await ctx.db->rawQuery(
          "SELECT part_number FROM local_parts WHERE id = ? LIMIT 1", {partId});
      if (!rows.empty()) number = trimmed(textOf(rows.front()["part_number"]));
    } catch (...) {
    }
  }
  if (number.empty()) co_return std::nullopt;
  try {
    auto found = co_await parts().eq("part_number", number).maybeSingle();
    if (found)
      if (auto id = usableId((*found)["id"])) co_return id;
  } catch (...) {
  }
  co_return std::nullopt;
}

// With a job id, only that job's lines are pushed; a missing or blank one means the unsynced lines
// of all jobs. Errors are caught per line, so one refused line doesn't hold up the rest.
base::Future<void> JobMaterialsService::pushToSupabaseIfPossible(
    std::optional<std::string> localJobId) {
  SyncContext ctx = co_await context_();
  auto user = ctx.client->auth().currentUser();
  if (!user) {
    AppLogger::warn(kTag, "Push skipped — no signed-in user");
    co_return;
  }
  co_await SyncShadow::ensureTable(*ctx.db);
  auto rows = co_await performGetUnsyncedJobParts(*ctx.db);
  const std::string only = trimmed(localJobId.value_or(""));
  // Only ids are collected, because the rows may change while earlier lines are being sent;
  // pushRow reads each one afresh.
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    if (!only.empty() && trimmed(textOf(row.data["local_job_id"])) != only) continue;
    ids.push_back(textOf(row.data["job_part_id"]));
  }
  if (ids.empty()) co_return;
  AppLogger::info(kTag, "Pushing " + std::to_string(ids.size()) + " unsynced job part(s)" +
                            (localJobId ? " for " + *localJobId : ""));
  for (const auto& id : ids) {
    try {
      // Pushes of one line run one after another: a screen's and the pass's never interleave.
      co_await RowQueue::instance().run(
          rowQueueKey(id), [this, ctx, id, user] { return pushRow(ctx, id, user->id); });
    } catch (...) {
      const std::string error = errorText();
      AppLogger::warn(kTag, "Push error for " + id, error);
      base::debugConsole("JobMaterialsService.push error: " + error);
    }
  }
}

// Sends one line once its backend job and part ids are known. Each early return comes before
// anything is written to the line, so it stays unsynced and a later push tries again.
base::Future<void> JobMaterialsService::pushRow(SyncContext ctx, std::string jobPartId,
                                                std::string userId) {
  const MirroredTable& mirror = localJobPartsMirror();
  // Read again inside the queue: an earlier push may have settled or a removal taken the line.
  auto found = co_await ctx.db->rawQuery(
      "SELECT * FROM local_job_parts WHERE job_part_id = ? LIMIT 1", {jobPartId});
  if (found.empty() || !isUnsyncedRow(found.front()) || deletedIds_.count(trimmed(jobPartId)))
    co_return;
  const sqlite::Row row = found.front();
  const std::string jobKey = trimmed(textOf(row["local_job_id"]));
  const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  // The check needs both organizations to be known. A job that isn't stored locally, or has no
  // organization, passes.
  if (!org.empty() && !jobKey.empty()) {
    auto jobs = co_await ctx.db->rawQuery(
        "SELECT organization_id FROM local_jobs WHERE job_id = ? OR job_Id = ? LIMIT 1",
        {jobKey, jobKey});
    const std::string jobOrg = jobs.empty() ? "" : trimmed(textOf(jobs.front()["organization_id"]));
    if (!jobOrg.empty() && jobOrg != org) co_return;  // another organization's job
  }

  // The backend job id is sought in three steps: the one stored on the line, the resolver, and the
  // resolver again after pushing the parent job. The last lookup is made even if that push failed.
  std::optional<std::int64_t> backendJobId = integerOf(row["supabase_job_id"]);
  if (!backendJobId && !jobKey.empty())
    backendJobId = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, jobKey);
  if (!backendJobId && !jobKey.empty()) {
    try {
      co_await JobCloudSync::pushLocalJobByBusinessId(ctx, jobKey);
    } catch (...) {
      AppLogger::warn(kTag, "Could not push parent job " + jobKey + " before parts", errorText());
    }
    backendJobId = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, jobKey);
  }
  if (!backendJobId) {
    AppLogger::warn(kTag, "Skip part " + jobPartId + ": no cloud job id for \"" + jobKey + "\"");
    co_return;
  }
  // A missing part id is passed on as 0, which the lookup takes as no id, so it goes straight to
  // the part number.
  const auto localPartId = integerOf(row["part_id"]);
  const sqlite::Value& partNumber = row["part_number"];
  const auto cloudPartId = co_await _resolveCloudPartId(
      ctx, localPartId.value_or(0),
      partNumber.isNull() ? std::nullopt : std::optional<std::string>(textOf(partNumber)));
  if (!cloudPartId) {
    AppLogger::warn(kTag, "Skip part " + jobPartId + ": part_id " + printed(row["part_id"]) +
                              " / " + printed(partNumber) + " not in cloud parts");
    co_return;
  }
  const SqliteRow reads(row);
  // A NULL quantity counts as 1, as it does in a pull, while a stored 0 or negative quantity keeps
  // the line from being sent.
  const double quantity = reads.readDouble("quantity").value_or(1);
  if (quantity <= 0) {
    AppLogger::warn(kTag, "Skip part " + jobPartId + ": quantity must be > 0");
    co_return;
  }

  const auto shadow = co_await SyncShadow::confirmed(*ctx.db, mirror, jobPartId);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  // A line the backend already holds gets only what was edited here, so another device's edit
  // of another column stays.
  auto sends = [&](const char* column) { return !shadow || edited.count(column) > 0; };
  base::Json payload = {{"job_part_id", jobPartId}, {"job_id", *backendJobId},
                        {"part_id", *cloudPartId},  {"user_id", userId},
                        {"synced", true},           {"updated_at", nowUtcIso()}};
  // The backend refuses a line whose job is another organization's.
  if (!org.empty()) payload["organization_id"] = org;
  // Records what was sent in the form the local row holds, for settlePush to use. A NULL quantity
  // thus goes out as 1 but is noted as NULL, and part_id is the backend id because the row is
  // switched to it before settling.
  Snapshot sent = {{"local_job_id", row["local_job_id"]}, {"part_id", *cloudPartId}};
  if (sends("quantity")) {
    payload["quantity"] = quantity;
    sent["quantity"] = row["quantity"];
  }
  if (sends("price_at_time")) {
    payload["price_at_time"] = reads.readDouble("price_at_time").value_or(0);
    sent["price_at_time"] = row["price_at_time"];
  }
  if (sends("notes")) {
    payload["notes"] = jsonOf(row["notes"]);
    sent["notes"] = row["notes"];
  }
  // If this throws, nothing below runs and the line stays unsynced. A retry is harmless even if
  // the backend had already stored the line, because the upsert matches on job_part_id.
  co_await ctx.client->from("job_parts").upsert(payload, "job_part_id").execute();
  // Must come before settlePush: the row then carries the same part_id as the sent snapshot.
  co_await ctx.db->rawUpdate(
      "UPDATE local_job_parts SET supabase_job_id = ?, part_id = ? WHERE job_part_id = ?",
      {*backendJobId, *cloudPartId, jobPartId});
  co_await SyncShadow::settlePush(*ctx.db, mirror, jobPartId, sent, "job_part_id = ?", {jobPartId});
  AppLogger::info(
      kTag, "Pushed " + jobPartId + " → job_parts (job_id=" + std::to_string(*backendJobId) + ")");
}

// Gives milliseconds since the epoch. Numbers are taken as milliseconds already and text is parsed
// as a date; null, unreadable text and non-finite numbers give 0, which the merge takes as no
// time.
std::int64_t JobMaterialsService::_cloudUpdatedAtMs(const base::Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number()) {
    const double d = value.get<double>();
    return std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
  }
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  auto parsed = base::DateTime::tryParse(trimmed(text));
  if (!parsed) return 0;
  const std::int64_t us = parsed->microsecondsSinceEpoch();
  // Rounds down on both sides of 1970: 1500 µs gives 1 and -1500 µs gives -2, where plain division
  // would give -1.
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

namespace {

// What a page of pulled lines is written with, taken on the main loop.
struct CloudLineSetting {
  // A copy, because the page is written on the database thread while the service's own set can
  // change on the main loop.
  std::set<std::string> deletedIds;
  bool withJobId = false;
  std::int64_t nowMs = 0;
};

// A backend column read from the page as a value of its own; null when the row has none.
base::Json field(const supabase::Row& row, const char* column) {
  auto v = row.find(column);
  return v ? v->toJson() : base::Json();
}

// Merges one backend line into local_job_parts inside the transaction open on c, on the database
// thread; whether it changed the local table.
bool upsertCloudJobPartRow(sqlite::Connection& c, const supabase::Row& row,
                           const std::string& jobKey, std::int64_t backendJobId,
                           const CloudLineSetting& setting) {
  const MirroredTable& mirror = localJobPartsMirror();
  const auto idText = textOrNull(field(row, "job_part_id"));
  const std::string id = trimmed(idText.value_or(""));
  if (id.empty()) return false;
  if (!JobMaterialDeletePlan::shouldApplyCloudRow(id, setting.deletedIds)) return false;
  // A line without a usable part id is left out and counted as unchanged.
  const auto partId = usableId(field(row, "part_id"));
  if (!partId) return false;
  const double quantity = numberOf(field(row, "quantity")).value_or(1);
  const double price = numberOf(field(row, "price_at_time")).value_or(0);
  const auto notes = textOrNull(field(row, "notes"));
  const base::Json updated = field(row, "updated_at");
  const std::int64_t cloudMs = JobMaterialsService::_cloudUpdatedAtMs(
      updated.is_null() ? field(row, "created_at") : updated);

  std::string partNumber, description;
  try {
    // Part number and description come from the local catalogue, not from the page. An unknown
    // part leaves both empty.
    auto parts = c.rawQuery("SELECT part_number, description FROM local_parts WHERE id = ? LIMIT 1",
                            {*partId});
    if (!parts.empty()) {
      partNumber = trimmed(textOf(parts.front()["part_number"]));
      description = trimmed(textOf(parts.front()["description"]));
    }
  } catch (...) {
    // A failed lookup alone is tolerated. Once the transaction is gone, though, the remaining
    // writes would be committed one by one, so the error has to end the page.
    if (!c.inTransaction()) throw;  // SQLite ended the page's transaction
  }
  // A missing, unreadable or pre-1970 time is replaced by the page's own time, so a cloudMs of 0
  // stores setting.nowMs.
  const std::int64_t stamp = cloudMs >= 1 ? cloudMs : setting.nowMs;

  auto found = c.rawQuery("SELECT * FROM local_job_parts WHERE job_part_id = ? LIMIT 1", {id});
  if (found.empty()) {
    sqlite::ColumnValues insert = {
        {"job_part_id", id},    {"local_job_id", jobKey},    {"supabase_job_id", backendJobId},
        {"part_id", *partId},   {"part_number", partNumber}, {"description", description},
        {"quantity", quantity}, {"price_at_time", price},    {"notes", valueOrNull(notes)},
        {"created_at", stamp},  {"updated_at", stamp},       {"synced", 1}};
    if (setting.withJobId) insert.emplace_back("job_id", jobKey);
    c.insert("local_job_parts", insert);
    return true;
  }
  const sqlite::Row& local = found.front();
  const bool localSynced = !isUnsyncedRow(local);
  const SqliteRow reads(local);
  // An unchanged synced line is neither written nor counted. NULL and empty notes are equal here,
  // and so are a NULL price and 0, but a NULL local quantity equals nothing and goes on to the
  // merge.
  if (localSynced && reads.readDouble("quantity") == quantity &&
      reads.readDouble("price_at_time").value_or(0) == price &&
      textOf(local["notes"]) == notes.value_or("") &&
      trimmed(textOf(local["local_job_id"])) == jobKey)
    return false;

  // Columns edited here and not yet confirmed stay for the next push; the rest take the
  // backend's values.
  Snapshot remote = {{"local_job_id", jobKey},      {"part_id", *partId},
                     {"quantity", quantity},        {"price_at_time", price},
                     {"notes", valueOrNull(notes)}, {"supabase_job_id", backendJobId},
                     {"updated_at", stamp}};
  // Empty catalogue values are left out, so a part missing from local_parts doesn't blank the text
  // the line already has.
  if (!partNumber.empty()) remote["part_number"] = partNumber;
  if (!description.empty()) remote["description"] = description;
  if (setting.withJobId) remote["job_id"] = jobKey;
  const auto shadow = SyncShadow::confirmed(c, mirror, id);
  // For example, with a confirmed quantity of 2, a local edit to 5 and new notes on the backend,
  // the line keeps 5 and takes the notes.
  PullDecision d = SyncShadow::mergePull(mirror, local, shadow, remote);
  if (!d.update.empty()) c.update("local_job_parts", d.update, "job_part_id = ?", {id});
  // A line with edits left records the confirmed values as the base that the next push compares
  // with. One without any drops its shadow.
  if (!localSynced) {
    if (d.keepsLocalEdits)
      SyncShadow::confirm(c, mirror, id, d.confirm);
    else
      SyncShadow::forget(c, mirror, id);
  }
  // Shadow changes alone don't count, so the pull totals reflect lines whose local row was
  // written.
  return !d.update.empty();
}

}  // namespace

base::Future<bool> JobMaterialsService::_upsertCloudJobPartRow(SyncContext ctx, base::Json row,
                                                               std::string jobKey,
                                                               std::int64_t backendJobId) {
  // Wraps the single row as a page, so it passes the same tombstone check, merge and transaction
  // as a pulled page.
  supabase::Rows one({supabase::Row::fromJson(row)});
  co_return co_await saveCloudPage(std::move(ctx), std::move(one), std::move(jobKey), backendJobId,
                                   nullptr) > 0;
}

// Works in two modes. Without businessIds, all rows belong to jobKey and backendJobId. With it,
// those two are ignored: each row's job_id is looked up in the map, and rows of jobs not in it are
// skipped.
base::Future<int> JobMaterialsService::saveCloudPage(
    SyncContext ctx, supabase::Rows rows, std::string jobKey, std::int64_t backendJobId,
    std::shared_ptr<const std::map<std::int64_t, std::string>> businessIds) {
  // Must come before the copy of deletedIds_ below; otherwise lines removed in an earlier run
  // could be inserted again.
  co_await _ensureDeletedIdsLoaded();
  CloudLineSetting setting;
  setting.deletedIds = deletedIds_;
  setting.withJobId = co_await hasJobIdColumn(*ctx.db);
  setting.nowMs = nowMs();
  co_return co_await ctx.db->transaction(
      [rows = std::move(rows), jobKey = std::move(jobKey), backendJobId, businessIds,
       setting = std::move(setting)](sqlite::Connection& c) {
        int count = 0;
        for (const auto& r : rows) {
          if (!businessIds) {
            if (upsertCloudJobPartRow(c, r, jobKey, backendJobId, setting)) ++count;
            continue;
          }
          auto jobId = usableId(field(r, "job_id"));
          if (!jobId) continue;
          auto it = businessIds->find(*jobId);
          if (it == businessIds->end()) continue;
          if (upsertCloudJobPartRow(c, r, it->second, *jobId, setting)) ++count;
        }
        return count;
      });
}


// Returns how many local lines changed. A blank id or a failed pull gives 0, but pages saved
// before the failure remain, since each has its own transaction.
base::Future<int> JobMaterialsService::hydrateMaterialsFromCloud(std::string localJobId) {
  const std::string jobId = trimmed(localJobId);
  if (jobId.empty()) co_return 0;
  // Stands outside the try block: if the tombstones can't be read, the exception reaches the
  // caller instead of turning into 0.
  co_await _retryPendingCloudDeletes();
  try {
    SyncContext ctx = co_await context_();
    const std::int64_t backendJobId =
        (co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, jobId)).value_or(0);
    auto query = ctx.client->from("job_parts").select("*").eq("job_id", backendJobId);
    if (ctx.organizationId) query.eq("organization_id", trimmed(*ctx.organizationId));
    // Needed before the first page, because the merge reads the shadow table inside the page's
    // transaction.
    co_await SyncShadow::ensureTable(*ctx.db);
    // Each page is saved while the server reads the next one.
    auto count = std::make_shared<int>(0);
    co_await query.forEachPageByKeys({"id"}, [this, ctx, jobId, backendJobId,
                                              count](supabase::Rows page) {
      return addSaved(count, saveCloudPage(ctx, std::move(page), jobId, backendJobId, nullptr));
    });
    // A line removed after a page took its copy of the deleted ids may have been written back by
    // that page; this takes it out again.
    co_await _purgeDeletedLocalRows();
    if (*count == 0) co_return 0;
    base::debugConsole("JobMaterialsService: hydrated " + std::to_string(*count) +
                       " material(s) for \"" + jobId + "\"");
    co_return *count;
  } catch (...) {
    base::debugConsole("JobMaterialsService.hydrateMaterialsFromCloud: " + errorText() + "\n");
    co_return 0;
  }
}

// Pulls the lines of all jobs of the current organization. Backend lines name their job by numeric
// id, so the jobs are read first to map those ids to the local job ids. Without an organization it
// returns 0 before any request.
base::Future<int> JobMaterialsService::pullOrgMaterialsFromCloud() {
  SyncContext ctx = co_await context_();
  const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  if (org.empty()) co_return 0;
  co_await _retryPendingCloudDeletes();
  try {
    base::Json jobs = co_await ctx.client->from("jobs")
                          .select("id, job_id")
                          .eq("organization_id", org)
                          .listByKeys({"id"});
    std::map<std::int64_t, std::string> businessIds;
    for (const auto& j : jobs) {
      auto id = usableId(field(j, "id"));
      const std::string jobId = trimmed(textOrNull(field(j, "job_id")).value_or(""));
      // A job without a usable id or with a blank job_id is left out, so its lines aren't
      // requested.
      if (id && !jobId.empty()) businessIds[*id] = jobId;
    }
    if (businessIds.empty()) co_return 0;
    std::vector<base::Json> keys;
    for (const auto& [id, jobId] : businessIds) keys.push_back(id);
    co_await SyncShadow::ensureTable(*ctx.db);
    // The map is moved only after keys has been filled from it. From here on it is shared and
    // constant, so page saves can read it from the database thread.
    const auto byJob =
        std::make_shared<const std::map<std::int64_t, std::string>>(std::move(businessIds));
    auto count = std::make_shared<int>(0);
    for (std::size_t i = 0; i < keys.size(); i += kKeysPerRequest) {
      // With 250 jobs the groups hold 100, 100 and 50 ids; the minimum keeps the last one from
      // running past the end.
      std::vector<base::Json> group(keys.begin() + i,
                                    keys.begin() + std::min(keys.size(), i + kKeysPerRequest));
      // Each page is saved while the server reads the next one.
      co_await ctx.client->from("job_parts")
          .select("*")
          .eq("organization_id", org)
          .in("job_id", group)
          .forEachPageByKeys({"id"}, [this, ctx, byJob, count](supabase::Rows page) {
            // The empty key and the 0 are never used, because a job map is passed.
            return addSaved(count, saveCloudPage(ctx, std::move(page), "", 0, byJob));
          });
    }
    co_await _purgeDeletedLocalRows();
    const int pulled = *count;
    if (pulled > 0)
      base::debugConsole("JobMaterialsService: pulled " + std::to_string(pulled) +
                         " org material(s)");
    co_return pulled;
  } catch (...) {
    base::debugConsole("JobMaterialsService.pullOrgMaterialsFromCloud: " + errorText() + "\n");
    co_return 0;
  }
}

}  // namespace app
