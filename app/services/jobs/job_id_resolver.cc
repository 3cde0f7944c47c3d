/*
 * Translates job and client ids between their business form and the backend's numbers, and gathers
 * the names and date of a job's photo folder. Each member lookup first obtains a context through
 * reachable, then hands it to the static overload of the same name, which does the work on the
 * context it is given. The lookups combine backend queries with the local mirror, and a local
 * row's id counts only after confirmedByBackend accepts it. Errors are caught inside each step, so
 * a failed query leads to the next source, to none or to a fallback value.
 */
#include "app/services/jobs/job_id_resolver.h"

#include <cctype>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_state.h"
#include "app/utils/local_datetime.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"

namespace app {

namespace {

// Folder name when the job has no client, the client is missing or has no usable name, or the
// lookup fails.
const char* const kUnknownClient = "Unknown Client";

// A positive decimal number of at most `maxDigits` digits, as a backend id may be written.
std::optional<std::int64_t> positiveNumber(const std::string& id, std::size_t maxDigits) {
  // The callers' limits of 9 and 18 digits keep stoll from throwing: the largest 64-bit value has
  // 19 digits. "007" gives 7, while "JOB007", "-7" and "000" give none.
  if (id.empty() || id.size() > maxDigits) return std::nullopt;
  for (char c : id)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const std::int64_t n = std::stoll(id);
  return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

// A select of `table` confined to the context's organization.
supabase::PostgrestQuery inOrganization(const SyncContext& ctx, const std::string& table,
                                        const std::string& columns) {
  auto q = ctx.client->from(table).select(columns);
  // The filter is added only when the context carries an organization, which is why appContext
  // falls back to the app state for one.
  if (ctx.organizationId) q.eq("organization_id", *ctx.organizationId);
  return q;
}

// A local row's `id` is a backend id once a push or a pull has confirmed the row: it is synced,
// or it was and has a shadow of what the backend holds.
base::Future<bool> confirmedByBackend(sqlite::Executor& db, const MirroredTable& mirror,
                                      const sqlite::Row& row, std::string key) {
  // A synced row is settled without touching the shadow table. For an unsynced one the table is
  // ensured first, so that the query after it has something to read.
  if (!isUnsyncedRow(row)) co_return true;
  co_await SyncShadow::ensureTable(db);
  co_return (co_await SyncShadow::confirmed(db, mirror, key)).has_value();
}

// The context, or none when the database cannot be opened: the lookups then find nothing.
base::Future<std::optional<SyncContext>> reachable(const JobIdResolver::ContextSource& source) {
  // The await stays inside the try, so a source that throws at once and a future that fails later
  // both end as none.
  try {
    co_return co_await source();
  } catch (...) {
    base::debugConsole("JobIdResolver: no local database: " +
                       base::describeError(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace

JobIdResolver& JobIdResolver::instance() {
  // Built on the first call and shared from then on; the language makes this initialization happen
  // once even with several threads.
  static JobIdResolver resolver(&JobIdResolver::appContext);
  return resolver;
}

JobIdResolver::JobIdResolver(ContextSource context) : context_(std::move(context)) {}

base::Future<SyncContext> JobIdResolver::appContext() {
  SyncContext ctx = co_await SyncContext::current();
  // The organization that came with the context wins. The app state's is used only when there is
  // none, and only when it is not blank.
  if (!ctx.organizationId) {
    const auto& org = WxAppState::instance().organizationId;
    if (org && !trimmed(*org).empty()) ctx.organizationId = trimmed(*org);
  }
  co_return ctx;
}

base::Future<std::optional<std::int64_t>> JobIdResolver::supabaseJobIdFromLocalJobId(
    std::string localJobId) {
  auto ctx = co_await reachable(context_);
  if (!ctx) co_return std::nullopt;
  // The overload takes the context and the id by value because a coroutine keeps its parameters in
  // its own frame; references to this caller's locals would tie it to their lifetime.
  co_return co_await supabaseJobIdFromLocalJobId(*ctx, std::move(localJobId));
}

base::Future<std::optional<std::int64_t>> JobIdResolver::supabaseClientIdFromLocalClientId(
    std::string localClientId) {
  auto ctx = co_await reachable(context_);
  if (!ctx) co_return std::nullopt;
  co_return co_await supabaseClientIdFromLocalClientId(*ctx, std::move(localClientId));
}

base::Future<std::optional<std::string>> JobIdResolver::localJobIdFromSupabaseId(
    std::int64_t supabaseJobId) {
  auto ctx = co_await reachable(context_);
  if (!ctx) co_return std::nullopt;
  co_return co_await localJobIdFromSupabaseId(*ctx, supabaseJobId);
}

std::optional<std::string> JobIdResolver::currentUserId() const {
  // Only the client matters for the user's id, so the context is left without a database or an
  // organization and nothing has to be awaited.
  SyncContext ctx;
  ctx.client = SupaLoom::client();
  return currentUserId(ctx);
}

base::Future<JobPhotoFolderInfo> JobIdResolver::photoFolderInfo(std::optional<std::string> jobTitle,
                                                                std::string jobId) {
  auto ctx = co_await reachable(context_);
  // Without a database the title is the given one or else the job id, and the date is the present.
  if (!ctx) {
    const std::string title = trimmed(jobTitle.value_or(""));
    co_return JobPhotoFolderInfo{kUnknownClient, jobId, title.empty() ? jobId : title,
                                 base::DateTime::now()};
  }
  co_return co_await photoFolderInfo(*ctx, std::move(jobTitle), std::move(jobId));
}

base::Future<std::optional<std::int64_t>> JobIdResolver::supabaseJobIdFromLocalJobId(
    SyncContext ctx, std::string localJobId) {
  const std::string& id = localJobId;
  if (id.empty()) co_return std::nullopt;
  // The business id first: an imported job may be numbered like a backend id.
  std::optional<std::int64_t> backendId;
  try {
    auto found = co_await inOrganization(ctx, "jobs", "id").eq("job_id", id).maybeSingle();
    // A matching row whose id is not usable leaves backendId empty and goes on to the numeric
    // reading below, like no match.
    if (found) backendId = usableId((*found)["id"]);
  } catch (...) {
    base::debugConsole("JobIdResolver remote lookup error: " +
                       base::describeError(std::current_exception()));
    // With the business lookup unanswered, "42" could still be some job's business id, so it is
    // not tried as a number.
    co_return std::nullopt;
  }
  if (!backendId) {
    // Only now may the text be a backend id already. "JOB007" stops here with none; " 42 " is
    // looked up as 42.
    auto n = positiveNumber(trimmed(id), 9);
    if (!n) co_return std::nullopt;
    try {
      auto found = co_await inOrganization(ctx, "jobs", "id").eq("id", *n).maybeSingle();
      co_return found ? usableId((*found)["id"]) : std::nullopt;
    } catch (...) {
      // The query above found no business id of this text, so when the check cannot be made the
      // number itself is the answer.
      co_return n;
    }
  }
  try {
    // Stores the number on the local row, where localJobIdFromSupabaseId looks first. Rows of
    // another organization keep their id even if they use the same business id; rows without an
    // organization are included.
    co_await ctx.db->rawUpdate(
        "UPDATE local_jobs SET id = ? WHERE (job_id = ? OR job_Id = ?) AND "
        "(organization_id IS NULL OR organization_id = '' OR organization_id = ?)",
        {*backendId, id, id, ctx.organizationId.value_or("")});
  } catch (...) {
    // Another local row holds that id until its own push moves it; the answer stands.
  }
  co_return backendId;
}

base::Future<std::optional<std::int64_t>> JobIdResolver::supabaseClientIdFromLocalClientId(
    SyncContext ctx, std::string localClientId) {
  const std::string& id = localClientId;
  if (id.empty()) co_return std::nullopt;
  try {
    auto found = co_await inOrganization(ctx, "clients", "id").eq("client_id", id).maybeSingle();
    // Unlike the job lookup, an unusable id or a failed query here goes on to the local mirror.
    if (found)
      if (auto backendId = usableId((*found)["id"])) co_return backendId;
  } catch (...) {
    // The local client may still know it.
  }
  try {
    auto rows =
        co_await ctx.db->rawQuery("SELECT * FROM local_clients WHERE client_id = ? LIMIT 1", {id});
    // The id of an unpushed client is only a local row number, so an unconfirmed row must not
    // answer. The whole row is selected because the confirmation inspects it.
    if (!rows.empty() &&
        (co_await confirmedByBackend(*ctx.db, localClientsMirror(), rows.front(), id))) {
      const sqlite::Value& v = rows.front()["id"];
      // An integer is taken as it stands; an id stored as another kind is read as text and must
      // pass usableId.
      if (v.isInteger()) co_return v.asInteger();
      if (auto n = usableId(base::Json(textOf(v)))) co_return n;
    }
  } catch (...) {
    base::debugConsole("JobIdResolver.supabaseClientIdFromLocalClientId error: " +
                       base::describeError(std::current_exception()));
    co_return std::nullopt;
  }
  // Reached when neither the backend nor a confirmed local row gave an id. A local read error has
  // already ended the lookup with none.
  auto n = positiveNumber(trimmed(id), 18);
  if (!n) co_return std::nullopt;
  try {
    auto found = co_await inOrganization(ctx, "clients", "id").eq("id", *n).maybeSingle();
    co_return found ? usableId((*found)["id"]) : std::nullopt;
  } catch (...) {
    // Offline and without a confirmed local row, "42" therefore gives 42, unverified.
    co_return n;
  }
}

base::Future<std::optional<std::string>> JobIdResolver::localJobIdFromSupabaseId(
    SyncContext ctx, std::int64_t supabaseJobId) {
  try {
    // The mirror is asked first, which spares a backend query for a job this device already knows.
    auto rows =
        co_await ctx.db->rawQuery("SELECT * FROM local_jobs WHERE id = ? LIMIT 1", {supabaseJobId});
    if (!rows.empty()) {
      const sqlite::Row& row = rows.front();
      std::string business = trimmed(textOf(row["job_Id"]));
      if (business.empty()) business = trimmed(textOf(row["job_id"]));
      // An unpushed job in local row 7 must not answer for backend job 7. If it is not confirmed,
      // the backend query below decides.
      if (!business.empty() &&
          (co_await confirmedByBackend(*ctx.db, localJobsMirror(), row, business)))
        co_return business;
    }
  } catch (...) {
    base::debugConsole("JobIdResolver.localJobIdFromSupabaseId local error: " +
                       base::describeError(std::current_exception()));
  }
  try {
    auto found =
        co_await inOrganization(ctx, "jobs", "job_id").eq("id", supabaseJobId).maybeSingle();
    if (found && (*found)["job_id"].is_string()) {
      std::string business = trimmed((*found)["job_id"].get<std::string>());
      if (!business.empty()) co_return business;
    }
  } catch (...) {
    base::debugConsole("JobIdResolver.localJobIdFromSupabaseId remote error: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

std::optional<std::string> JobIdResolver::currentUserId(const SyncContext& ctx) {
  if (!ctx.client) return std::nullopt;
  auto user = ctx.client->auth().currentUser();
  if (!user) return std::nullopt;
  return user->id;
}

base::Future<JobPhotoFolderInfo> JobIdResolver::photoFolderInfo(SyncContext ctx,
                                                                std::optional<std::string> jobTitle,
                                                                std::string jobId) {
  // The title is the first that is not blank of the given one, the row's title, its description
  // and finally the job id.
  std::string title = trimmed(jobTitle.value_or(""));
  std::optional<base::DateTime> date;
  std::string clientFolder = kUnknownClient;
  try {
    auto rows = co_await ctx.db->rawQuery(
        "SELECT title, description, client_id, scheduled_date, created_at FROM local_jobs "
        "WHERE job_id = ? OR job_Id = ? LIMIT 1",
        {jobId, jobId});
    if (!rows.empty()) {
      sqlite::Row& row = rows.front();
      if (title.empty()) title = trimmed(textOf(row["title"]));
      if (title.empty()) title = trimmed(textOf(row["description"]));
      // The scheduled day is preferred to the day of creation. If neither holds an integer, date
      // stays empty and the present is used at the end.
      if (row["scheduled_date"].isInteger())
        date = dateTimeFromSqliteEpoch(row["scheduled_date"].asInteger());
      else if (row["created_at"].isInteger())
        date = dateTimeFromSqliteEpoch(row["created_at"].asInteger());
      const std::string clientId = trimmed(textOf(row["client_id"]));
      if (!clientId.empty()) {
        auto clients = co_await performGetClient(*ctx.db, clientId);
        if (!clients.empty()) {
          const auto& c = clients.front();
          // A company name outranks the person's name; a blank display value, which includes the
          // text "null", does not count as one.
          if (!isBlankDisplayValue(c.companyName())) {
            clientFolder = trimmed(*c.companyName());
          } else {
            const std::string person = clientPersonName(c.firstName(), c.lastName());
            if (!person.empty()) clientFolder = person;
          }
        }
      }
    }
  } catch (...) {
    // Only the client's name is reset. A title or date read before the failure is still used.
    clientFolder = kUnknownClient;
  }
  co_return JobPhotoFolderInfo{clientFolder, jobId, title.empty() ? jobId : title,
                               date.value_or(base::DateTime::now())};
}

}  // namespace app
