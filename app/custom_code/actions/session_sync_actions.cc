#include "app/custom_code/actions/session_sync_actions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/custom_code/actions/pull_pages.h"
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

// A column of a pulled row; null when the row has none.
supabase::JsonView columnOf(const supabase::Row& row, std::string_view column) {
  return row.find(column).value_or(supabase::JsonView());
}

// The business id of a backend job, when that job is on this device. `remoteJobs` holds the
// business ids of the pulled sessions' jobs as the backend has them.
std::optional<std::string> localJobBusinessId(sqlite::Connection& c, std::int64_t backendId,
                                              const std::map<std::int64_t, std::string>& remoteJobs,
                                              std::vector<std::string>& console) {
  try {
    if (auto it = remoteJobs.find(backendId); it != remoteJobs.end()) {
      auto rows = c.rawQuery(
          "SELECT COALESCE(job_id, job_Id) AS local_job_id FROM local_jobs "
          "WHERE job_Id = ? OR job_id = ? LIMIT 1",
          {it->second, it->second});
      if (!rows.empty()) {
        const std::string id = trimmed(textOf(rows.front()["local_job_id"]));
        if (!id.empty()) return id;
      }
    }
  } catch (...) {
    rethrowIfTransactionEnded(c);
  }
  console.push_back("pullJobSessions: no local job business id for supabase id " +
                    std::to_string(backendId));
  return std::nullopt;
}

sqlite::Value textOrNull(const supabase::JsonView& v) {
  if (v.isNull()) return nullptr;
  if (v.isString()) return v.string();
  return v.toJson().dump();
}

// Merges one backend session into local_job_sessions inside the transaction open on c, on the
// database thread. True when the row is settled here: stored, or of no job at all. False when its
// job is not on this device yet, so a later pull must read it again.
bool saveSession(sqlite::Connection& c, const supabase::Row& remote,
                 const std::map<std::int64_t, std::string>& remoteJobs,
                 std::vector<std::string>& console) {
  const MirroredTable& mirror = localJobSessionsMirror();
  const auto remoteIdView = remote.find("id");
  const std::string remoteId = remoteIdView ? remoteIdView->toJson().dump() : "";
  const auto jobView = remote.find("job_id");
  const auto backendJob = jobView ? usableId(*jobView) : std::nullopt;
  if (!backendJob) {
    console.push_back("pullJobSessions: skip session " + remoteId + " — missing job_id");
    return true;
  }
  const auto jobId = localJobBusinessId(c, *backendJob, remoteJobs, console);
  if (!jobId) return false;
  const auto sessionView = columnOf(remote, "session_id");
  std::string sessionId =
      sessionView.isString() ? trimmed(std::string(sessionView.string())) : "";
  if (sessionId.empty()) sessionId = "remote_" + remoteId;

  auto rows = c.rawQuery("SELECT * FROM local_job_sessions WHERE session_id = ? LIMIT 1",
                         {sessionId});
  std::optional<sqlite::Row> local;
  if (!rows.empty()) local = rows.front();

  Snapshot copy;
  copy["job_id"] = *jobId;
  const auto technician = columnOf(remote, "technician_id");
  copy["technician_id"] = technician.isNull() ? sqlite::Value("") : textOrNull(technician);
  copy["start_time"] = textOrNull(columnOf(remote, "start_time"));
  copy["end_time"] = textOrNull(columnOf(remote, "end_time"));
  const auto minutes = usableId(columnOf(remote, "duration_minutes"));
  const auto localMs = local ? integerOf((*local)["duration"]) : std::nullopt;
  const auto ms = pulledDurationMillis(minutes, localMs);
  copy["duration"] = ms ? sqlite::Value(*ms) : sqlite::Value(nullptr);
  copy["notes"] = valueOf(columnOf(remote, "notes"));

  // Whose session it is: the job timer touches only the signed-in user's own sessions.
  const auto user = columnOf(remote, "user_id");
  const sqlite::Value owner =
      user.isString() ? sqlite::Value(user.string()) : sqlite::Value(nullptr);
  if (!local) {
    sqlite::ColumnValues insert(copy.begin(), copy.end());
    insert.emplace_back("session_id", sessionId);
    insert.emplace_back("user_id", owner);
    insert.emplace_back("synced", 1);
    c.insert("local_job_sessions", insert);
    return true;
  }
  if (!owner.isNull())
    c.rawUpdate(
        "UPDATE local_job_sessions SET user_id = ? WHERE session_id = ? AND user_id IS NOT ?",
        {owner, sessionId, owner});
  auto shadow = SyncShadow::confirmed(c, mirror, sessionId);
  PullDecision d = SyncShadow::mergePull(mirror, *local, shadow, copy);
  if (!d.update.empty()) c.update("local_job_sessions", d.update, "session_id = ?", {sessionId});
  if (!isUnsyncedRow(*local)) return true;
  if (d.keepsLocalEdits)
    SyncShadow::confirm(c, mirror, sessionId, d.confirm);
  else
    SyncShadow::forget(c, mirror, sessionId);
  return true;
}

