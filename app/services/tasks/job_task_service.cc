/*
 * Keeps the steps of jobs in `local_job_tasks` and carries them to and from Supabase. A local edit
 * sets `synced` to 0; a push sends the columns that differ from the shadow, the values the backend
 * is known to hold, and a pull merges rows around edits still waiting. A removal deletes the step
 * here at once and leaves a record in `local_job_task_removals` until the backend has taken it.
 * Editing methods given a SyncContext write only locally; their overloads without one fetch the
 * context and then push when online.
 */
#include "app/services/tasks/job_task_service.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/services/foundation/app_state.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

std::int64_t nowMs() {
  return base::DateTime::now().millisecondsSinceEpoch();
}

// Ids are made on the device, so a step can be created offline and keeps the same key on both
// sides. The generator is seeded once, on the first call, and shared by the later ones.
std::string newTaskId() {
  static std::mt19937_64 gen(std::random_device{}());
  std::uniform_int_distribution<std::uint64_t> pick;
  std::uint64_t hi = pick(gen), lo = pick(gen);
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  // 32 hex digits, four dashes and the terminating zero make 37.
  char out[37];
  std::snprintf(out, sizeof out, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return out;
}

// Missing, empty and blank notes all become null, so "no note" has one stored form.
sqlite::Value trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  std::string t = trimmed(*text);
  if (t.empty()) return nullptr;
  return t;
}

// The database path is part of the key because several simulated devices may share the process and
// its one RowQueue; their pushes of the same step must not wait for each other.
std::string rowQueueKey(const SyncContext& ctx, const std::string& taskId) {
  return ctx.db->path() + "\nlocal_job_tasks\n" + taskId;
}

// 23505 is PostgreSQL's code for a unique violation. The error is at hand only as text here, so
// either the code or the usual wording counts.
bool isUniqueViolation(const std::string& error) {
  return error.find("23505") != std::string::npos ||
         error.find("duplicate key") != std::string::npos;
}

// The backend id of the first answered row; an answer without one means the write is not known
// to have landed.
void requireId(const base::Json& answer, const std::string& taskId) {
  // Checked from left to right, so an empty array or a first element that is no object is never
  // looked into.
  if (!answer.is_array() || answer.empty() || !answer[0].is_object() ||
      !usableId(answer[0].value("id", base::Json())))
    throw std::runtime_error("Supabase returned no usable id for task " + taskId);
}

// The backend holds a removal of the step: it was removed on another device.
struct StepRemovedElsewhere : std::runtime_error {
  StepRemovedElsewhere() : std::runtime_error("step removed on another device") {}
};

// A backend without the removals table has none to tell of.
base::Future<base::Json> backendRemovals(base::Future<base::Json> read) {
  try {
    co_return co_await read;
  } catch (...) {
    co_return base::Json::array();
  }
}

base::Future<base::Json> backendRemovals(base::Future<supabase::Rows> read) {
  return backendRemovals(supabase::jsonOf(std::move(read)));
}

base::Future<bool> removedOnBackend(const SyncContext& ctx, const std::string& taskId) {
  auto read =
      ctx.client->from("job_task_removals").select("task_id").eq("task_id", taskId).limit(1).list();
  co_return !(co_await backendRemovals(std::move(read))).empty();
}

// `is_done` is 0 or 1 in SQLite and goes out as a JSON boolean; a missing `sort_order` goes out as
// 0, not as null.
base::Json payloadValue(const std::string& column, const sqlite::Value& v) {
  if (column == "is_done") return v.isInteger() && v.asInteger() == 1;
  if (column == "sort_order") return v.isNull() ? base::Json(0) : jsonOf(v);
  return jsonOf(v);
}

// Writes one step: an update of the columns edited here when the backend has the step, else an
// insert of the whole step. Gives the mirrored columns the backend now holds from this device.
base::Future<Snapshot> writeStep(const SyncContext& ctx, const sqlite::Row& row,
                                 const std::set<std::string>& edited, bool withNotes,
                                 const std::string& organizationId) {
  const MirroredTable& mirror = localJobTasksMirror();
  const std::string taskId = trimmed(textOf(row["task_id"]));
  auto table = [&] { return ctx.client->from("job_tasks"); };
  // Used twice: when the lookup finds the step, and after an insert that lost to another push.
  auto update = [&]() -> base::Future<Snapshot> {
    base::Json payload = {{"task_id", taskId}, {"organization_id", organizationId}};
    Snapshot sent;
    // Columns not edited here are left out, so another device's change to them stands: a step
    // ticked here and renamed there keeps the new name.
    for (const auto& c : edited) {
      if (c == "notes" && !withNotes) continue;
      payload[c] = payloadValue(c, row[c]);
      sent[c] = row[c];
    }
    payload["updated_at"] = nowUtcIso();
    // An update that matched no row (gone, or not ours to see) did not land.
    requireId(co_await table().update(payload).eq("task_id", taskId).select("id").list(), taskId);
    co_return sent;
  };
  base::Json found = co_await table().select("id").eq("task_id", taskId).limit(1).list();
  if (!found.empty()) {
    requireId(found, taskId);
    co_return co_await update();
  }
  // A step the backend lacks is either new or removed. Asking before the insert keeps this push
  // from bringing back one that another device removed.
  if (co_await removedOnBackend(ctx, taskId)) throw StepRemovedElsewhere();
  base::Json payload = {{"task_id", taskId}, {"organization_id", organizationId}};
  Snapshot sent;
  // A new row needs every mirrored column, edited or not.
  for (const auto& c : mirror.columns) {
    if (c == "notes" && !withNotes) continue;
    payload[c] = payloadValue(c, row[c]);
    sent[c] = row[c];
  }
  const std::string now = nowUtcIso();
  payload["updated_at"] = now;
  payload["created_at"] = now;
  // Kept outside the try because C++ allows no co_await inside a catch block; the update that
  // answers a duplicate has to run after it.
  std::string failure;
  try {
    requireId(co_await table().insert(payload).select("id").list(), taskId);
    co_return sent;
  } catch (...) {
    failure = base::describeError(std::current_exception());
    if (!isUniqueViolation(failure)) throw;
  }
  // Another push inserted it since the lookup.
  co_return co_await update();
}

