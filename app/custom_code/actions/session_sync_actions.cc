#include "app/custom_code/actions/session_sync_actions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/backend/sqlite/sync_shadow.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

std::optional<std::int64_t> integerOf(const base::Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
  if (v.is_string()) return usableId(v);
  return std::nullopt;
}

std::optional<std::int64_t> integerOf(const sqlite::Value& v) {
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) return static_cast<std::int64_t>(v.asReal());
  if (v.isText()) return usableId(base::Json(trimmed(v.asText())));
  return std::nullopt;
}

// A stored time as the backend's: text parsed and given in UTC, epoch milliseconds as UTC.
std::string toIso(const sqlite::Value& v) {
  if (v.isInteger())
    return base::DateTime::fromMillisecondsSinceEpoch(v.asInteger(), true).toIso8601String();
  if (v.isText()) {
    auto d = base::DateTime::tryParse(trimmed(v.asText()));
    return d ? d->toUtc().toIso8601String() : v.asText();
  }
  return nowUtcIso();
}

std::int64_t roundedMinutes(std::int64_t millis) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(millis) / 60000.0));
}

bool lacksConflictTarget(const std::string& error) {
  for (const char* s : {"42P10", "ON CONFLICT", "unique or exclusion constraint"})
    if (error.find(s) != std::string::npos) return true;
  return false;
}

base::Future<void> upsertSession(supabase::SupabaseClient& client, const base::Json& payload) {
  std::string failure;
  try {
    co_await client.from("job_sessions").upsert(payload, "session_id").execute();
    co_return;
  } catch (...) {
    failure = base::describeError(std::current_exception());
    if (!lacksConflictTarget(failure)) throw;
  }
  // A backend without the unique key: find the row by session id.
  auto found = co_await client.from("job_sessions")
                   .select("id")
                   .eq("session_id", payload["session_id"])
                   .limit(1)
                   .maybeSingle();
  if (found && found->contains("id") && !(*found)["id"].is_null())
    co_await client.from("job_sessions")
        .update(payload)
        .eq("session_id", payload["session_id"])
        .execute();
  else
    co_await client.from("job_sessions").insert(payload).execute();
}

// Backend job ids by business id, read once per pass. The local `id` is no guide: a sample job of
// the bundled database can hold the number the backend gave a pushed job.
using BackendJobIds = std::map<std::string, std::optional<std::int64_t>>;

base::Future<std::optional<std::int64_t>> backendJobId(const SyncContext& ctx, BackendJobIds& known,
                                                       const std::string& org,
                                                       const std::string& businessId) {
  const std::string key = org + "\n" + businessId;
  if (auto it = known.find(key); it != known.end()) co_return it->second;
  auto found = co_await ctx.client->from("jobs")
                   .select("id")
                   .eq("organization_id", org)
                   .eq("job_id", businessId)
                   .maybeSingle();
  std::optional<std::int64_t> id;
  if (found && found->contains("id")) id = integerOf((*found)["id"]);
  known[key] = id;
  co_return id;
}

base::Future<void> pushSession(const SyncContext& ctx, const sqlite::Row& row,
                               const std::string& sessionId, std::optional<std::int64_t> jobId) {
  const MirroredTable& mirror = localJobSessionsMirror();
  if (!jobId) throw std::runtime_error("job " + textOf(row["job_id"]) + " has no backend id");
  const auto shadow = co_await SyncShadow::confirmed(*ctx.db, mirror, sessionId);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  // Only what was edited here is written, so another device's edit of another column stays.
  base::Json payload = {{"session_id", sessionId}, {"job_id", *jobId}};
  if (!shadow || edited.count("start_time")) payload["start_time"] = toIso(row["start_time"]);
  if (edited.count("end_time") && !row["end_time"].isNull())
    payload["end_time"] = toIso(row["end_time"]);
  if (edited.count("technician_id"))
    if (auto tech = integerOf(row["technician_id"])) payload["technician_id"] = *tech;
  if (edited.count("duration") && !row["duration"].isNull())
    if (auto ms = integerOf(row["duration"])) payload["duration_minutes"] = roundedMinutes(*ms);
  if (edited.count("notes")) payload["notes"] = jsonOf(row["notes"]);
  auto user = ctx.client->auth().currentUser();
  payload["user_id"] = user ? base::Json(user->id) : base::Json(nullptr);
  payload["updated_at"] = nowUtcIso();
  co_await upsertSession(*ctx.client, payload);
  Snapshot sent;
  for (const auto& c : edited) sent[c] = row[c];
  co_await SyncShadow::settlePush(*ctx.db, mirror, sessionId, sent, "session_id = ?", {sessionId});
}