// The business ids of the page's jobs as the backend holds them, by backend job id.
base::Future<std::map<std::int64_t, std::string>> businessIdsOfJobs(const SyncContext& ctx,
                                                                    const std::string& org,
                                                                    const supabase::Rows& page) {
  std::set<std::int64_t> wanted;
  for (const auto& s : page)
    if (auto job = s.find("job_id"))
      if (auto id = usableId(*job)) wanted.insert(*id);
  std::vector<base::Json> ids(wanted.begin(), wanted.end());
  std::map<std::int64_t, std::string> out;
  for (std::size_t i = 0; i < ids.size(); i += 100) {
    std::vector<base::Json> chunk(ids.begin() + i, ids.begin() + std::min(ids.size(), i + 100));
    supabase::Rows jobs = co_await ctx.client->from("jobs")
                              .select("id, job_id")
                              .eq("organization_id", org)
                              .in("id", chunk)
                              .listByKeys({"id"});
    for (const auto& j : jobs) {
      auto id = usableId(columnOf(j, "id"));
      if (!id) continue;
      const auto business = columnOf(j, "job_id");
      const std::string text = business.isString() ? trimmed(std::string(business.string())) : "";
      // A backend job without a business id is kept here under the one the job pull derives.
      out[*id] = text.empty() ? "SB-" + std::to_string(*id) : text;
    }
  }
  co_return out;
}

// What a pull of sessions read in pages has settled so far: the newest time of a row settled
// here and the oldest of a row left for a later pull.
struct SessionPull {
  std::optional<std::int64_t> newest, oldestLeft;
};

// Saves one page of sessions in one unit of work on the database thread, read where they lie in
// the page. A row that cannot be saved is left out, reported and read again by a later pull.
base::Future<void> saveSessionPage(SyncContext ctx, std::string org, supabase::Rows rows,
                                   std::shared_ptr<SessionPull> pull) {
  auto remoteJobs = co_await businessIdsOfJobs(ctx, org, rows);
  struct Saved {
    std::vector<std::string> console;
    SessionPull pull;
  };
  const Saved saved = co_await writePage(
      *ctx.db, [rows = std::move(rows), remoteJobs = std::move(remoteJobs)](sqlite::Connection& c) {
        Saved out;
        for (const auto& r : rows) {
          bool settled = false;
          if (auto failure =
                  writeRowAlone(c, [&] { settled = saveSession(c, r, remoteJobs, out.console); }))
            out.console.push_back("pullJobSessions: row skipped: " + base::describeError(failure));
          const auto stamp = parseMicros(columnOf(r, "updated_at"));
          if (settled)
            keepLatest(out.pull.newest, stamp);
          else
            keepEarliest(out.pull.oldestLeft, stamp);
        }
        return out;
      });
  keepLatest(pull->newest, saved.pull.newest);
  keepEarliest(pull->oldestLeft, saved.pull.oldestLeft);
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
    // Each page is saved while the server reads the next one; a page that cannot be read or
    // written ends the pull, its bookmark kept.
    auto pull = std::make_shared<SessionPull>();
    co_await query.forEachPageByKeys({"updated_at", "id"}, [ctx, org, pull](supabase::Rows page) {
      return saveSessionPage(ctx, org, std::move(page), pull);
    });
    // A row left for later keeps the bookmark at its time, so the next pull reads it again.
    std::optional<std::int64_t> next = pull->newest;
    keepEarliest(next, pull->oldestLeft);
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
