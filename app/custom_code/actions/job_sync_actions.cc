#include "app/custom_code/actions/job_sync_actions.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "app/backend/sqlite/local_jobs_upkeep.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/sync/job_reminder_service.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

const char* const kSyncTag = "JobSync";

const char* const kSafeColumns[] = {"id",
                                    "job_Id",
                                    "job_id",
                                    "client_id",
                                    "title",
                                    "description",
                                    "status",
                                    "scheduled_date",
                                    "estimated_hours",
                                    "image_url",
                                    "notes",
                                    "access_notes",
                                    "dispatcher_notes",
                                    "special_tools",
                                    "created_at",
                                    "updated_at",
                                    "synced",
                                    "job_type",
                                    "custom_fields",
                                    "organization_id",
                                    "homeowner_verification",
                                    "house_id",
                                    "phase_id",
                                    "house_name",
                                    "scheduled_end_date",
                                    "client_location_id",
                                    "service_location_name",
                                    "service_street",
                                    "service_unit",
                                    "service_city",
                                    "service_state",
                                    "service_zip",
                                    "service_location_note",
                                    "service_latitude",
                                    "service_longitude",
                                    "service_location_temporary"};

std::int64_t nowMicros() {
  return base::DateTime::now().microsecondsSinceEpoch();
}

sqlite::ColumnValues columnValuesOf(const Snapshot& s) {
  return {s.begin(), s.end()};
}

std::string rowKeyOf(const base::Json& row) {
  if (row.contains("job_id") && row["job_id"].is_string()) {
    std::string t = trimmed(row["job_id"].get<std::string>());
    if (!t.empty()) return t;
  }
  if (row.contains("id") && !row["id"].is_null())
    return row["id"].is_string() ? row["id"].get<std::string>() : row["id"].dump();
  return "";
}

// The newest updated_at among rows, as epoch microseconds.
std::optional<std::int64_t> newestUpdate(const base::Json& rows) {
  std::optional<std::int64_t> newest;
  for (const auto& r : rows) {
    if (!r.contains("updated_at") || !r["updated_at"].is_string()) continue;
    if (auto us = parseMicros(r["updated_at"].get<std::string>()))
      newest = newest ? std::max(*newest, *us) : *us;
  }
  return newest;
}

base::Future<void> storeBookmark(const SyncContext& ctx, std::optional<std::int64_t> newest) {
  if (!newest) co_return;
  if (auto old = ctx.prefs->getString(kJobsPullBookmarkKey))
    if (auto oldUs = parseMicros(*old); oldUs && *oldUs >= *newest) co_return;
  co_await ctx.prefs->setString(kJobsPullBookmarkKey, utcIsoOfMicros(*newest));
}

// The local row for a business id, with every column the merge compares.
base::Future<std::optional<sqlite::Row>> localJob(sqlite::Executor& db, const std::string& where,
                                                  sqlite::Args args) {
  auto rows = co_await db.rawQuery("SELECT * FROM local_jobs WHERE " + where + " LIMIT 1", args);
  if (rows.empty()) co_return std::nullopt;
  co_return rows.front();
}

// Updates an existing local row by the merge rule and records what the backend holds.
base::Future<void> mergeInto(sqlite::Executor& db, const sqlite::Row& local,
                             const std::string& businessId, Snapshot copy, bool remoteHadDate,
                             const std::string& where, sqlite::Args whereArgs) {
  const MirroredTable& mirror = localJobsMirror();
  copy.erase("id");
  if (!remoteHadDate) copy.erase("scheduled_date");
  copy.erase("synced");
  copy.erase("job_Id");
  copy.erase("job_id");
  const std::string shadowKey =
      localJobBusinessId(local).empty() ? businessId : localJobBusinessId(local);
  auto shadow = co_await SyncShadow::confirmed(db, mirror, shadowKey);
  PullDecision d = SyncShadow::mergePull(mirror, local, shadow, copy);
  if (!d.update.empty()) co_await db.update("local_jobs", d.update, where, std::move(whereArgs));
  if (!isUnsyncedRow(local)) co_return;  // a synced row is its own shadow
  base::debugConsole("_saveJobToLocal: preserving unsynced notes for " + businessId);
  if (d.keepsLocalEdits)
    co_await SyncShadow::confirm(db, mirror, shadowKey, d.confirm);
  else
    co_await SyncShadow::forget(db, mirror, shadowKey);
}