// Takes any executor, so remove() can call it inside its transaction. Row and shadow go together:
// a shadow left behind would describe a step that no longer exists.
base::Future<void> dropLocalStep(sqlite::Executor& db, const std::string& taskId) {
  co_await db.rawDelete("DELETE FROM local_job_tasks WHERE task_id = ?", {taskId});
  co_await SyncShadow::forget(db, localJobTasksMirror(), taskId);
}

// Runs inside the row's queue and reads the row only then, so a push that had to wait sends the
// step as it is when its turn comes. A step removed meanwhile gives no row and nothing is sent.
base::Future<void> pushStep(SyncContext ctx, std::string taskId) {
  const MirroredTable& mirror = localJobTasksMirror();
  auto rows = co_await ctx.db->rawQuery("SELECT * FROM local_job_tasks WHERE task_id = ? LIMIT 1",
                                        {taskId});
  if (rows.empty()) co_return;
  const sqlite::Row& row = rows.front();
  const std::string current = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  std::string org = trimmed(textOf(row["organization_id"]));
  // A step saved before any organization was known goes to the current one.
  if (org.empty()) org = current;
  if (org.empty()) co_return;                         // waits until an organization is known
  if (!current.empty() && org != current) co_return;  // another organization's step
  // Only the difference between the row and the values last confirmed counts as edited here.
  const auto shadow = co_await SyncShadow::confirmed(*ctx.db, mirror, taskId);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  Snapshot sent;
  // The catch blocks only set these, since the follow-up work awaits and cannot be done inside
  // them.
  bool landed = false, removed = false;
  try {
    sent = co_await writeStep(ctx, row, edited, true, org);
    landed = true;
  } catch (const StepRemovedElsewhere&) {
    removed = true;
  } catch (...) {
  }
  // Removed on another device: the local copy goes as well, along with edits not yet pushed.
  if (removed) {
    co_await dropLocalStep(*ctx.db, taskId);
    co_return;
  }
  if (!landed) {
    // Older backends lack the notes column; a note left out keeps the step for a later pass.
    try {
      sent = co_await writeStep(ctx, row, edited, false, org);
    } catch (...) {
      co_return;
    }
  }
  // `sent` holds the values read before the push, not the row as it is now, so an edit made while
  // the push was under way can be told from what the backend received.
  co_await SyncShadow::settlePush(*ctx.db, mirror, taskId, sent, "task_id = ?", {taskId});
}

// True, 1, 1.0, "true" and "1" mean done; everything else, 2 and "True" included, means open.
bool doneOf(const base::Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() == 1;
  if (v.is_string()) return v.get<std::string>() == "true" || v.get<std::string>() == "1";
  return false;
}

// Fractions are cut and decimal text is read: 2.9 gives 2 and "3" gives 3. What is no number gives
// 0, so a pulled step still has a sort order.
std::int64_t wholeOf(const base::Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float() && std::isfinite(v.get<double>()))
    return static_cast<std::int64_t>(v.get<double>());
  if (auto n = usableId(v)) return *n;
  return 0;
}

// A null note equals a blank one, so a pull does not rewrite a row over that difference.
bool sameNotes(const sqlite::Value& a, const sqlite::Value& b) {
  return trimmed(textOf(a)) == trimmed(textOf(b));
}