// The business id of a backend job, when that job is on this device. `remoteJobs` holds the
// business ids of the pulled sessions' jobs as the backend has them.
base::Future<std::optional<std::string>> localJobBusinessId(
    sqlite::Executor& db, std::int64_t backendId,
    const std::map<std::int64_t, std::string>& remoteJobs) {
  try {
    if (auto it = remoteJobs.find(backendId); it != remoteJobs.end()) {
      auto rows = co_await db.rawQuery(
          "SELECT COALESCE(job_id, job_Id) AS local_job_id FROM local_jobs "
          "WHERE job_Id = ? OR job_id = ? LIMIT 1",
          {it->second, it->second});
      if (!rows.empty()) {
        const std::string id = trimmed(textOf(rows.front()["local_job_id"]));
        if (!id.empty()) co_return id;
      }
    }
  } catch (...) {
  }
  base::debugConsole("pullJobSessions: no local job business id for supabase id " +
                     std::to_string(backendId));
  co_return std::nullopt;
}

sqlite::Value textOrNull(const base::Json& v) {
  if (v.is_null()) return nullptr;
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// True when the row is settled here: stored, or of no job at all. False when its job is not on
// this device yet, so a later pull must read it again.
base::Future<bool> saveSession(sqlite::Executor& db, const base::Json& remote,
                               const std::map<std::int64_t, std::string>& remoteJobs) {
  const MirroredTable& mirror = localJobSessionsMirror();
  const std::string remoteId = remote.contains("id") ? remote["id"].dump() : "";
  const auto backendJob = remote.contains("job_id") ? integerOf(remote["job_id"]) : std::nullopt;
  if (!backendJob) {
    base::debugConsole("pullJobSessions: skip session " + remoteId + " — missing job_id");
    co_return true;
  }
  const auto jobId = co_await localJobBusinessId(db, *backendJob, remoteJobs);
  if (!jobId) co_return false;
  std::string sessionId =
      remote["session_id"].is_string() ? trimmed(remote["session_id"].get<std::string>()) : "";
  if (sessionId.empty()) sessionId = "remote_" + remoteId;

  auto rows = co_await db.rawQuery("SELECT * FROM local_job_sessions WHERE session_id = ? LIMIT 1",
                                   {sessionId});
  std::optional<sqlite::Row> local;
  if (!rows.empty()) local = rows.front();

  Snapshot copy;
  copy["job_id"] = *jobId;
  copy["technician_id"] =
      remote["technician_id"].is_null() ? sqlite::Value("") : textOrNull(remote["technician_id"]);
  copy["start_time"] = textOrNull(remote["start_time"]);
  copy["end_time"] = textOrNull(remote["end_time"]);
  const auto minutes = integerOf(remote["duration_minutes"]);
  const auto localMs = local ? integerOf((*local)["duration"]) : std::nullopt;
  const auto ms = pulledDurationMillis(minutes, localMs);
  copy["duration"] = ms ? sqlite::Value(*ms) : sqlite::Value(nullptr);
  copy["notes"] = valueOf(remote["notes"]);

  // Whose session it is: the job timer touches only the signed-in user's own sessions.
  const sqlite::Value owner =
      remote.contains("user_id") && remote["user_id"].is_string()
          ? sqlite::Value(remote["user_id"].get<std::string>())
          : sqlite::Value(nullptr);
  if (!local) {
    sqlite::ColumnValues insert(copy.begin(), copy.end());
    insert.emplace_back("session_id", sessionId);
    insert.emplace_back("user_id", owner);
    insert.emplace_back("synced", 1);
    co_await db.insert("local_job_sessions", insert);
    co_return true;
  }
  if (!owner.isNull())
    co_await db.rawUpdate(
        "UPDATE local_job_sessions SET user_id = ? WHERE session_id = ? AND user_id IS NOT ?",
        {owner, sessionId, owner});
  auto shadow = co_await SyncShadow::confirmed(db, mirror, sessionId);
  PullDecision d = SyncShadow::mergePull(mirror, *local, shadow, copy);
  if (!d.update.empty())
    co_await db.update("local_job_sessions", d.update, "session_id = ?", {sessionId});
  if (!isUnsyncedRow(*local)) co_return true;
  if (d.keepsLocalEdits)
    co_await SyncShadow::confirm(db, mirror, sessionId, d.confirm);
  else
    co_await SyncShadow::forget(db, mirror, sessionId);
  co_return true;
}

// The business ids of the sessions' jobs as the backend holds them, by backend job id.
base::Future<std::map<std::int64_t, std::string>> businessIdsOfJobs(const SyncContext& ctx,
                                                                    const std::string& org,
                                                                    const base::Json& sessions) {
  std::set<std::int64_t> wanted;
  for (const auto& s : sessions)
    if (s.contains("job_id"))
      if (auto id = integerOf(s["job_id"])) wanted.insert(*id);
  std::vector<base::Json> ids(wanted.begin(), wanted.end());
  std::map<std::int64_t, std::string> out;
  for (std::size_t i = 0; i < ids.size(); i += 100) {
    std::vector<base::Json> chunk(ids.begin() + i, ids.begin() + std::min(ids.size(), i + 100));
    base::Json jobs = co_await ctx.client->from("jobs")
                          .select("id, job_id")
                          .eq("organization_id", org)
                          .in("id", chunk)
                          .listByKeys({"id"});
    for (const auto& j : jobs) {
      auto id = integerOf(j["id"]);
      if (!id) continue;
      const std::string business =
          j["job_id"].is_string() ? trimmed(j["job_id"].get<std::string>()) : "";
      // A backend job without a business id is kept here under the one the job pull derives.
      out[*id] = business.empty() ? "SB-" + std::to_string(*id) : business;
    }
  }
  co_return out;
}

}  // namespace