// A pulled row new here: synced, so it needs no shadow.
base::Future<void> insertNew(sqlite::Executor& db, Snapshot copy) {
  co_await db.insert("local_jobs", columnValuesOf(copy));
}

base::Future<void> writeJob(sqlite::Executor& db, const std::string& businessId,
                            const std::string& idColumn, Snapshot copy, bool remoteHadDate) {
  auto byBusiness = co_await localJob(db, "job_Id = ? OR job_id = ?", {businessId, businessId});
  if (byBusiness) {
    co_await mergeInto(db, *byBusiness, businessId, std::move(copy), remoteHadDate,
                       "job_Id = ? OR job_id = ?", {businessId, businessId});
    co_return;
  }
  auto id = copy.count("id") ? copy.at("id") : sqlite::Value();
  if (!id.isInteger()) {
    co_await insertNew(db, std::move(copy));
    co_return;
  }
  auto byId = co_await localJob(db, "id = ?", {id});
  if (byId) {
    const std::string held = localJobBusinessId(*byId);
    if (!held.empty() && held != businessId && held.rfind("SB-", 0) != 0) {
      base::debugConsole("_saveJobToLocal: id=" + std::to_string(id.asInteger()) +
                         " already holds " + held + "; inserting remote " + businessId +
                         " as a new row");
      // The other job moves to a free number, so this one keeps the backend's id, which other
      // rows and later pulls find it by.
      co_await db.rawUpdate("UPDATE local_jobs SET id = (SELECT MAX(id) + 1 FROM local_jobs) "
                            "WHERE id = ?",
                            {id});
      co_await insertNew(db, std::move(copy));
      co_return;
    }
    copy[idColumn] = businessId;
    co_await mergeInto(db, *byId, businessId, std::move(copy), remoteHadDate, "id = ?", {id});
    // The row now answers to the backend's business id: its shadow follows it.
    if (held != businessId) co_await SyncShadow::forget(db, localJobsMirror(), held);
    co_await db.update("local_jobs", {{idColumn, businessId}}, "id = ?", {id});
    co_return;
  }
  co_await insertNew(db, std::move(copy));
}

// Backend rows without a business id get the one derived here once the local write is done.
using Backfills = std::vector<std::pair<base::Json, std::string>>;

}  // namespace

std::optional<std::int64_t> scheduledDateToMicros(const base::Json& v) {
  auto byMagnitude = [](std::int64_t n) {
    return std::llabs(n) >= 100'000'000'000'000LL ? n : n * 1000;
  };
  if (v.is_number_integer() || v.is_number_unsigned()) return byMagnitude(v.get<std::int64_t>());
  if (v.is_number_float()) return byMagnitude(static_cast<std::int64_t>(v.get<double>()));
  if (v.is_string()) {
    const std::string t = trimmed(v.get<std::string>());
    if (t.empty()) return std::nullopt;
    if (auto us = parseMicros(t)) return us;
    if (auto n = usableId(base::Json(t))) return byMagnitude(*n);
  }
  return std::nullopt;
}

