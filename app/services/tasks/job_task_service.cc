#include "app/services/tasks/job_task_service.h"

#include <cmath>
#include <cstdio>
#include <random>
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

std::string newTaskId() {
  static std::mt19937_64 gen(std::random_device{}());
  std::uniform_int_distribution<std::uint64_t> pick;
  std::uint64_t hi = pick(gen), lo = pick(gen);
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  char out[37];
  std::snprintf(out, sizeof out, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return out;
}

sqlite::Value trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  std::string t = trimmed(*text);
  if (t.empty()) return nullptr;
  return t;
}

std::string rowQueueKey(const SyncContext& ctx, const std::string& taskId) {
  return ctx.db->path() + "\nlocal_job_tasks\n" + taskId;
}

bool isUniqueViolation(const std::string& error) {
  return error.find("23505") != std::string::npos ||
         error.find("duplicate key") != std::string::npos;
}

// The backend id of the first answered row; an answer without one means the write is not known
// to have landed.
void requireId(const base::Json& answer, const std::string& taskId) {
  if (!answer.is_array() || answer.empty() || !answer[0].is_object() ||
      !usableId(answer[0].value("id", base::Json())))
    throw std::runtime_error("Supabase returned no usable id for task " + taskId);
}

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
  auto update = [&]() -> base::Future<Snapshot> {
    base::Json payload = {{"task_id", taskId}, {"organization_id", organizationId}};
    Snapshot sent;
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
  auto found = co_await table().select("id").eq("task_id", taskId).limit(1).list();
  if (!found.empty()) {
    requireId(found, taskId);
    co_return co_await update();
  }
  base::Json payload = {{"task_id", taskId}, {"organization_id", organizationId}};
  Snapshot sent;
  for (const auto& c : mirror.columns) {
    if (c == "notes" && !withNotes) continue;
    payload[c] = payloadValue(c, row[c]);
    sent[c] = row[c];
  }
  const std::string now = nowUtcIso();
  payload["updated_at"] = now;
  payload["created_at"] = now;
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

base::Future<void> pushStep(SyncContext ctx, std::string taskId) {
  const MirroredTable& mirror = localJobTasksMirror();
  auto rows = co_await ctx.db->rawQuery("SELECT * FROM local_job_tasks WHERE task_id = ? LIMIT 1",
                                        {taskId});
  if (rows.empty()) co_return;
  const sqlite::Row& row = rows.front();
  const std::string current = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
  std::string org = trimmed(textOf(row["organization_id"]));
  if (org.empty()) org = current;
  if (org.empty()) co_return;                         // waits until an organization is known
  if (!current.empty() && org != current) co_return;  // another organization's step
  const auto shadow = co_await SyncShadow::confirmed(*ctx.db, mirror, taskId);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  Snapshot sent;
  bool landed = false;
  try {
    sent = co_await writeStep(ctx, row, edited, true, org);
    landed = true;
  } catch (...) {
  }
  if (!landed) {
    // Older backends lack the notes column; a note left out keeps the step for a later pass.
    try {
      sent = co_await writeStep(ctx, row, edited, false, org);
    } catch (...) {
      co_return;
    }
  }
  co_await SyncShadow::settlePush(*ctx.db, mirror, taskId, sent, "task_id = ?", {taskId});
}

bool doneOf(const base::Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() == 1;
  if (v.is_string()) return v.get<std::string>() == "true" || v.get<std::string>() == "1";
  return false;
}

std::int64_t wholeOf(const base::Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float() && std::isfinite(v.get<double>()))
    return static_cast<std::int64_t>(v.get<double>());
  if (auto n = usableId(v)) return *n;
  return 0;
}

bool sameNotes(const sqlite::Value& a, const sqlite::Value& b) {
  return trimmed(textOf(a)) == trimmed(textOf(b));
}

}  // namespace

JobTask JobTask::fromRow(const sqlite::Row& row) {
  JobTask t;
  if (row["id"].isInteger()) t.id = row["id"].asInteger();
  t.taskId = textOf(row["task_id"]);
  t.localJobId = textOf(row["local_job_id"]);
  t.title = textOf(row["title"]);
  t.sortOrder = row["sort_order"].isInteger() ? row["sort_order"].asInteger() : 0;
  t.isDone = row["is_done"].isInteger() && row["is_done"].asInteger() == 1;
  const std::string notes = trimmed(textOf(row["notes"]));
  if (!notes.empty()) t.notes = notes;
  return t;
}

JobTaskService& JobTaskService::instance() {
  static JobTaskService service;
  return service;
}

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
  base::unawaited([](SyncContext c, std::vector<std::string> ids) -> base::Future<void> {
    for (const auto& id : ids) co_await syncTaskToSupabase(c, id);
  }(std::move(ctx), std::move(taskIds)));
}

