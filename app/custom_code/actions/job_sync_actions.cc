#include "app/custom_code/actions/job_sync_actions.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "app/backend/sqlite/local_jobs_upkeep.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/custom_code/actions/job_pull_rows.h"
#include "app/custom_code/actions/pull_pages.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/sync/job_reminder_service.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

const char* const kSyncTag = "JobSync";

std::int64_t nowMicros() {
  return base::DateTime::now().microsecondsSinceEpoch();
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

base::Future<void> storeBookmark(const SyncContext& ctx, std::optional<std::int64_t> newest) {
  if (!newest) co_return;
  if (auto old = ctx.prefs->getString(kJobsPullBookmarkKey))
    if (auto oldUs = parseMicros(*old); oldUs && *oldUs >= *newest) co_return;
  co_await ctx.prefs->setString(kJobsPullBookmarkKey, utcIsoOfMicros(*newest));
}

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

base::Future<void> runBackfills(SyncContext ctx, std::vector<JobBackfill> backfills) {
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

// Saves one page in one local transaction on the database thread, its rows bound where they lie
// in the page. A row that cannot be saved is left out and reported (allSaved): the caller then
// keeps its bookmark, so the row is read again.
base::Future<JobPageOutcome> savePage(SyncContext ctx, supabase::Rows rows, bool fresh) {
  JobPageSetting setting;
  setting.columns =
      std::make_shared<const std::set<std::string>>(co_await LocalJobsColumns::get(*ctx.db));
  setting.fresh = fresh;
  setting.nowUs = nowMicros();
  JobPageOutcome page =
      co_await writePage(*ctx.db, [rows = std::move(rows), setting](sqlite::Connection& c) {
        return writeJobPage(c, rows, setting);
      });
  co_await runBackfills(ctx, std::move(page.backfills));
  co_return page;
}

// What a pull read in pages has saved so far.
struct PagedPull {
  std::size_t rows = 0;
  bool allSaved = true;
  bool changed = false;
  std::optional<std::int64_t> newest;
};

base::Future<void> savePulledPage(SyncContext ctx, std::shared_ptr<PagedPull> pull,
                                  supabase::Rows rows, bool fresh) {
  const JobPageOutcome page = co_await savePage(std::move(ctx), std::move(rows), fresh);
  pull->rows += page.rows;
  keepLatest(pull->newest, page.newest);
  if (!page.allSaved) pull->allSaved = false;
  if (page.changed) pull->changed = true;
}

// Reads the query's rows in keyset pages, each saved while the server reads the next one; what
// was saved is in pull also when a later page fails.
base::Future<void> pullPagesInto(SyncContext ctx, supabase::PostgrestQuery query, bool fresh,
                                 std::shared_ptr<PagedPull> pull) {
  co_await query.forEachPageByKeys({"updated_at", "id"}, [ctx, pull, fresh](supabase::Rows page) {
    return savePulledPage(ctx, pull, std::move(page), fresh);
  });
}

}  // namespace

base::Future<void> saveJobToLocal(SyncContext ctx, base::Json remote) {
  co_await SyncShadow::ensureTable(*ctx.db);
  const JobPageOutcome page =
      co_await savePage(ctx, supabase::Rows({supabase::Row::fromJson(remote)}), false);
  if (page.changed) TableChanges::raise("jobs");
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
    auto pull = std::make_shared<PagedPull>();
    try {
      base::debugConsole("local_jobs is empty — pulling all jobs from Supabase");
      co_await pullPagesInto(ctx, all(), true, pull);
      if (pull->allSaved) co_await storeBookmark(ctx, pull->newest);
      co_await repairNullJobScheduledDates(*ctx.db);
      base::debugConsole("Deep Jobs Sync Complete. Pulled " + std::to_string(pull->rows) +
                         " jobs.");
    } catch (...) {
      base::debugConsole("pullJobsFromSupabase full-pull error: " +
                         base::describeError(std::current_exception()));
    }
    // Back on the main loop, once for the whole pull: the open screens read the rows again.
    if (pull->changed) TableChanges::raise("jobs");
    co_return;
  }

  // Pages saved before a later one failed have landed too.
  bool changedRows = false;
  auto changed = std::make_shared<PagedPull>();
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
          const JobPageOutcome page =
              co_await savePage(ctx, co_await all().in(column, chunk).listByKeys({"id"}), false);
          if (page.changed) changedRows = true;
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
    co_await pullPagesInto(ctx, all().gte("updated_at", utcIsoOfMicros(since)), false, changed);
    base::debugConsole("Found " + std::to_string(changed->rows) + " updated jobs since " +
                       bookmark);
    if (changed->allSaved) co_await storeBookmark(ctx, changed->newest);
  } catch (...) {
    base::debugConsole("pullJobsFromSupabase incremental error: " +
                       base::describeError(std::current_exception()));
  }
  // The pages that landed are announced also when the repair after them fails.
  try {
    co_await repairNullJobScheduledDates(*ctx.db);
  } catch (...) {
    if (changedRows || changed->changed) TableChanges::raise("jobs");
    throw;
  }
  if (changedRows || changed->changed) TableChanges::raise("jobs");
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