std::optional<std::int64_t> pulledDurationMillis(std::optional<std::int64_t> remoteMinutes,
                                                 std::optional<std::int64_t> localMillis) {
  if (!remoteMinutes) return std::nullopt;
  if (localMillis && roundedMinutes(*localMillis) == *remoteMinutes) return localMillis;
  return *remoteMinutes * 60000;
}

std::string generateSessionUUID() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 gen(std::random_device{}());
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kChars)) - 2);
  std::string id(10, ' ');
  for (char& c : id) c = kChars[pick(gen)];
  return id;
}

base::Future<void> syncLocalJobSessionsToSupabase(SyncContext ctx) {
  try {
    co_await SyncShadow::ensureTable(*ctx.db);
    auto rows = co_await ctx.db->rawQuery("SELECT * FROM local_job_sessions WHERE synced = 0");
    BackendJobIds backendJobs;
    for (const auto& row : rows) {
      const std::string sessionId = trimmed(textOf(row["session_id"]));
      try {
        const std::string jobId = trimmed(textOf(row["job_id"]));
        if (jobId.empty() || sessionId.empty()) continue;
        auto jobs = co_await ctx.db->rawQuery(
            "SELECT id, organization_id FROM local_jobs WHERE job_Id = ? OR job_id = ? LIMIT 1",
            {jobId, jobId});
        if (jobs.empty()) continue;  // stays unsynced until its job is here
        const std::string jobOrg = trimmed(textOf(jobs.front()["organization_id"]));
        if (ctx.organizationId && !jobOrg.empty() && jobOrg != trimmed(*ctx.organizationId))
          continue;
        const std::string org = jobOrg.empty() ? trimmed(ctx.organizationId.value_or("")) : jobOrg;
        if (org.empty()) continue;  // a job never pushed has no backend id yet
        co_await pushSession(ctx, row, sessionId,
                             co_await backendJobId(ctx, backendJobs, org, jobId));
      } catch (...) {
        base::debugConsole("Session sync error for " + sessionId + ": " +
                           base::describeError(std::current_exception()));
      }
    }
  } catch (...) {
    base::debugConsole("FATAL ERROR during job sessions sync: " +
                       base::describeError(std::current_exception()));
  }
}