std::string lowerTrimmed(const std::string& text) {
  std::string out = trimmed(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// The first open step named exactly so (case and padding aside), else the first open one whose
// name contains it or lies within it.
std::optional<std::string> openStepByTitle(const std::vector<JobTask>& steps,
                                           const std::string& title) {
  // The exact match is sought through the whole list first. With the steps "Check oil filter" and
  // "Check oil", the title "check oil" must pick the second, though the first contains it. The
  // title must not be blank: an empty text is found in every name, so callers turn it away
  // beforehand.
  const std::string wanted = lowerTrimmed(title);
  for (const auto& s : steps)
    if (!s.isDone && lowerTrimmed(s.title) == wanted) return s.taskId;
  for (const auto& s : steps) {
    const std::string have = lowerTrimmed(s.title);
    if (!s.isDone &&
        (have.find(wanted) != std::string::npos || wanted.find(have) != std::string::npos))
      return s.taskId;
  }
  return std::nullopt;
}

// Sends a removal: the record other devices read first, then the step itself goes.
base::Future<void> sendRemoval(SyncContext ctx, std::string taskId, std::string org,
                               sqlite::Value jobId) {
  try {
    co_await ctx.client->from("job_task_removals")
        .insert({{"task_id", taskId}, {"organization_id", org}, {"local_job_id", jsonOf(jobId)}})
        .execute();
  } catch (...) {
    // Recorded before, by another device or an earlier try: as good.
    if (!isUniqueViolation(base::describeError(std::current_exception()))) throw;
  }
  // No answered row is asked for: when the step never reached the backend or is already deleted
  // there, nothing matches and the removal still counts as sent.
  co_await ctx.client->from("job_tasks").deleteRows().eq("task_id", taskId).execute();
}

// Gives whether nothing of the removal waits any more.
base::Future<bool> pushRemoval(SyncContext ctx, std::string taskId) {
  auto rows = co_await ctx.db->rawQuery(
      "SELECT * FROM local_job_task_removals WHERE task_id = ? LIMIT 1", {taskId});
  // No record means the removal was sent before, or there never was one.
  if (rows.empty()) co_return true;
  const std::string current = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  std::string org = trimmed(textOf(rows.front()["organization_id"]));
  if (org.empty()) org = current;
  // The record stays until its own organization is the current one.
  if (org.empty() || (!current.empty() && org != current)) co_return false;
  // Copied out of the row because the queued work takes its own copy of each value it needs and
  // may start only after an earlier push has ended.
  const sqlite::Value jobId = rows.front()["local_job_id"];
  try {
    // Behind a push of the step already on its way, which would otherwise insert it again.
    co_await RowQueue::instance().run(rowQueueKey(ctx, taskId), [ctx, taskId, org, jobId] {
      return sendRemoval(ctx, taskId, org, jobId);
    });
  } catch (...) {
    co_return false;
  }
  // Cleared only after the backend took both the record and the deletion. If the app stops just
  // before this, the next pass sends them again, and the duplicate record is accepted.
  co_await ctx.db->rawDelete("DELETE FROM local_job_task_removals WHERE task_id = ?", {taskId});
  co_return true;
}

base::Future<std::set<std::string>> pendingRemovals(sqlite::Executor& db) {
  std::set<std::string> ids;
  for (const auto& r : co_await db.rawQuery("SELECT task_id FROM local_job_task_removals"))
    ids.insert(trimmed(textOf(r["task_id"])));
  co_return ids;
}

std::set<std::string> taskIdsOf(const base::Json& rows) {
  std::set<std::string> ids;
  for (const auto& r : rows)
    if (r.contains("task_id") && r["task_id"].is_string())
      ids.insert(trimmed(r["task_id"].get<std::string>()));
  return ids;
}

// Drops the removed steps held here and merges the rest under their job ids (jobId when given,
// else each row's own); gives the number of local rows written.
base::Future<int> mergeCloudRows(sqlite::Database& db, const base::Json& rows,
                                 const std::set<std::string>& removed,
                                 const std::optional<std::string>& jobId, const std::string& org) {
  int written = 0;
  // One transaction, so a failure part way leaves neither half the removals nor half the steps.
  co_await db.transaction([&](sqlite::Transaction& t) -> base::Future<void> {
    for (const auto& id : removed) {
      // Only a removal that deleted a row here counts as written; the backend may list a removal
      // at every pull, long after the step is gone.
      if (co_await t.rawDelete("DELETE FROM local_job_tasks WHERE task_id = ?", {id}) > 0) {
        co_await SyncShadow::forget(t, localJobTasksMirror(), id);
        ++written;
      }
    }
    // Read inside the transaction and not before it, so removals recorded here up to now are seen.
    // Their steps are skipped below: the backend still has them, and merging them would bring them
    // back.
    const std::set<std::string> pending = co_await pendingRemovals(t);
    for (const auto& r : rows) {
      const std::string taskId = r.contains("task_id") && r["task_id"].is_string()
                                     ? trimmed(r["task_id"].get<std::string>())
                                     : "";
      if (removed.count(taskId) || pending.count(taskId)) continue;
      std::string target = jobId.value_or("");
      if (!jobId)
        target = r.contains("local_job_id") && r["local_job_id"].is_string()
                     ? trimmed(r["local_job_id"].get<std::string>())
                     : "";
      // A step that names no job could never be listed, so it is not stored.
      if (target.empty()) continue;
      if (co_await JobTaskService::_upsertCloudTaskRow(t, r, target, org)) ++written;
    }
  });
  co_return written;
}

}  // namespace

JobTask JobTask::fromRow(const sqlite::Row& row) {
  JobTask t;
  if (row["id"].isInteger()) t.id = row["id"].asInteger();
  t.taskId = textOf(row["task_id"]);
  t.localJobId = textOf(row["local_job_id"]);
  t.title = textOf(row["title"]);
  t.sortOrder = row["sort_order"].isInteger() ? row["sort_order"].asInteger() : 0;
  // Only the integer 1 is done; null or text reads as open.
  t.isDone = row["is_done"].isInteger() && row["is_done"].asInteger() == 1;
  const std::string notes = trimmed(textOf(row["notes"]));
  if (!notes.empty()) t.notes = notes;
  return t;
}

JobTaskService& JobTaskService::instance() {
  static JobTaskService service;
  return service;
}

// The organization comes from the sign-in when it has one, else from the app state, so steps made
// before the former is loaded still get an owner.
base::Future<SyncContext> JobTaskService::context() {
  SyncContext ctx = co_await SyncContext::current();
  if (!ctx.organizationId) {
    const auto& org = WxAppState::instance().organizationId;
    if (org && !trimmed(*org).empty()) ctx.organizationId = trimmed(*org);
  }
  co_return ctx;
}

void JobTaskService::pushIfOnline(SyncContext ctx, std::vector<std::string> taskIds) {
  if (!WxAppState::instance().isOnline) return;
  // Not awaited, so the screen does not wait for the network. The lambda captures nothing and
  // takes its data as parameters: these live in the coroutine's frame, while captures would die
  // with the temporary lambda at the first suspension.
  base::unawaited([](SyncContext c, std::vector<std::string> ids) -> base::Future<void> {
    for (const auto& id : ids) co_await syncTaskToSupabase(c, id);
  }(std::move(ctx), std::move(taskIds)));
}

base::Future<std::vector<JobTask>> JobTaskService::listForJob(SyncContext ctx, std::string jobId) {
  // Every organization numbers its jobs from the same start, and a device may hold steps of two
  // (kept unsynced across a switch): another organization's JOB001 is not this one's.
  const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  // Steps without an organization are listed under whichever is current; when none is known there
  // is no filter. Equal sort orders fall back to the order of insertion.
  auto rows =
      org.empty()
          ? co_await ctx.db->rawQuery(
                "SELECT * FROM local_job_tasks WHERE local_job_id = ? "
                "ORDER BY sort_order ASC, id ASC",
                {jobId})
          : co_await ctx.db->rawQuery(
                "SELECT * FROM local_job_tasks WHERE local_job_id = ? AND (organization_id IS NULL "
                "OR TRIM(organization_id) = '' OR organization_id = ?) "
                "ORDER BY sort_order ASC, id ASC",
                {jobId, org});
  std::vector<JobTask> out;
  for (const auto& r : rows) out.push_back(JobTask::fromRow(r));
  co_return out;
}

base::Future<JobTask> JobTaskService::addTask(SyncContext ctx, std::string jobId, std::string title,
                                              std::optional<std::string> notes,
                                              std::optional<std::int64_t> sortOrder) {
  title = trimmed(title);
  if (title.empty()) throw std::invalid_argument("Task title is required");
  const sqlite::Value note = trimmedOrNull(notes);
  JobTask task;
  task.taskId = newTaskId();
  task.localJobId = jobId;
  task.title = title;
  if (note.isText()) task.notes = note.asText();
  if (sortOrder) {
    task.sortOrder = *sortOrder;
  } else {
    // The -1 stands for a job without steps, so its first one gets 0; with steps at 0, 1 and 4 the
    // next gets 5.
    auto m = co_await ctx.db->rawQuery(
        "SELECT COALESCE(MAX(sort_order), -1) AS m FROM local_job_tasks WHERE local_job_id = ?",
        {jobId});
    task.sortOrder =
        (m.empty() || !m.front()["m"].isInteger()) ? 0 : m.front()["m"].asInteger() + 1;
  }
  const std::int64_t now = nowMs();
  task.id = co_await ctx.db->insert(
      "local_job_tasks",
      {{"task_id", task.taskId},
       {"local_job_id", jobId},
       {"title", title},
       {"sort_order", task.sortOrder},
       {"is_done", 0},
       {"notes", note},
       {"created_at", now},
       {"updated_at", now},
       {"synced", 0},
       {"organization_id",
        ctx.organizationId ? sqlite::Value(*ctx.organizationId) : sqlite::Value(nullptr)}});
  co_return task;
}

// Clearing `synced` is what makes the next pass pick the step up. An unknown id matches no row and
// raises no error.
base::Future<void> JobTaskService::setDone(SyncContext ctx, std::string taskId, bool done) {
  co_await ctx.db->rawUpdate(
      "UPDATE local_job_tasks SET is_done = ?, updated_at = ?, synced = 0 WHERE task_id = ?",
      {done ? 1 : 0, nowMs(), taskId});
}

base::Future<void> JobTaskService::updateNotes(SyncContext ctx, std::string taskId,
                                               std::optional<std::string> notes) {
  // A blank note is written as null, which is how a note is cleared.
  co_await ctx.db->rawUpdate(
      "UPDATE local_job_tasks SET notes = ?, updated_at = ?, synced = 0 WHERE task_id = ?",
      {trimmedOrNull(notes), nowMs(), taskId});
}

base::Future<void> JobTaskService::syncTaskToSupabase(SyncContext ctx, std::string taskId) {
  try {
    // pushStep reads the shadow table, so it has to exist before the push starts.
    co_await SyncShadow::ensureTable(*ctx.db);
    co_await RowQueue::instance().run(rowQueueKey(ctx, taskId),
                                      [ctx, taskId] { return pushStep(ctx, taskId); });
  } catch (...) {
    // Failed pushes are silent: the step stays unsynced for the next pass.
  }
}

base::Future<void> JobTaskService::syncUnsynced(SyncContext ctx) {
  // Removals go first, and each has its own try, so one that fails does not hold up the others or
  // the steps below.
  for (const auto& id : co_await pendingRemovals(*ctx.db)) {
    try {
      co_await SyncShadow::ensureTable(*ctx.db);
      co_await pushRemoval(ctx, id);
    } catch (...) {
      // Waits for the next pass.
    }
  }
  // Only the ids are taken up front; each push reads its row again, so an edit made during a long
  // pass still goes out.
  auto rows = co_await ctx.db->rawQuery("SELECT task_id FROM local_job_tasks WHERE synced = 0");
  for (const auto& r : rows) {
    const std::string taskId = trimmed(textOf(r["task_id"]));
    if (taskId.empty()) continue;
    co_await syncTaskToSupabase(ctx, taskId);
  }
}

// Failure and "nothing new" both give 0. A local step missing from the answer is kept: only a
// removal record deletes one.
base::Future<int> JobTaskService::pullOrgTasksFromCloud(SyncContext ctx) {
  try {
    const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
    if (org.empty()) co_return 0;
    co_await SyncShadow::ensureTable(*ctx.db);
    base::Json removals = co_await backendRemovals(ctx.client->from("job_task_removals")
                                                       .select("task_id")
                                                       .eq("organization_id", org)
                                                       .listByKeys({"task_id"}));
    base::Json rows = co_await ctx.client->from("job_tasks")
                          .select("*")
                          .eq("organization_id", org)
                          .listByKeys({"id"});
    if (rows.empty() && removals.empty()) co_return 0;
    // No job id is passed, so each row is filed under the `local_job_id` it carries.
    const int written =
        co_await mergeCloudRows(*ctx.db, rows, taskIdsOf(removals), std::nullopt, org);
    if (written > 0)
      base::debugConsole("JobTaskService: pulled " + std::to_string(written) + " org task(s)");
    co_return written;
  } catch (...) {
    base::debugConsole("JobTaskService: org task pull failed: " +
                       base::describeError(std::current_exception()));
    co_return 0;
  }
}

// The backend may hold a job's steps under another id than this device uses. Gives the caller's id
// first and then the other, if there is one; a failed lookup leaves the caller's id alone.
base::Future<std::vector<std::string>> JobTaskService::_cloudLocalJobIdCandidates(
    SyncContext ctx, std::string jobId) {
  std::vector<std::string> ids{jobId};
  const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  if (org.empty()) co_return ids;
  try {
    // Every organization numbers its jobs from the same start: the lookup stays in ours.
    base::Json found = co_await ctx.client->from("jobs")
                           .select("job_id")
                           .eq("job_id", jobId)
                           .eq("organization_id", org)
                           .limit(1)
                           .list();
    if (found.empty()) {
      // An id such as "SB-42", or plain "42", is also tried as the number of a `jobs` row; if that
      // row's `job_id` is "JOB007", steps are sought under both. "JOB001" has letters and skips
      // this.
      std::string rest = jobId.rfind("SB-", 0) == 0 ? jobId.substr(3) : jobId;
      const bool whole = !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
      // At most 18 digits, so stoll cannot overflow.
      if (whole && rest.size() < 19)
        found = co_await ctx.client->from("jobs")
                    .select("job_id")
                    .eq("id", std::stoll(rest))
                    .eq("organization_id", org)
                    .limit(1)
                    .list();
    }
    if (!found.empty() && found[0].is_object() && found[0].contains("job_id") &&
        found[0]["job_id"].is_string()) {
      const std::string other = trimmed(found[0]["job_id"].get<std::string>());
      if (!other.empty() && other != jobId) ids.push_back(other);
    }
  } catch (...) {
  }
  co_return ids;
}

base::Future<base::Json> JobTaskService::_fetchCloudTasks(SyncContext ctx, std::string table,
                                                          std::vector<std::string> jobIds) {
  // No ids can match no rows, so the backend is not asked.
  if (jobIds.empty()) co_return base::Json::array();
  const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  auto query = ctx.client->from(table).select("*").eq("organization_id", org);
  if (jobIds.size() == 1) {
    query.eq("local_job_id", jobIds.front());
  } else {
    std::vector<base::Json> values(jobIds.begin(), jobIds.end());
    query.in("local_job_id", values);
  }
  // A removal's key is its step's id.
  const std::string key = table == "job_task_removals" ? "task_id" : "id";
  co_return (co_await query.listByKeys({key})).toJson();
}

// Fetches one job's steps, under each id it may have on the backend. As in the pull of the whole
// organization, a failure is logged and gives 0.
base::Future<int> JobTaskService::hydrateTasksFromCloud(SyncContext ctx, std::string jobId) {
  jobId = trimmed(jobId);
  if (jobId.empty()) co_return 0;
  try {
    const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
    // Without an organization a business id could name any organization's job.
    if (org.empty()) co_return 0;
    co_await SyncShadow::ensureTable(*ctx.db);
    const auto ids = co_await _cloudLocalJobIdCandidates(ctx, jobId);
    base::Json removals = co_await backendRemovals(_fetchCloudTasks(ctx, "job_task_removals", ids));
    base::Json rows = co_await _fetchCloudTasks(ctx, "job_tasks", ids);
    if (rows.empty() && removals.empty()) co_return 0;
    // Rows found under the other id are stored under the one the caller asked for; otherwise
    // listForJob would not find them.
    const int written = co_await mergeCloudRows(*ctx.db, rows, taskIdsOf(removals), jobId, org);
    if (written > 0)
      base::debugConsole("JobTaskService: hydrated " + std::to_string(written) + " task(s) for \"" +
                         jobId + "\"");
    co_return written;
  } catch (...) {
    base::debugConsole("JobTaskService: hydrate failed for \"" + jobId +
                       "\": " + base::describeError(std::current_exception()));
    co_return 0;
  }
}

// An unknown step is recorded as well, with a null job id, so its removal still reaches the
// backend.
base::Future<void> JobTaskService::remove(SyncContext ctx, std::string taskId) {
  co_await SyncShadow::ensureTable(*ctx.db);
  auto rows = co_await ctx.db->rawQuery(
      "SELECT local_job_id, organization_id FROM local_job_tasks WHERE task_id = ? LIMIT 1",
      {taskId});
  sqlite::Value jobId, org;
  if (!rows.empty()) {
    jobId = rows.front()["local_job_id"];
    org = rows.front()["organization_id"];
  }
  // The record needs an owner: pushRemoval holds it back while another organization is current.
  if (trimmed(textOf(org)).empty())
    org = ctx.organizationId ? sqlite::Value(*ctx.organizationId) : sqlite::Value(nullptr);
  // Record and deletion succeed or fail together. A step deleted without its record would return
  // with the next pull. Removing it twice replaces the record.
  co_await ctx.db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
    co_await t.rawInsert(
        "INSERT OR REPLACE INTO local_job_task_removals (task_id, local_job_id, organization_id, "
        "removed_at) VALUES (?, ?, ?, ?)",
        {taskId, jobId, org, nowMs()});
    co_await dropLocalStep(t, taskId);
  });
}