namespace {

// `fresh`: the local table was empty when the pull began, so no local row can match this one.
base::Future<void> saveRow(sqlite::Executor& db, const std::set<std::string>& columns,
                           base::Json remote, Backfills& backfills, bool fresh) {
  const std::string idColumn = columns.count("job_Id")   ? "job_Id"
                               : columns.count("job_id") ? "job_id"
                                                         : "job_Id";
  std::string businessId = remote.contains("job_id") && remote["job_id"].is_string()
                               ? trimmed(remote["job_id"].get<std::string>())
                               : "";
  const bool hasId = remote.contains("id") && !remote["id"].is_null();
  if (businessId.empty()) {
    if (!hasId) {
      base::debugConsole("_saveJobToLocal: skipping row with no id/job_id");
      co_return;
    }
    businessId =
        "SB-" + (remote["id"].is_string() ? remote["id"].get<std::string>() : remote["id"].dump());
    backfills.emplace_back(remote["id"], businessId);
  }
  base::Json copy = std::move(remote);
  copy.erase("job_id");
  copy.erase("job_Id");
  copy["synced"] = 1;

  if (copy.contains("client_id")) {
    auto clientNumber = usableId(copy["client_id"]);
    if (clientNumber && !copy["client_id"].is_null()) {
      std::string local = std::to_string(*clientNumber);
      try {
        auto rows = co_await db.rawQuery("SELECT client_id FROM local_clients WHERE id = ? LIMIT 1",
                                         {*clientNumber});
        if (!rows.empty() && !textOf(rows.front()["client_id"]).empty())
          local = textOf(rows.front()["client_id"]);
      } catch (...) {
      }
      copy["client_id"] = local;
    }
  }
  for (const char* c : {"created_at", "updated_at"}) {
    if (!copy.contains(c) || !copy[c].is_string()) continue;
    auto us = parseMicros(copy[c].get<std::string>());
    if (us)
      copy[c] = *us / 1000;
    else
      copy.erase(c);
  }
  const bool remoteHadDate = copy.contains("scheduled_date") && !copy["scheduled_date"].is_null();
  for (const char* c : {"scheduled_date", "scheduled_end_date"}) {
    if (!copy.contains(c) || !copy[c].is_string()) continue;
    auto us = parseMicros(copy[c].get<std::string>());
    if (us)
      copy[c] = *us;
    else
      copy.erase(c);
  }
  {
    auto date = copy.contains("scheduled_date") ? scheduledDateToMicros(copy["scheduled_date"])
                                                : std::nullopt;
    if (!date && copy.contains("created_at")) date = scheduledDateToMicros(copy["created_at"]);
    copy["scheduled_date"] = date ? *date : nowMicros();
  }
  if (copy.contains("id") && copy["id"].is_string()) {
    auto id = usableId(copy["id"]);
    if (id)
      copy["id"] = *id;
    else
      copy.erase("id");
  }
  if (copy.contains("id") && copy["id"].is_null()) copy.erase("id");
  if (copy.contains("special_tools") && !copy["special_tools"].is_null() &&
      !copy["special_tools"].is_string())
    copy["special_tools"] = copy["special_tools"].dump();
  // Flags the backend leaves unset are false here (the local columns refuse null).
  for (const char* c : {"homeowner_verification", "is_invoiced", "service_location_temporary"}) {
    if (!copy.contains(c)) continue;
    if (copy[c].is_boolean())
      copy[c] = copy[c].get<bool>() ? 1 : 0;
    else if (copy[c].is_null())
      copy[c] = 0;
  }
  copy[idColumn] = businessId;

  Snapshot local;
  for (auto& [k, v] : copy.items())
    if (columns.count(k)) local[k] = valueOf(v);

  std::exception_ptr failure;
  if (fresh) {
    // One statement either lands whole or not at all; a refusal takes the careful path below.
    try {
      co_await insertNew(db, local);
      co_return;
    } catch (...) {
    }
  }
  try {
    co_await db.execute("SAVEPOINT job_row");
    co_await writeJob(db, businessId, idColumn, local, remoteHadDate);
    co_await db.execute("RELEASE job_row");
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  co_await db.execute("ROLLBACK TO job_row");
  co_await db.execute("RELEASE job_row");
  base::debugConsole("_saveJobToLocal failed (" + base::describeError(failure) +
                     ") — retrying with safe subset");
  Snapshot safe;
  for (const char* c : kSafeColumns)
    if (local.count(c)) safe[c] = local.at(c);
  safe[idColumn] = businessId;
  if (!safe.count("scheduled_date") || safe["scheduled_date"].isNull())
    safe["scheduled_date"] = nowMicros();
  // Never a replacing insert: it would drop the edits of the row it replaced.
  auto existing = co_await localJob(db, "job_Id = ? OR job_id = ?", {businessId, businessId});
  if (existing) {
    co_await mergeInto(db, *existing, businessId, safe, remoteHadDate, "job_Id = ? OR job_id = ?",
                       {businessId, businessId});
  } else {
    safe.erase("id");
    co_await insertNew(db, safe);
  }
}

base::Future<void> runBackfills(const SyncContext& ctx, const Backfills& backfills) {
  for (const auto& [id, businessId] : backfills) {
    try {
      co_await ctx.client->from("jobs")
          .update({{"job_id", businessId}, {"updated_at", nowUtcIso()}})
          .eq("id", id)
          .execute();
    } catch (...) {
      base::debugConsole("_saveJobToLocal: could not backfill job_id: " +
                         base::describeError(std::current_exception()));
    }
  }
}

// Saves rows in one local transaction, one commit for a whole read. A row that cannot be saved
// is left out and reported: the caller then keeps its bookmark, so the row is read again.
base::Future<bool> saveRows(const SyncContext& ctx, base::Json rows, bool fresh = false) {
  Backfills backfills;
  bool all = true;
  co_await ctx.db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
    const std::set<std::string> columns = co_await LocalJobsColumns::get(t);
    for (auto& r : rows) {
      try {
        co_await saveRow(t, columns, std::move(r), backfills, fresh);
      } catch (...) {
        all = false;
        base::debugConsole("_saveJobToLocal: row skipped: " +
                           base::describeError(std::current_exception()));
      }
    }
  });
  co_await runBackfills(ctx, backfills);
  co_return all;
}