base::Future<void> pullJobSessionsFromSupabase(SyncContext ctx) {
  try {
    if (!ctx.organizationId || trimmed(*ctx.organizationId).empty()) co_return;
    const std::string org = trimmed(*ctx.organizationId);
    co_await SyncShadow::ensureTable(*ctx.db);
    // Only what changed since the last pull (the server stamps updated_at). The first pull of an
    // organization reads all of it, and so does one into an emptied table (the workspace of a
    // previous user or organization cleared).
    const std::string key = jobSessionsPullBookmarkKey(org);
    const bool emptyHere =
        (co_await ctx.db->rawQuery("SELECT 1 AS n FROM local_job_sessions LIMIT 1")).empty();
    const auto bookmark = ctx.prefs && !emptyHere ? ctx.prefs->getString(key) : std::nullopt;
    const auto bookmarkUs = bookmark ? parseMicros(*bookmark) : std::nullopt;
    auto query = ctx.client->from("job_sessions").select("*").eq("organization_id", org);
    if (bookmarkUs)
      query.gte("updated_at",
                utcIsoOfMicros(*bookmarkUs - std::chrono::microseconds(kBookmarkOverlap).count()));
    base::Json rows = co_await query.listByKeys({"updated_at", "id"});
    const auto remoteJobs = co_await businessIdsOfJobs(ctx, org, rows);
    std::optional<std::int64_t> newest, oldestLeft;
    for (const auto& r : rows) {
      const auto stamp = r.contains("updated_at") && r["updated_at"].is_string()
                             ? parseMicros(r["updated_at"].get<std::string>())
                             : std::nullopt;
      bool settled = false;
      try {
        settled = co_await saveSession(*ctx.db, r, remoteJobs);
      } catch (...) {
        base::debugConsole("pullJobSessions: row skipped: " +
                           base::describeError(std::current_exception()));
      }
      if (!stamp) continue;
      if (settled) {
        newest = newest ? std::max(*newest, *stamp) : *stamp;
      } else {
        oldestLeft = oldestLeft ? std::min(*oldestLeft, *stamp) : *stamp;
      }
    }
    // A row left for later keeps the bookmark at its time, so the next pull reads it again.
    std::optional<std::int64_t> next = newest;
    if (oldestLeft) next = next ? std::min(*next, *oldestLeft) : *oldestLeft;
    if (next && ctx.prefs && (!bookmarkUs || *next > *bookmarkUs))
      co_await ctx.prefs->setString(key, utcIsoOfMicros(*next));
  } catch (...) {
    base::debugConsole("FATAL ERROR during job sessions pull: " +
                       base::describeError(std::current_exception()));
  }
}

std::string jobSessionsPullBookmarkKey(const std::string& organizationId) {
  return "baltrune_last_job_sessions_pull_" + organizationId;
}

}  // namespace app