// The place in the list becomes the sort order: b, a, c gives b 0, a 1 and c 2. Steps not listed
// keep their old number, and an id of another job matches no row.
base::Future<void> JobTaskService::reorderTasks(SyncContext ctx, std::string jobId,
                                                std::vector<std::string> taskIds) {
  if (taskIds.empty()) co_return;
  const std::int64_t now = nowMs();
  co_await ctx.db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
    for (std::size_t i = 0; i < taskIds.size(); ++i)
      co_await t.rawUpdate(
          "UPDATE local_job_tasks SET sort_order = ?, updated_at = ?, synced = 0 "
          "WHERE task_id = ? AND local_job_id = ?",
          {static_cast<std::int64_t>(i), now, taskIds[i], jobId});
  });
}

// Gives the ids of the added steps so the caller can push them.
base::Future<std::vector<std::string>> JobTaskService::addDrafts(SyncContext ctx,
                                                                 std::vector<JobTaskDraft> drafts,
                                                                 std::string jobId) {
  std::vector<std::string> added;
  std::int64_t position = 0;
  for (const auto& d : drafts) {
    const std::string title = trimmed(d.title);
    // A blank draft takes up no position: "A", "", "B" are stored at 0 and 1.
    if (title.empty()) continue;
    JobTask task = co_await addTask(ctx, jobId, title, d.notes, position);
    // addTask creates a step open, so a finished draft needs this second write.
    if (d.isDone) co_await setDone(ctx, task.taskId, true);
    added.push_back(task.taskId);
    ++position;
  }
  co_return added;
}