struct FullPull {
  std::size_t rows = 0;
  bool allSaved = true;
  std::optional<std::int64_t> newest;
};

base::Future<void> saveFullPullPage(SyncContext ctx, std::shared_ptr<FullPull> pull,
                                    base::Json page) {
  pull->rows += page.size();
  if (auto n = newestUpdate(page); n && (!pull->newest || *n > *pull->newest)) pull->newest = n;
  if (!co_await saveRows(ctx, std::move(page), true)) pull->allSaved = false;
}

}  // namespace

base::Future<void> saveJobToLocal(SyncContext ctx, base::Json remote) {
  co_await SyncShadow::ensureTable(*ctx.db);
  co_await saveRows(ctx, base::Json::array({std::move(remote)}));
}

base::Future<void> pullJobsFromSupabase(SyncContext ctx) {
  base::debugConsole("Deep Jobs Pull Started!");
  if (!ctx.organizationId || trimmed(*ctx.organizationId).empty()) {
    base::debugConsole("pullJobsFromSupabase: no organization, nothing pulled");
    co_return;
  }
  const std::string org = trimmed(*ctx.organizationId);
  co_await SyncShadow::ensureTable(*ctx.db);
  auto counted = co_await ctx.db->rawQuery("SELECT COUNT(*) AS c FROM local_jobs");
  const std::int64_t localCount = counted.front()["c"].asInteger();
  auto all = [&] { return ctx.client->from("jobs").select("*").eq("organization_id", org); };

  if (localCount == 0) {
    try {
      base::debugConsole("local_jobs is empty — pulling all jobs from Supabase");
      // Each page is saved while the server reads the next one.
      auto pull = std::make_shared<FullPull>();
      co_await all().forEachPageByKeys({"updated_at", "id"}, [ctx, pull](supabase::Rows page) {
        return saveFullPullPage(ctx, pull, page.toJson());
      });
      if (pull->allSaved) co_await storeBookmark(ctx, pull->newest);
      co_await repairNullJobScheduledDates(*ctx.db);
      base::debugConsole("Deep Jobs Sync Complete. Pulled " + std::to_string(pull->rows) +
                         " jobs.");
    } catch (...) {
      base::debugConsole("pullJobsFromSupabase full-pull error: " +
                         base::describeError(std::current_exception()));
    }
    co_return;
  }

  try {
    base::Json ids = co_await ctx.client->from("jobs")
                         .select("id, job_id")
                         .eq("organization_id", org)
                         .listByKeys({"id"});
    std::set<std::string> localKeys;
    for (const auto& r : co_await ctx.db->rawQuery("SELECT * FROM local_jobs")) {
      std::string b = localJobBusinessId(r);
      if (!b.empty()) localKeys.insert(b);
      std::string id = textOf(r["id"]);
      if (!id.empty()) localKeys.insert(id);
    }
    std::vector<base::Json> missingBusiness, missingIds;
    for (const auto& r : ids) {
      const std::string key = rowKeyOf(r);
      const bool hasId = r.contains("id") && !r["id"].is_null();
      if (localKeys.count(key)) continue;
      if (hasId && localKeys.count("SB-" + r["id"].dump())) continue;
      const std::string jobId = r.contains("job_id") && r["job_id"].is_string()
                                    ? trimmed(r["job_id"].get<std::string>())
                                    : "";
      if (!jobId.empty()) {
        missingBusiness.push_back(jobId);
      } else if (hasId) {
        if (auto n = usableId(r["id"])) missingIds.push_back(*n);
      }
    }
    if (!missingBusiness.empty() || !missingIds.empty()) {
      base::debugConsole("Found " + std::to_string(missingBusiness.size() + missingIds.size()) +
                         " missing jobs — pulling...");
      for (auto [column, list] : {std::pair{"job_id", &missingBusiness}, {"id", &missingIds}}) {
        for (std::size_t i = 0; i < list->size(); i += 100) {
          std::vector<base::Json> chunk(list->begin() + i,
                                        list->begin() + std::min(list->size(), i + 100));
          base::Json rows = co_await all().in(column, chunk).listByKeys({"id"});
          co_await saveRows(ctx, std::move(rows));
        }
      }
    }
    const std::string bookmark = ctx.prefs->getString(kJobsPullBookmarkKey)
                                     .value_or(base::DateTime::now()
                                                   .toUtc()
                                                   .subtract(std::chrono::hours(24 * 365))
                                                   .toIso8601String());
    const std::int64_t since =
        parseMicros(bookmark).value_or(nowMicros()) -
        std::chrono::duration_cast<std::chrono::microseconds>(kBookmarkOverlap).count();
    base::Json changed =
        co_await all().gte("updated_at", utcIsoOfMicros(since)).listByKeys({"updated_at", "id"});
    base::debugConsole("Found " + std::to_string(changed.size()) + " updated jobs since " +
                       bookmark);
    const auto newest = newestUpdate(changed);
    if (co_await saveRows(ctx, std::move(changed))) co_await storeBookmark(ctx, newest);
  } catch (...) {
    base::debugConsole("pullJobsFromSupabase incremental error: " +
                       base::describeError(std::current_exception()));
  }
  co_await repairNullJobScheduledDates(*ctx.db);
  base::debugConsole("Deep Jobs Sync Complete.");
}