base::Future<std::vector<JobTask>> JobTaskService::listForJob(SyncContext ctx, std::string jobId) {
  auto rows = co_await ctx.db->rawQuery(
      "SELECT * FROM local_job_tasks WHERE local_job_id = ? ORDER BY sort_order ASC, id ASC",
      {jobId});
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

base::Future<void> JobTaskService::setDone(SyncContext ctx, std::string taskId, bool done) {
  co_await ctx.db->rawUpdate(
      "UPDATE local_job_tasks SET is_done = ?, updated_at = ?, synced = 0 WHERE task_id = ?",
      {done ? 1 : 0, nowMs(), taskId});
}

base::Future<void> JobTaskService::updateNotes(SyncContext ctx, std::string taskId,
                                               std::optional<std::string> notes) {
  co_await ctx.db->rawUpdate(
      "UPDATE local_job_tasks SET notes = ?, updated_at = ?, synced = 0 WHERE task_id = ?",
      {trimmedOrNull(notes), nowMs(), taskId});
}

base::Future<void> JobTaskService::syncTaskToSupabase(SyncContext ctx, std::string taskId) {
  try {
    co_await SyncShadow::ensureTable(*ctx.db);
    co_await RowQueue::instance().run(rowQueueKey(ctx, taskId),
                                      [ctx, taskId] { return pushStep(ctx, taskId); });
  } catch (...) {
    // Failed pushes are silent: the step stays unsynced for the next pass.
  }
}

base::Future<void> JobTaskService::syncUnsynced(SyncContext ctx) {
  auto rows = co_await ctx.db->rawQuery("SELECT task_id FROM local_job_tasks WHERE synced = 0");
  for (const auto& r : rows) {
    const std::string taskId = trimmed(textOf(r["task_id"]));
    if (taskId.empty()) continue;
    co_await syncTaskToSupabase(ctx, taskId);
  }
}

base::Future<int> JobTaskService::pullOrgTasksFromCloud(SyncContext ctx) {
  try {
    const std::string org = ctx.organizationId ? trimmed(*ctx.organizationId) : "";
    if (org.empty()) co_return 0;
    co_await SyncShadow::ensureTable(*ctx.db);
    base::Json rows = co_await ctx.client->from("job_tasks")
                          .select("*")
                          .eq("organization_id", org)
                          .listByKeys({"id"});
    if (rows.empty()) co_return 0;
    int written = 0;
    co_await ctx.db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
      for (const auto& r : rows) {
        const std::string jobId = r.contains("local_job_id") && r["local_job_id"].is_string()
                                      ? trimmed(r["local_job_id"].get<std::string>())
                                      : "";
        if (jobId.empty()) continue;
        if (co_await _upsertCloudTaskRow(t, r, jobId, org)) ++written;
      }
    });
    if (written > 0)
      base::debugConsole("JobTaskService: pulled " + std::to_string(written) + " org task(s)");
    co_return written;
  } catch (...) {
    base::debugConsole("JobTaskService: org task pull failed: " +
                       base::describeError(std::current_exception()));
    co_return 0;
  }
}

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

base::Future<bool> JobTaskService::_upsertCloudTaskRow(sqlite::Executor& db, base::Json r,
                                                       std::string jobId,
                                                       std::optional<std::string> organizationId) {
  const MirroredTable& mirror = localJobTasksMirror();
  auto text = [&](const char* c) {
    return r.contains(c) && r[c].is_string() ? trimmed(r[c].get<std::string>()) : std::string();
  };
  const std::string taskId = text("task_id");
  const std::string title = text("title");
  if (taskId.empty() || title.empty()) co_return false;
  const std::int64_t cloud = _cloudUpdatedAtMs(r.value("updated_at", base::Json()));
  const std::int64_t stamp = cloud < 1 ? nowMs() : cloud;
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
  if (!d.keepsLocalEdits) d.update.emplace_back("updated_at", stamp);
  d.update.emplace_back("organization_id", orgValue);
  co_await db.update("local_job_tasks", d.update, "task_id = ?", {taskId});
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

namespace {
[[noreturn]] void notBuiltYet() {
  throw std::runtime_error("not built yet");
}
}  // namespace

base::Future<void> JobTaskService::remove(SyncContext, std::string) {
  notBuiltYet();
  co_return;
}
base::Future<void> JobTaskService::reorderTasks(SyncContext, std::string,
                                                std::vector<std::string>) {
  notBuiltYet();
  co_return;
}
base::Future<void> JobTaskService::addDraftsToJob(SyncContext, std::vector<JobTaskDraft>,
                                                  std::string) {
  notBuiltYet();
  co_return;
}
base::Future<void> JobTaskService::replaceStepsOfJob(SyncContext, std::vector<JobTaskDraft>,
                                                     std::string) {
  notBuiltYet();
  co_return;
}
base::Future<bool> JobTaskService::markDoneByTitle(SyncContext, std::string, std::string) {
  notBuiltYet();
  co_return false;
}
base::Future<int> JobTaskService::hydrateTasksFromCloud(SyncContext, std::string) {
  co_return 0;
}

base::Future<void> JobTaskService::remove(std::string taskId) {
  co_await remove(co_await context(), std::move(taskId));
}
base::Future<void> JobTaskService::reorderTasks(std::string jobId, std::vector<std::string> ids) {
  co_await reorderTasks(co_await context(), std::move(jobId), std::move(ids));
}
base::Future<void> JobTaskService::addDraftsToJob(std::vector<JobTaskDraft> drafts,
                                                  std::string jobId) {
  co_await addDraftsToJob(co_await context(), std::move(drafts), std::move(jobId));
}
base::Future<void> JobTaskService::replaceStepsOfJob(std::vector<JobTaskDraft> drafts,
                                                     std::string jobId) {
  co_await replaceStepsOfJob(co_await context(), std::move(drafts), std::move(jobId));
}
base::Future<bool> JobTaskService::markDoneByTitle(std::string jobId, std::string title) {
  co_return co_await markDoneByTitle(co_await context(), std::move(jobId), std::move(title));
}
base::Future<int> JobTaskService::hydrateTasksFromCloud(std::string jobId) {
  co_return co_await hydrateTasksFromCloud(co_await context(), std::move(jobId));
}
std::string JobTaskService::formatTasksForInvoice(const std::vector<JobTask>&) {
  return "";
}
bool JobTaskService::titleSuggestsNote(const std::string&) {
  return false;
}
std::string JobTaskService::noteHintForTitle(const std::string&) {
  return "";
}

}  // namespace app