base::Future<void> JobTaskService::addDraftsToJob(SyncContext ctx, std::vector<JobTaskDraft> drafts,
                                                  std::string jobId) {
  co_await addDrafts(std::move(ctx), std::move(drafts), std::move(jobId));
}

// Makes the job's steps match the drafts: a draft naming a saved step updates it, another adds
// one, and saved steps no draft names are removed. An empty list therefore removes them all. Gives
// the changed and removed ids so the caller can push them.
base::Future<JobTaskService::Replaced> JobTaskService::replaceSteps(
    SyncContext ctx, std::vector<JobTaskDraft> drafts, std::string jobId) {
  Replaced out;
  std::map<std::string, JobTask> saved;
  // listForJob leaves out other organizations' steps, so those are never taken for steps the
  // drafts dropped.
  for (auto& t : co_await listForJob(ctx, jobId)) saved.emplace(t.taskId, t);
  std::set<std::string> kept;
  std::int64_t position = 0;
  for (const auto& d : drafts) {
    const std::string title = trimmed(d.title);
    if (title.empty()) continue;
    const sqlite::Value notes = trimmedOrNull(d.notes);
    auto it = d.taskId ? saved.find(*d.taskId) : saved.end();
    // A second draft with the same id becomes a new step; otherwise it would overwrite the first.
    if (it != saved.end() && !kept.count(it->first)) {
      const JobTask& was = it->second;
      kept.insert(was.taskId);
      // An unchanged step is not written, so it does not become unsynced and is not pushed. Notes
      // are compared trimmed, with none equal to empty. A shift in position alone is a change.
      const bool same = was.title == title && was.sortOrder == position && was.isDone == d.isDone &&
                        was.notes.value_or("") == (notes.isText() ? notes.asText() : "");
      if (!same) {
        co_await ctx.db->rawUpdate(
            "UPDATE local_job_tasks SET title = ?, sort_order = ?, is_done = ?, notes = ?, "
            "updated_at = ?, synced = 0 WHERE task_id = ?",
            {title, position, d.isDone ? 1 : 0, notes, nowMs(), was.taskId});
        out.changed.push_back(was.taskId);
      }
    } else {
      JobTask task = co_await addTask(ctx, jobId, title, d.notes, position);
      if (d.isDone) co_await setDone(ctx, task.taskId, true);
      out.changed.push_back(task.taskId);
    }
    ++position;
  }
  for (const auto& [id, task] : saved) {
    if (kept.count(id)) continue;
    co_await remove(ctx, id);
    out.removed.push_back(id);
  }
  co_return out;
}