base::Future<void> syncLocalJobsToSupabase(SyncContext ctx) {
  base::debugConsole("Sync Local Jobs To Supabase Started!");
  AppLogger::info(kSyncTag, "Pushing unsynced local jobs…");
  try {
    auto rows = co_await ctx.db->rawQuery("SELECT * FROM local_jobs WHERE synced = 0");
    AppLogger::info(kSyncTag, "Found " + std::to_string(rows.size()) + " unsynced jobs");
    for (const auto& row : rows) {
      const std::string businessId = localJobBusinessId(row);
      const std::string rowOrg = trimmed(textOf(row["organization_id"]));
      if (ctx.organizationId && !rowOrg.empty() && rowOrg != *ctx.organizationId) {
        AppLogger::warn(kSyncTag, "Skipping job " + businessId + " — belongs to another org");
        continue;
      }
      try {
        co_await JobCloudSync::pushLocalJobRow(ctx, row);
        try {
          base::Json job =
              co_await ctx.client->from("jobs")
                  .select("*")
                  .eq("organization_id", trimmed(textOf(row["organization_id"])).empty()
                                             ? ctx.organizationId.value_or("")
                                             : trimmed(textOf(row["organization_id"])))
                  .eq("job_id", businessId)
                  .limit(1)
                  .list();
          if (!job.empty() && !job[0]["scheduled_date"].is_null())
            co_await JobReminderService::autoScheduleForJob(ctx, job[0]);
        } catch (...) {
          base::debugConsole("Job reminder schedule skipped: " +
                             base::describeError(std::current_exception()));
        }
      } catch (...) {
        auto e = std::current_exception();
        AppLogger::error(kSyncTag, "Failed job row " + textOf(row["id"]) + " (" + businessId + ")",
                         e);
      }
    }
  } catch (...) {
    AppLogger::error(kSyncTag, "Fatal jobs sync error", std::current_exception());
  }
}

}  // namespace app