base::Future<void> JobTaskService::replaceStepsOfJob(SyncContext ctx,
                                                     std::vector<JobTaskDraft> drafts,
                                                     std::string jobId) {
  co_await replaceSteps(std::move(ctx), std::move(drafts), std::move(jobId));
}

base::Future<bool> JobTaskService::markDoneByTitle(SyncContext ctx, std::string jobId,
                                                   std::string title) {
  // openStepByTitle needs a title that is not blank. Steps already done are passed over, so naming
  // one again gives false.
  if (trimmed(jobId).empty() || lowerTrimmed(title).empty()) co_return false;
  const auto id = openStepByTitle(co_await listForJob(ctx, jobId), title);
  if (!id) co_return false;
  co_await setDone(ctx, *id, true);
  co_return true;
}

// A finished step with a note becomes "✓ Change filter — size 16"; an open one without a note is
// "○ Test burner". No steps give no text, not a lone heading.
std::string JobTaskService::formatTasksForInvoice(const std::vector<JobTask>& tasks) {
  if (tasks.empty()) return "";
  std::string out = "Work performed:";
  for (const auto& t : tasks) {
    out += "\n";
    out += t.isDone ? "✓" : "○";
    out += " " + t.title;
    const std::string notes = trimmed(t.notes.value_or(""));
    if (!notes.empty()) out += " — " + notes;
  }
  return out;
}

// The words are sought anywhere in the lowered title, so "Record Odometer" counts.
bool JobTaskService::titleSuggestsNote(const std::string& title) {
  std::string t = title;
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return containsAny(
      t, {"mileage", "odometer", "miles", "next oil", "due", "reading", "serial", "model"});
}

std::string JobTaskService::noteHintForTitle(const std::string& title) {
  std::string t = title;
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Tested before the mileage words: "Next oil change in miles" holds "miles" too, but should get
  // the hint about the due reading.
  if (containsAny(t, {"next oil"}) || (containsAny(t, {"due"}) && containsAny(t, {"oil"})))
    return "e.g. Next due at 53,210 mi";
  if (containsAny(t, {"mileage", "odometer", "miles"})) return "e.g. 48,210 mi";
  if (containsAny(t, {"serial", "model"})) return "Record serial / model…";
  return "Add a note for this step…";
}

// A backend time in epoch milliseconds, 0 when unknown. Numbers and decimal text are taken as
// milliseconds already, other text is parsed as a date: 1500, "1500" and
// "1970-01-01T00:00:01.500Z" all give 1500.
std::int64_t JobTaskService::_cloudUpdatedAtMs(const base::Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    return std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
  }
  const std::string text = trimmed(value.is_string() ? value.get<std::string>() : value.dump());
  if (text.empty()) return 0;
  if (auto n = usableId(base::Json(text))) return *n;
  if (auto d = base::DateTime::tryParse(text)) return d->millisecondsSinceEpoch();
  return 0;
}

// Merges one backend row into the local table by its task id: an unknown step is inserted, a step
// without waiting edits takes the backend's values, and one with such edits is merged column by
// column. Gives whether it wrote anything. The caller provides the transaction.
base::Future<bool> JobTaskService::_upsertCloudTaskRow(sqlite::Executor& db, base::Json r,
                                                       std::string jobId,
                                                       std::optional<std::string> organizationId) {
  const MirroredTable& mirror = localJobTasksMirror();
  auto text = [&](const char* c) {
    return r.contains(c) && r[c].is_string() ? trimmed(r[c].get<std::string>()) : std::string();
  };
  const std::string taskId = text("task_id");
  const std::string title = text("title");
  // Without an id the row cannot be matched and without a title it cannot be shown; it is left
  // out.
  if (taskId.empty() || title.empty()) co_return false;
  const std::int64_t cloud = _cloudUpdatedAtMs(r.value("updated_at", base::Json()));
  // A row without a usable time is stamped with the present one.
  const std::int64_t stamp = cloud < 1 ? nowMs() : cloud;
  // Holds just what the backend has said. A `notes` key that is present but null clears the local
  // note; an absent key leaves it out of the comparison and the write.
  Snapshot remote;
  remote["local_job_id"] = jobId;
  remote["title"] = title;
  remote["sort_order"] = wholeOf(r.value("sort_order", base::Json()));
  remote["is_done"] = doneOf(r.value("is_done", base::Json())) ? 1 : 0;
  // A backend without the column says nothing about the note: the local one stays.
  if (r.contains("notes")) remote["notes"] = trimmedOrNull(text("notes"));
  std::string org = text("organization_id");
  if (org.empty() && organizationId) org = *organizationId;
  const sqlite::Value orgValue = org.empty() ? sqlite::Value(nullptr) : sqlite::Value(org);

  auto rows =
      co_await db.rawQuery("SELECT * FROM local_job_tasks WHERE task_id = ? LIMIT 1", {taskId});
  if (rows.empty()) {
    const std::int64_t created = _cloudUpdatedAtMs(r.value("created_at", base::Json()));
    sqlite::ColumnValues insert(remote.begin(), remote.end());
    insert.emplace_back("task_id", taskId);
    insert.emplace_back("organization_id", orgValue);
    insert.emplace_back("created_at", created < 1 ? nowMs() : created);
    insert.emplace_back("updated_at", stamp);
    insert.emplace_back("synced", 1);
    // Built from the list because `notes` may be absent. The column names are fixed in this code;
    // the values go in as arguments.
    std::string sql = "INSERT OR IGNORE INTO local_job_tasks (";
    std::string marks;
    sqlite::Args args;
    for (const auto& [c, v] : insert) {
      sql += (args.empty() ? "" : ", ") + c;
      marks += args.empty() ? "?" : ", ?";
      args.push_back(v);
    }
    co_await db.rawInsert(sql + ") VALUES (" + marks + ")", std::move(args));
    co_return true;
  }
  const sqlite::Row& local = rows.front();
  if (!isUnsyncedRow(local)) {
    const std::int64_t localStamp =
        local["updated_at"].isInteger() ? local["updated_at"].asInteger() : 0;
    bool same = true;
    for (const auto& [c, v] : remote)
      if (c == "notes" ? !sameNotes(local[c], v) : !sameStoredValue(local[c], v)) same = false;
    // Nothing is written when the values agree and the times do too, or the backend gave no time.
    // This keeps a repeated pull from counting every step as pulled; a newer time alone still
    // updates the row.
    if (same && (cloud < 1 || cloud == localStamp)) co_return false;
    sqlite::ColumnValues update(remote.begin(), remote.end());
    update.emplace_back("organization_id", orgValue);
    update.emplace_back("updated_at", stamp);
    update.emplace_back("synced", 1);
    co_await db.update("local_job_tasks", update, "task_id = ?", {taskId});
    co_return true;
  }
  // Unpushed edits here stay; the rest takes the backend's values.
  auto shadow = co_await SyncShadow::confirmed(db, mirror, taskId);
  PullDecision d = SyncShadow::mergePull(mirror, local, shadow, remote);
  // With local edits kept, the row holds more than the backend's version, so it does not take the
  // backend's time.
  if (!d.keepsLocalEdits) d.update.emplace_back("updated_at", stamp);
  d.update.emplace_back("organization_id", orgValue);
  co_await db.update("local_job_tasks", d.update, "task_id = ?", {taskId});
  // Edits still waiting need a shadow to be measured against at the next push; without them the
  // row equals the backend's and needs none.
  if (d.keepsLocalEdits)
    co_await SyncShadow::confirm(db, mirror, taskId, d.confirm);
  else
    co_await SyncShadow::forget(db, mirror, taskId);
  co_return true;
}

base::Future<std::vector<JobTask>> JobTaskService::listForJob(std::string jobId) {
  co_return co_await listForJob(co_await context(), std::move(jobId));
}

base::Future<JobTask> JobTaskService::addTask(std::string jobId, std::string title,
                                              std::optional<std::string> notes,
                                              std::optional<std::int64_t> sortOrder) {
  SyncContext ctx = co_await context();
  JobTask task =
      co_await addTask(ctx, std::move(jobId), std::move(title), std::move(notes), sortOrder);
  // The context is passed on, not fetched again, so the push goes to the organization the step was
  // saved under.
  pushIfOnline(ctx, {task.taskId});
  co_return task;
}

base::Future<void> JobTaskService::setDone(std::string taskId, bool done) {
  SyncContext ctx = co_await context();
  co_await setDone(ctx, taskId, done);
  pushIfOnline(ctx, {taskId});
}

base::Future<void> JobTaskService::updateNotes(std::string taskId,
                                               std::optional<std::string> notes) {
  SyncContext ctx = co_await context();
  co_await updateNotes(ctx, taskId, std::move(notes));
  pushIfOnline(ctx, {taskId});
}

base::Future<void> JobTaskService::syncTaskToSupabase(std::string taskId) {
  co_await syncTaskToSupabase(co_await context(), std::move(taskId));
}

base::Future<void> JobTaskService::syncUnsynced() {
  co_await syncUnsynced(co_await context());
}

base::Future<int> JobTaskService::pullOrgTasksFromCloud() {
  co_return co_await pullOrgTasksFromCloud(co_await context());
}

// The removal is recorded locally before the network is tried, so being offline or failing delays
// only the sending. The push is awaited here, unlike those of edits.
base::Future<void> JobTaskService::remove(std::string taskId) {
  SyncContext ctx = co_await context();
  co_await remove(ctx, taskId);
  if (!WxAppState::instance().isOnline) co_return;
  try {
    co_await pushRemoval(ctx, taskId);
  } catch (...) {
    // Stays pending for the next pass.
  }
}

base::Future<void> JobTaskService::reorderTasks(std::string jobId, std::vector<std::string> ids) {
  SyncContext ctx = co_await context();
  co_await reorderTasks(ctx, std::move(jobId), ids);
  // The ids were copied into the call above, so they can be moved now. All listed steps are
  // pushed, since each got a new time and was marked unsynced.
  pushIfOnline(ctx, std::move(ids));
}

base::Future<void> JobTaskService::addDraftsToJob(std::vector<JobTaskDraft> drafts,
                                                  std::string jobId) {
  SyncContext ctx = co_await context();
  auto ids = co_await addDrafts(ctx, std::move(drafts), std::move(jobId));
  pushIfOnline(ctx, std::move(ids));
}

base::Future<void> JobTaskService::replaceStepsOfJob(std::vector<JobTaskDraft> drafts,
                                                     std::string jobId) {
  SyncContext ctx = co_await context();
  Replaced done = co_await replaceSteps(ctx, std::move(drafts), std::move(jobId));
  if (!WxAppState::instance().isOnline) co_return;
  // Removals are sent and awaited one by one, before the changed steps start in the background.
  // One that fails keeps its record and does not stop the rest.
  for (const auto& id : done.removed) {
    try {
      co_await pushRemoval(ctx, id);
    } catch (...) {
    }
  }
  pushIfOnline(ctx, std::move(done.changed));
}

// Repeats the steps of the version with a context because that one gives only a bool, while the
// push needs the id of the step it found.
base::Future<bool> JobTaskService::markDoneByTitle(std::string jobId, std::string title) {
  SyncContext ctx = co_await context();
  if (trimmed(jobId).empty() || lowerTrimmed(title).empty()) co_return false;
  const auto id = openStepByTitle(co_await listForJob(ctx, jobId), title);
  if (!id) co_return false;
  co_await setDone(ctx, *id, true);
  pushIfOnline(ctx, {*id});
  co_return true;
}

base::Future<int> JobTaskService::hydrateTasksFromCloud(std::string jobId) {
  co_return co_await hydrateTasksFromCloud(co_await context(), std::move(jobId));
}

}  // namespace app
