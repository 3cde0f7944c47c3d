/*
 * Pushes local jobs to Supabase and brings job notes back. The push entry points meet in pushRow,
 * which takes its turn per job, rereads the row and finds the columns edited since the backend
 * last confirmed it. It tries one combined backend call first, and otherwise resolves the client
 * and writes the job step by step, retrying with fewer columns. What landed is then settled in
 * SyncShadow, so the rest stays pending. hydrateJobNotesFromCloud goes the other way and stores
 * the backend's notes as confirmed values.
 */
#include "app/services/sync/job_cloud_sync.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/models/service_place.h"
#include "app/services/clients/client_service.h"
#include "app/services/foundation/app_logger.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/postgrest.h"

namespace app {

namespace {

const char* const kTag = "JobCloudSync";
const char* const kRepairHint = "033_repair_job_cloud_sync.sql";

bool isServiceColumn(const std::string& c) {
  for (const char* s : kJobServicePlaceColumns)
    if (c == s) return true;
  return false;
}

// Columns every write carries: the row's identity and the time of the push.
bool isAlwaysSent(const std::string& c) {
  return c == "job_id" || c == "organization_id" || c == "updated_at";
}

std::string describe(const std::exception_ptr& e) {
  return base::describeError(e);
}

// A local epoch (milliseconds, or microseconds when its magnitude says so) or date text, as UTC
// ISO-8601 text; null when it does not convert.
base::Json scheduledIso(const sqlite::Value& v, bool requireNonEmptyText) {
  if (v.isInteger()) {
    std::int64_t n = v.asInteger();
    // The limit is 100,000,000,000,000. A value of 1,700,000,000,000 is below it, so it is taken
    // as milliseconds and multiplied by 1000; 1,700,000,000,000,000 is above it and is used as
    // microseconds unchanged.
    std::int64_t us = std::llabs(n) < 100'000'000'000'000LL ? n * 1000 : n;
    return utcIsoOfMicros(us);
  }
  if (v.isText()) {
    const std::string t = trimmed(v.asText());
    if (t.empty() && requireNonEmptyText) return nullptr;
    if (auto d = base::DateTime::tryParse(t)) return d->toUtc().toIso8601String();
  }
  return nullptr;
}

bool isNumber(const sqlite::Value& v) {
  return v.isInteger() || v.isReal();
}

// A real loses its fraction toward zero, so 1.0 and 1.9 both give 1. Callers check isNumber first,
// because other kinds of value would be read as a real.
std::int64_t truncated(const sqlite::Value& v) {
  return v.isInteger() ? v.asInteger() : static_cast<std::int64_t>(v.asReal());
}

// Besides the id, the result keeps what was sent, because pushRow settles columns by looking them
// up in it.
struct WriteResult {
  std::int64_t id = 0;
  base::Json sent;  // the payload that landed
};

// What an update of an existing job carries: the columns edited here (`edited`), the row's
// identity, and the whole service place when any of it was edited; a column edited to nothing is
// sent as null.
base::Json updatePayload(const base::Json& payload, const std::set<std::string>& edited) {
  // Example: title and job_type were edited and job_type is now null. The payload has no job_type,
  // so the first loop takes title and the identity columns, and the second adds job_type as null.
  // Without the second loop the backend would keep the old value.
  base::Json out = base::Json::object();
  const bool placeEdited = std::any_of(edited.begin(), edited.end(), isServiceColumn);
  for (auto& [k, v] : payload.items())
    if (isAlwaysSent(k) || edited.count(k) || (placeEdited && isServiceColumn(k))) out[k] = v;
  // An edit that emptied a column: the payload leaves nulls out, the update must not.
  for (const auto& c : edited)
    if (!out.contains(c)) out[c] = nullptr;
  return out;
}

// A write keyed on the organization and business id, the backend's unique key: a new job is
// inserted whole; an existing one gets only the columns edited here.
base::Future<WriteResult> writeJob(SyncContext ctx, base::Json payload,
                                   std::set<std::string> edited) {
  const std::string jobId = payload["job_id"].get<std::string>();
  const std::string org = payload["organization_id"].get<std::string>();
  auto lookup = [&]() {
    return ctx.client->from("jobs")
        .select("id")
        .eq("organization_id", org)
        .eq("job_id", jobId)
        .maybeSingle();
  };
  auto reduced = [&]() { return updatePayload(payload, edited); };
  std::optional<base::Json> found = co_await lookup();
  WriteResult r;
  if (!found) {
    // The failure is stored and judged after the handler because co_await is not allowed inside a
    // catch block, and the next step is another lookup.
    std::exception_ptr insertFailure;
    try {
      base::Json row = co_await ctx.client->from("jobs").insert(payload).select("id").single();
      r.sent = payload;
      auto id = usableId(row["id"]);
      if (!id) throw std::runtime_error("Supabase returned no usable id for job " + jobId);
      r.id = *id;
      co_return r;
    } catch (...) {
      insertFailure = std::current_exception();
    }
    // Another device (or window) inserted it first: the key refused the second row.
    if (!supabase::isUniqueViolation(insertFailure)) std::rethrow_exception(insertFailure);
    // The row that won the race is now treated like one found at the start: it gets the edited
    // columns and keeps its other values. If it is still not visible, the insert's own failure is
    // reported.
    found = co_await lookup();
    if (!found) std::rethrow_exception(insertFailure);
  }
  auto id = usableId((*found)["id"]);
  if (!id) throw std::runtime_error("Supabase returned no usable id for job " + jobId);
  // For an update, sent holds the reduced set and not the whole payload, so columns that stayed at
  // home are not taken for sent.
  r.sent = reduced();
  co_await ctx.client->from("jobs").update(r.sent).eq("id", *id).execute();
  r.id = *id;
  co_return r;
}

base::Json without(base::Json payload, const std::set<std::string>& group) {
  for (const auto& c : group) payload.erase(c);
  return payload;
}

struct UpsertResult {
  WriteResult write;
  bool minimal = false;  // the columns of the minimal group were left out
};

// Writes the job, and once more without the minimal group when the backend lacks a column; other
// failures are logged and passed on. businessId is held by reference across the awaits, so the
// caller's string must live until the future is done.
base::Future<UpsertResult> upsertJobPayload(SyncContext ctx, base::Json payload,
                                            std::set<std::string> edited,
                                            const std::string& businessId) {
  UpsertResult out;
  std::exception_ptr failure;
  try {
    out.write = co_await writeJob(ctx, payload, edited);
    co_return out;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!JobCloudSync::_isMissingColumnError(describe(failure))) {
    AppLogger::error(kTag, "Job upsert failed for " + businessId, failure);
    std::rethrow_exception(failure);
  }
  AppLogger::warn(kTag, "Retrying job " + businessId + " with minimal columns", describe(failure));
  // The edited set has to shrink together with the payload. updatePayload sends an edited column
  // that the payload lacks as null, so the retry would otherwise name the very columns it means to
  // leave out.
  for (const auto& c : JobCloudSync::minimalColumnGroup()) edited.erase(c);
  out.write = co_await writeJob(ctx, without(payload, JobCloudSync::minimalColumnGroup()), edited);
  out.minimal = true;
  co_return out;
}

// The local client takes its backend number; the jobs, contacts and invoices that name it by the
// old number follow, or they would lose their client.
base::Future<void> alignLocalClientId(SyncContext ctx, std::string clientId, std::int64_t id) {
  try {
    auto rows = co_await ctx.db->rawQuery(
        "SELECT id FROM local_clients WHERE client_id = ? LIMIT 1", {clientId});
    // No local client of that business id, or one without an integer id, leaves nothing to
    // renumber.
    if (rows.empty() || !rows.front()["id"].isInteger()) co_return;
    co_await renumberLocalClient(*ctx.db, rows.front()["id"].asInteger(), id);
  } catch (...) {
    // Another local client holds the id; the business id still resolves next time.
  }
}

// Gives the local row its backend id and organization, and falls back to the organization alone
// when the renumbering fails. Neither failure reaches the caller, since the job is already on the
// backend. The COALESCE matters for a row without a business id: comparing NULL with <> is not
// true in SQL, so that row would stay put and block the number.
base::Future<void> markLocalJob(SyncContext ctx, std::int64_t backendId, std::string businessId,
                                std::string org) {
  try {
    // Local and backend ids both count from 1, so another local row (a job made offline, a
    // sample job) may hold the number the backend gave this one: that row moves to a free number.
    co_await ctx.db->rawUpdate(
        "UPDATE local_jobs SET id = (SELECT MAX(id) + 1 FROM local_jobs) "
        "WHERE id = ? AND COALESCE(job_Id, '') <> ?",
        {backendId, businessId});
    // Runs after the number has been freed. Say job A is local row 7, job B is local row 9, the
    // highest, and the backend gave A the id 9: B moves to 10 first, then A becomes 9.
    co_await ctx.db->rawUpdate(
        "UPDATE local_jobs SET id = ?, organization_id = ? WHERE job_Id = ? OR job_id = ?",
        {backendId, org, businessId, businessId});
    co_return;
  } catch (...) {
    AppLogger::warn(kTag,
                    "Could not realign local id=" + std::to_string(backendId) + " for " +
                        businessId + " — marking synced only",
                    describe(std::current_exception()));
  }
  try {
    co_await ctx.db->rawUpdate(
        "UPDATE local_jobs SET organization_id = ? WHERE job_Id = ? OR job_id = ?",
        {org, businessId, businessId});
  } catch (...) {
    AppLogger::error(kTag, "Failed to mark local job " + businessId + " synced",
                     std::current_exception());
  }
}

struct OneCall {
  WriteResult write;
  base::Json notes;  // the notes the backend holds after the write; null: no row to read them from
  CarriedResources carried;
};

// This text also contains one of the phrases _isMissingColumnError looks for. A backend without
// the plain push call therefore makes pushInOneCall answer none, and pushRow goes on step by step.
bool isMissingFunction(const std::exception_ptr& e) {
  return describe(e).find("Could not find the function") != std::string::npos;
}

// The client's lookups, the keyed write and the read of the notes, in one call the backend makes
// as this user. None when the backend has no such call or wrote nothing: a client it found by
// neither lookup (made on the way step by step), or a column it lacks (the retries step down).
base::Future<std::optional<OneCall>> pushInOneCall(SyncContext ctx, base::Json payload,
                                                   std::set<std::string> edited,
                                                   std::string clientId, std::string org,
                                                   std::string businessId,
                                                   std::optional<JobPushResources> resources) {
  // The names of the columns an update would carry travel beside the whole payload. The same
  // reduction is applied again below to record what was sent, so both must come from the same
  // payload and edited set.
  base::Json updateKeys = base::Json::array();
  const base::Json update = updatePayload(payload, edited);
  for (auto& [k, v] : update.items()) updateKeys.push_back(k);
  const auto number = usableId(base::Json(clientId));
  // A client id may serve as a backend number only if it has at most nine characters and no
  // leading zero: "1042" qualifies, "0042" and a ten-digit id do not. resolveClientPrimaryKey
  // applies the same test, and the two must stay in step or the two routes could pick different
  // clients.
  const bool byNumber = number && clientId.size() <= 9 && clientId[0] != '0';
  base::Json params = {{"p_organization_id", org},
                       {"p_client_id", clientId},
                       {"p_client_number", byNumber ? base::Json(*number) : base::Json()},
                       {"p_payload", payload},
                       {"p_update_keys", std::move(updateKeys)}};
  base::Json answer;
  std::exception_ptr failure;
  if (resources) {
    // Works on a copy, because params is still needed unchanged if the plain call has to follow.
    base::Json carrying = params;
    carrying["p_resource_ids"] = resources->bookable;
    carrying["p_truck_ids"] = resources->trucks;
    try {
      answer = co_await ctx.client->rpc("push_job_edit_with_resources", std::move(carrying));
    } catch (...) {
      failure = std::current_exception();
    }
    // A backend that takes no resources along: the push alone, and they go their own way.
    if (failure && isMissingFunction(failure)) {
      // Clearing both sends control into the plain call below. The carried result then keeps its
      // default state, since no answer about resources was given.
      failure = nullptr;
      resources.reset();
    }
  }
  if (!resources) {
    try {
      answer = co_await ctx.client->rpc("push_job_edit", std::move(params));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // None leads pushRow to the step-by-step path, where the retries with fewer columns are.
    if (JobCloudSync::_isMissingColumnError(describe(failure))) co_return std::nullopt;
    try {
      // Thrown again only to sort it by type: a refusal by the backend is logged as an error,
      // anything else is not. In both cases the original failure goes on to the caller.
      std::rethrow_exception(failure);
    } catch (const supabase::PostgrestException&) {
      // The backend refused the write (a lookup is never refused).
      AppLogger::error(kTag, "Job upsert failed for " + businessId, failure);
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  if (!answer.is_object() || !answer.value("written", false)) co_return std::nullopt;
  const auto client = usableId(answer.value("client_id", base::Json()));
  if (!client) co_return std::nullopt;
  if (answer.value("client_by_business_id", false))
    co_await alignLocalClientId(ctx, clientId, *client);
  // pushRow built this payload with client id 0, so the real number goes in before the payload is
  // recorded as sent.
  payload["client_id"] = *client;
  OneCall out;
  auto id = usableId(answer.value("id", base::Json()));
  if (!id) throw std::runtime_error("Supabase returned no usable id for job " + businessId);
  out.write.id = *id;
  // An insert carried the whole payload, an update just the reduced set; pushRow settles columns
  // by this difference.
  out.write.sent =
      answer.value("inserted", false) ? std::move(payload) : updatePayload(payload, edited);
  out.notes = answer.value("notes", base::Json());
  if (resources) {
    // Refused resources do not fail the push. The job itself has landed, so the refusal and its
    // reason are handed back in carried for the caller to act on.
    const bool written = answer.value("resources_written", false);
    out.carried.state =
        written ? CarriedResources::State::kWritten : CarriedResources::State::kRefused;
    if (!written) {
      const base::Json why = answer.value("resources_error", base::Json());
      out.carried.failure = why.is_string() ? why.get<std::string>() : why.dump();
    }
  }
  co_return out;
}

std::optional<std::string> noteText(const base::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return std::nullopt;
  return v.dump();
}

}  // namespace

// The row is searched under both spellings of the key, the second only if the first is empty. An
// empty result means the job has no business id, which pushRow rejects.
std::string localJobBusinessId(const sqlite::Row& row) {
  std::string id = textOf(row["job_Id"]);
  if (id.empty()) id = textOf(row["job_id"]);
  return id;
}

// Left out on the first retry. If that retry lands, pushRow counts these columns as settled, so
// adding one here also means it is no longer offered to a backend that lacks it until it is edited
// again.
const std::set<std::string>& JobCloudSync::minimalColumnGroup() {
  static const std::set<std::string> group = [] {
    std::set<std::string> g = {"access_notes", "dispatcher_notes", "homeowner_verification",
                               "notes",        "job_type",         "description",
                               "special_tools"};
    for (const char* c : kJobServicePlaceColumns) g.insert(c);
    return g;
  }();
  return group;
}

// Left out on the wider retry, after which these columns stay pending. It overlaps the minimal
// group without containing it: job_type and description are missing here, so they are offered
// again on that retry.
const std::set<std::string>& JobCloudSync::noteColumnGroup() {
  static const std::set<std::string> group = [] {
    std::set<std::string> g = {"access_notes",
                               "dispatcher_notes",
                               "notes",
                               "homeowner_verification",
                               "is_invoiced",
                               "client_vehicle_id",
                               "organization_location_id",
                               "house_id",
                               "phase_id",
                               "house_name",
                               "scheduled_end_date",
                               "special_tools"};
    for (const char* c : kJobServicePlaceColumns) g.insert(c);
    return g;
  }();
  return group;
}

// Goes by the text of the error, and one matching phrase is enough. Both retries and the fall back
// from the combined call depend on it.
bool JobCloudSync::_isMissingColumnError(const std::string& text) {
  return text.find("PGRST204") != std::string::npos ||
         text.find("schema cache") != std::string::npos ||
         text.find("Could not find the") != std::string::npos;
}

// The local column holds JSON as text. A value that is not text, blank text, text that does not
// parse and an empty array all become null; an array with entries goes out as a real JSON array.
// Parsing is told not to throw, so bad text comes back as a discarded value.
base::Json JobCloudSync::_specialToolsPayload(const sqlite::Value& local) {
  if (!local.isText()) return nullptr;
  const std::string t = trimmed(local.asText());
  if (t.empty()) return nullptr;
  base::Json decoded = base::Json::parse(t, nullptr, false);
  if (decoded.is_discarded()) return nullptr;
  if (decoded.is_array() && decoded.empty()) return nullptr;
  return decoded;
}

// Builds the full set of columns for an insert, with empties handled in three ways: a null title
// becomes "Untitled", the note columns and special_tools are sent as null, and other columns are
// mostly left out. For an update, updatePayload puts a left-out column back as null if it was
// edited.
base::Json JobCloudSync::_jobPayload(const sqlite::Row& row, const std::string& businessId,
                                     std::int64_t clientId, const std::string& organizationId) {
  base::Json p = base::Json::object();
  p["job_id"] = businessId;
  p["client_id"] = clientId;
  p["organization_id"] = organizationId;
  p["title"] = row["title"].isNull() ? base::Json("Untitled") : jsonOf(row["title"]);
  p["updated_at"] = nowUtcIso();
  for (const char* c : {"description", "status", "job_type"})
    if (!row[c].isNull()) p[c] = jsonOf(row[c]);
  if (auto s = scheduledIso(row["scheduled_date"], false); !s.is_null()) p["scheduled_date"] = s;
  if (isNumber(row["estimated_hours"]))
    p["estimated_hours"] = row["estimated_hours"].isInteger()
                               ? static_cast<double>(row["estimated_hours"].asInteger())
                               : row["estimated_hours"].asReal();
  for (const char* c : {"access_notes", "dispatcher_notes", "notes"}) p[c] = jsonOf(row[c]);
  p["special_tools"] = _specialToolsPayload(row["special_tools"]);
  // The local number becomes a JSON boolean, and only 1 counts as true; 0 and 2 both give false. A
  // null leaves the column out.
  for (const char* c : {"homeowner_verification", "is_invoiced"})
    if (isNumber(row[c])) p[c] = truncated(row[c]) == 1;
  for (const char* c : {"client_vehicle_id", "organization_location_id"})
    if (isNumber(row[c])) p[c] = truncated(row[c]);
  base::Json place = ServicePlace::fromJobRow(row).value_or(ServicePlace{}).toCloudColumns();
  for (auto& [k, v] : place.items()) p[k] = v;
  for (const char* c : {"house_id", "phase_id", "house_name"}) {
    std::string t = textOf(row[c]);
    if (!t.empty()) p[c] = t;
  }
  if (auto s = scheduledIso(row["scheduled_end_date"], true); !s.is_null())
    p["scheduled_end_date"] = s;
  return p;
}

namespace {

// Throws when the job is not on this device, so a push by business id fails before it takes a
// place in the queue.
base::Future<sqlite::Row> localJobRow(SyncContext ctx, std::string jobId) {
  auto rows = co_await ctx.db->rawQuery(
      "SELECT * FROM local_jobs WHERE job_Id = ? OR job_id = ? LIMIT 1", {jobId, jobId});
  if (rows.empty()) throw std::runtime_error("No local job " + jobId);
  co_return rows.front();
}

// The context's afterJobPushed, whose failures are not the push's.
base::Future<void> startAfterPush(SyncContext ctx, std::int64_t backendId,
                                  base::Future<void> landed) {
  try {
    co_await ctx.afterJobPushed(backendId, std::move(landed));
  } catch (...) {
  }
}

}  // namespace

base::Future<void> JobCloudSync::pushLocalJobByBusinessId(SyncContext ctx, std::string jobId) {
  co_await pushRow(ctx, co_await localJobRow(ctx, jobId), std::nullopt);
}

base::Future<CarriedResources> JobCloudSync::pushLocalJobByBusinessId(SyncContext ctx,
                                                                      std::string jobId,
                                                                      JobPushResources resources) {
  co_return co_await pushRow(ctx, co_await localJobRow(ctx, jobId), std::move(resources));
}

// The given row serves only to name the job. pushRow reads the row again from the database, so
// values changed in the argument but not saved are not sent. The result is true or the future
// fails.
base::Future<bool> JobCloudSync::pushLocalJobRow(SyncContext ctx, sqlite::Row given) {
  co_await pushRow(std::move(ctx), std::move(given), std::nullopt);
  co_return true;
}

base::Future<CarriedResources> JobCloudSync::pushRow(SyncContext ctx, sqlite::Row given,
                                                     std::optional<JobPushResources> resources) {
  const std::string businessId = localJobBusinessId(given);
  if (businessId.empty()) throw std::runtime_error("Local job is missing job_id");
  co_await SyncShadow::ensureTable(*ctx.db);
  // Shared between this coroutine and the queued work, which fills it in; it is read once the
  // queue has run that work. It keeps its default state if the step-by-step path was taken.
  auto carried = std::make_shared<CarriedResources>();
  // The key joins the database path and the business id, so two pushes of the same job take turns
  // while the same id in another database has a queue of its own.
  co_await RowQueue::instance().run(
      ctx.db->path() + "\n" + businessId,
      [ctx, businessId, resources, carried]() -> base::Future<void> {
        // The row as it is now: a push that waited its turn sends the latest edit.
        auto fresh = co_await ctx.db->rawQuery(
            "SELECT * FROM local_jobs WHERE job_Id = ? OR job_id = ? LIMIT 1",
            {businessId, businessId});
        if (fresh.empty()) throw std::runtime_error("No local job " + businessId);
        const sqlite::Row row = fresh.front();

        std::string org = trimmed(textOf(row["organization_id"]));
        // A row without an organization takes the context's, stored at once. A failure to store it
        // is ignored, since markLocalJob writes the organization again after the push.
        if (org.empty() && ctx.organizationId && !trimmed(*ctx.organizationId).empty()) {
          org = trimmed(*ctx.organizationId);
          try {
            co_await ctx.db->rawUpdate(
                "UPDATE local_jobs SET organization_id = ? WHERE job_Id = ? OR job_id = ?",
                {org, businessId, businessId});
          } catch (...) {
          }
        }
        if (org.empty())
          throw std::runtime_error("Local job " + businessId +
                                   " has no organization_id. Sign out/in on a network, then "
                                   "sync again.");
        const std::string clientId = textOf(row["client_id"]);
        if (clientId.empty())
          throw std::runtime_error("Local job " + businessId + " has no client_id");
        AppLogger::info(kTag,
                        "Pushing job_id=" + businessId + " client_id=" + clientId + " org=" + org);
        const MirroredTable& mirror = localJobsMirror();
        // Edits are found by comparing the row with the values the backend last confirmed. This
        // set limits what an update may overwrite, so another device's changes to the remaining
        // columns survive.
        const auto shadow = co_await SyncShadow::confirmed(*ctx.db, mirror, businessId);
        const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
        // A job pushed before has its backend id in its row: what follows the push starts
        // beside it. A push that fails drops `pushLanded`, which ends that work without acting.
        auto pushLanded = std::make_shared<base::Completer<void>>();
        std::optional<std::int64_t> knownId;
        base::Future<void> besideThePush;
        if (ctx.afterJobPushed && shadow) knownId = usableId(jsonOf(row["id"]));
        if (knownId) besideThePush = startAfterPush(ctx, *knownId, pushLanded->future());
        // The client's id is the backend's to fill in.
        const std::optional<OneCall> oneCall =
            co_await pushInOneCall(ctx, _jobPayload(row, businessId, 0, org), edited, clientId, org,
                                   businessId, resources);
        if (oneCall) *carried = oneCall->carried;

        UpsertResult landed;
        bool notesPending = false;
        std::exception_ptr failure;
        base::Json payload;
        if (oneCall) {
          landed.write = oneCall->write;
        } else {
          // The combined call was not available or wrote nothing, so the client's backend id must
          // be known before the payload can be built.
          const std::int64_t backendClientId =
              co_await resolveClientPrimaryKey(ctx, clientId, org);
          payload = _jobPayload(row, businessId, backendClientId, org);
          try {
            landed = co_await upsertJobPayload(ctx, payload, edited, businessId);
          } catch (...) {
            failure = std::current_exception();
          }
        }
        if (failure) {
          // A failure that is not about a missing column ends the push here. Nothing local has
          // been settled, so the edits stay pending.
          if (!_isMissingColumnError(describe(failure))) std::rethrow_exception(failure);
          AppLogger::warn(
              kTag, "Job " + businessId + " upsert retry without note columns — run " + kRepairHint,
              describe(failure));
          auto narrower = edited;
          for (const auto& c : noteColumnGroup()) narrower.erase(c);
          // upsertJobPayload has a retry of its own, so up to four sets of columns are tried in
          // all: the full payload, without the minimal group, without the note group, and without
          // both.
          landed = co_await upsertJobPayload(ctx, without(payload, noteColumnGroup()), narrower,
                                             businessId);
          notesPending = true;
        }
        const std::int64_t backendId = landed.write.id;

        // What the backend now holds of this row. Columns a backend without them cannot keep
        // (the minimal group on its own) count as settled; the wider retry leaves them pending.
        Snapshot sent;
        // The values come from the row read at the start of this turn. An edit saved while the
        // push was under way therefore still differs from the snapshot and goes out next time.
        for (const auto& c : mirror.columns) {
          if (!row.contains(c)) continue;
          const bool wentOut = landed.write.sent.contains(c);
          // Example: the backend lacks special_tools and the first retry lands. The column did not
          // go out, but minimal is set and no notes are pending, so it is settled and not sent
          // again and again. After the wider retry notesPending is true and the same column stays
          // pending.
          const bool settledByAbsence =
              landed.minimal && !notesPending && minimalColumnGroup().count(c) != 0;
          if (wentOut || settledByAbsence) sent[c] = row[c];
        }

        if (!notesPending) {
          // Only notes this push meant to write are checked: another device's newer note is not
          // a mismatch.
          bool anyNote = false;
          // A note that was emptied here is not checked, and neither is one that was not edited.
          for (const char* c : {"access_notes", "dispatcher_notes", "notes"})
            anyNote = anyNote || (edited.count(c) && !row[c].isNull());
          if (anyNote) {
            try {
              std::optional<base::Json> back;
              // The combined call has already brought the notes along, so just the step-by-step
              // path pays for another read.
              if (!oneCall) {
                back = co_await ctx.client->from("jobs")
                           .select("access_notes, dispatcher_notes, notes")
                           .eq("id", backendId)
                           .maybeSingle();
              } else if (!oneCall->notes.is_null()) {
                back = oneCall->notes;
              }
              bool mismatch = false;
              for (const char* c : {"access_notes", "dispatcher_notes"}) {
                std::string local = textOf(row[c]);
                if (local.empty() || !edited.count(c)) continue;
                auto remote = back ? noteText((*back)[c]) : std::nullopt;
                // A missing note counts as a mismatch as well. Taking the column out of sent keeps
                // that one note pending, while the others still settle.
                if (!remote || *remote != local) {
                  mismatch = true;
                  sent.erase(c);
                }
              }
              if (mismatch) {
                AppLogger::warn(kTag, "Job " + businessId +
                                          " note verify mismatch — leaving synced=0 for retry");
                notesPending = true;
              }
            } catch (...) {
              // The write has already landed, so a check that cannot be made is logged and does
              // not fail the push.
              AppLogger::warn(kTag, "Job " + businessId + " note verify skipped",
                              describe(std::current_exception()));
            }
          }
        }

        co_await markLocalJob(ctx, backendId, businessId, org);
        try {
          // Finds the row by business id, so it works even if the renumbering just before failed.
          co_await SyncShadow::settlePush(*ctx.db, mirror, businessId, sent,
                                          "job_Id = ? OR job_id = ?", {businessId, businessId});
        } catch (...) {
          AppLogger::error(
              kTag,
              "Failed to mark local job " + businessId + " synced=" + (notesPending ? "0" : "1"),
              std::current_exception());
        }
        AppLogger::info(kTag, "Job " + businessId +
                                  " synced to Supabase jobs.id=" + std::to_string(backendId) +
                                  (notesPending ? " (notes pending retry)" : ""));
        if (ctx.afterJobPushed) {
          base::Future<void> after = besideThePush;
          // Equal only if work was started beside the push under the id the backend has now
          // returned; completing the future lets it act. Otherwise any early work is cut loose and
          // awaited to its end before it starts again under the right id, so the two do not
          // overlap.
          if (knownId == backendId) {
            pushLanded->complete();
          } else {
            // The row's id was not the backend's (its realignment failed): start afresh.
            pushLanded.reset();
            if (besideThePush.valid()) co_await besideThePush;
            after = startAfterPush(ctx, backendId, base::readyFuture());
          }
          // The push is not done until the follow-up is, but a failure in it was swallowed by
          // startAfterPush.
          co_await after;
        }
      });
  co_return *carried;
}

// Returns the first usable id from four attempts: a lookup by business id, a lookup by number, the
// backend's own call to create the client, and a plain upsert. It throws when the client is
// neither on the backend nor on this device, or when the last attempt fails.
base::Future<std::int64_t> JobCloudSync::resolveClientPrimaryKey(
    SyncContext ctx, std::string clientId, std::string organizationId,
    std::optional<sqlite::Row> localClientRow) {
  // Every lookup stays in the organization: a user of two must not take the other's client.
  auto byBusinessId = co_await ctx.client->from("clients")
                          .select("id")
                          .eq("organization_id", organizationId)
                          .eq("client_id", clientId)
                          .maybeSingle();
  if (byBusinessId && !(*byBusinessId)["id"].is_null()) {
    if (auto id = usableId((*byBusinessId)["id"])) {
      co_await alignLocalClientId(ctx, clientId, *id);
      co_return *id;
    }
  }
  auto numeric = usableId(base::Json(clientId));
  // Applies the same limits as pushInOneCall: an id with a leading zero or more than nine
  // characters is treated as a business id and nothing else.
  if (numeric && clientId.size() <= 9 && clientId[0] != '0') {
    auto byId = co_await ctx.client->from("clients")
                    .select("id")
                    .eq("organization_id", organizationId)
                    .eq("id", *numeric)
                    .maybeSingle();
    if (byId)
      if (auto id = usableId((*byId)["id"])) co_return *id;
  }
  // From here on the client has to be created, which needs its local row; a caller that already
  // holds it saves this read.
  if (!localClientRow) {
    auto rows = co_await ctx.db->rawQuery("SELECT * FROM local_clients WHERE client_id = ? LIMIT 1",
                                          {clientId});
    if (!rows.empty()) localClientRow = rows.front();
  }
  if (!localClientRow)
    throw std::runtime_error("Client \"" + clientId +
                             "\" is not on this device or in Supabase. Open Clients, sync, then "
                             "try again.");
  const sqlite::Row& local = *localClientRow;
  auto col = [&](const char* c) { return jsonOf(local[c]); };
  // Keeps the first name from being null: a client with just a company name gets that name here
  // too, and one with neither is called "Client".
  base::Json firstName = !local["first_name"].isNull()     ? col("first_name")
                         : !local["company_name"].isNull() ? col("company_name")
                                                           : base::Json("Client");
  // The local id is only a proposal to the backend. The id that counts is the one in the answer,
  // and the local client is renumbered to it.
  auto preferred = usableId(jsonOf(local["id"]));
  base::Json params = {{"p_client_id", clientId},
                       {"p_organization_id", organizationId},
                       {"p_preferred_id", preferred ? base::Json(*preferred) : base::Json()},
                       {"p_client_type", col("client_type")},
                       {"p_company_name", col("company_name")},
                       {"p_first_name", firstName}};
  for (const char* c : {"last_name", "street", "unit", "city", "state", "zip", "phone", "email",
                        "notes", "industry_type"})
    params[std::string("p_") + c] = col(c);
  std::exception_ptr rpcFailure;
  try {
    base::Json result = co_await ctx.client->rpc("ensure_client_for_sync", params);
    auto id = usableId(result);
    // Thrown into the handler just below, so an answer without a usable id leads to the plain
    // upsert in the same way as a failed call.
    if (!id) throw std::runtime_error("ensure_client_for_sync returned no usable id");
    co_await alignLocalClientId(ctx, clientId, *id);
    AppLogger::info(
        kTag, "ensure_client_for_sync → id=" + std::to_string(*id) + " client_id=" + clientId);
    co_return *id;
  } catch (...) {
    rpcFailure = std::current_exception();
  }
  AppLogger::warn(kTag, "ensure_client_for_sync unavailable, falling back", describe(rpcFailure));
  // Null columns are left out here, unlike in the call above. If the client exists after all, the
  // upsert then does not blank values that are merely empty on this device.
  base::Json row = {{"client_id", clientId}, {"organization_id", organizationId}};
  for (const char* c : {"client_type", "company_name", "last_name", "street", "unit", "city",
                        "state", "zip", "phone", "email", "notes", "industry_type"})
    if (!local[c].isNull()) row[c] = col(c);
  row["first_name"] = firstName;
  std::exception_ptr lastFailure;
  try {
    base::Json back = co_await ctx.client->from("clients")
                          .upsert(row, "organization_id,client_id")
                          .select("id")
                          .single();
    auto id = usableId(back["id"]);
    if (!id) throw std::runtime_error("Supabase returned no usable id for client " + clientId);
    co_await alignLocalClientId(ctx, clientId, *id);
    co_return *id;
  } catch (...) {
    lastFailure = std::current_exception();
  }
  AppLogger::error(kTag, "Could not sync client " + clientId, lastFailure);
  // userFacingSyncError recognizes the words "Could not sync client" in this message, so the two
  // texts must be changed together.
  throw std::runtime_error(
      "Could not sync client \"" + clientId + "\" to Supabase. Run supabase/migrations/" +
      kRepairHint + " in the Supabase SQL Editor, then rebuild. Error: " + describe(lastFailure));
}

// Looks for the cloud job in widening steps: by business id, by number, by prefix, and by the id
// of the local row. Then it stores the notes that have text. A blank id, no organization, no match
// or a failure all give empty notes, so a caller cannot tell them apart from the result.
base::Future<HydratedNotes> JobCloudSync::hydrateJobNotesFromCloud(SyncContext ctx,
                                                                   std::string jobId) {
  const std::string id = trimmed(jobId);
  if (id.empty()) co_return HydratedNotes{};
  base::debugConsole("JobCloudSync: hydrating notes for \"" + id + "\"…");
  // Null and blank text both count as no note; a value that is not a string is taken as its JSON
  // text.
  auto clean = [](const base::Json& v) -> std::optional<std::string> {
    if (v.is_null()) return std::nullopt;
    std::string t = trimmed(v.is_string() ? v.get<std::string>() : v.dump());
    if (t.empty()) return std::nullopt;
    return t;
  };
  try {
    if (!ctx.organizationId || trimmed(*ctx.organizationId).empty()) co_return HydratedNotes{};
    const std::string org = trimmed(*ctx.organizationId);
    // Makes a fresh query for each lookup with the organization already set, so none of them can
    // reach into another one.
    auto jobs = [&] {
      return ctx.client->from("jobs")
          .select("id, job_id, access_notes, dispatcher_notes, notes")
          .eq("organization_id", org);
    };
    std::optional<base::Json> found = co_await jobs().eq("job_id", id).maybeSingle();
    if (!found) {
      // "SB-1042" is looked up as number 1042, and plain "1042" as itself; an id that is not a
      // usable number skips this lookup.
      const std::string digits = id.rfind("SB-", 0) == 0 ? id.substr(3) : id;
      if (auto n = usableId(base::Json(digits))) found = co_await jobs().eq("id", *n).maybeSingle();
    }
    if (!found && id.size() >= 8) {
      // In a fixed order, so that "the first" of the matches is the same on every call.
      base::Json rows = co_await jobs()
                            .like("job_id", supabase::likeLiteral(id) + "*")
                            .order("job_id", true)
                            .order("id", true)
                            .limit(5)
                            .list();
      std::vector<base::Json> matches;
      for (const auto& r : rows)
        if (r["job_id"].is_string() && r["job_id"].get<std::string>().rfind(id, 0) == 0)
          matches.push_back(r);
      // A single match is taken as it is. Of several, the first with an access or dispatcher note
      // wins: if only the second of three has one, the second is used. If none has one, it is the
      // first in the fixed order.
      if (matches.size() == 1) found = matches.front();
      for (std::size_t i = 0; !found && i < matches.size(); ++i)
        if (clean(matches[i]["access_notes"]) || clean(matches[i]["dispatcher_notes"]))
          found = matches[i];
      if (!found && !matches.empty()) found = matches.front();
    }
    if (!found) {
      // The local id is a backend id only once the backend has confirmed the row.
      try {
        auto local = co_await ctx.db->rawQuery(
            "SELECT id, synced FROM local_jobs WHERE job_Id = ? OR job_id = ? LIMIT 1", {id, id});
        co_await SyncShadow::ensureTable(*ctx.db);
        // A row counts as confirmed if it is synced, or if it has edits waiting but a confirmed
        // snapshot exists. The number of a job made offline could belong to a quite different job
        // on the backend, whose notes would then be stored here.
        const bool confirmed =
            !local.empty() && (!isUnsyncedRow(local.front()) ||
                               (co_await SyncShadow::confirmed(*ctx.db, localJobsMirror(), id)));
        if (confirmed)
          if (auto n = usableId(jsonOf(local.front()["id"])))
            found = co_await jobs().eq("id", *n).maybeSingle();
      } catch (...) {
        base::debugConsole("JobCloudSync: local id lookup failed: " +
                           describe(std::current_exception()));
      }
    }
    if (!found) {
      base::debugConsole("JobCloudSync: no cloud job found for \"" + id + "\"");
      co_return HydratedNotes{};
    }
    const base::Json& row = *found;
    HydratedNotes out;
    out.access = clean(row["access_notes"]);
    out.dispatcher = clean(row["dispatcher_notes"]);
    if (!out.dispatcher) out.dispatcher = clean(row["notes"]);
    const auto notes = clean(row["notes"]);
    const std::string cloudId = clean(row["job_id"]).value_or(id);
    const std::string backendId = row["id"].is_null() ? "" : row["id"].dump();
    auto flag = [](const std::optional<std::string>& v) { return v ? "true" : "false"; };
    base::debugConsole("JobCloudSync: cloud hit id=" + backendId + " job_id=" + cloudId +
                       " access=" + flag(out.access) + " dispatcher=" + flag(out.dispatcher));
    sqlite::ColumnValues update;
    // Notes without text are not added, so an empty note on the backend does not clear one held
    // locally.
    if (out.access) update.emplace_back("access_notes", *out.access);
    if (out.dispatcher) update.emplace_back("dispatcher_notes", *out.dispatcher);
    if (notes) update.emplace_back("notes", *notes);
    int changed = 0;
    std::string localKey = id;
    if (!update.empty()) {
      // Three keys are tried in turn until one changes a row: the id asked for, the cloud job's
      // business id, and the backend id. localKey follows the one that matched, because the
      // snapshot is filed under the local row's business id.
      changed = co_await ctx.db->update("local_jobs", update, "job_Id = ? OR job_id = ?", {id, id});
      if (changed == 0 && cloudId != id) {
        localKey = cloudId;
        changed = co_await ctx.db->update("local_jobs", update, "job_Id = ? OR job_id = ?",
                                          {cloudId, cloudId});
      }
      if (changed == 0 && !row["id"].is_null()) {
        if (auto n = usableId(row["id"])) {
          changed = co_await ctx.db->update("local_jobs", update, "id = ?", {*n});
          auto held = co_await ctx.db->rawQuery("SELECT * FROM local_jobs WHERE id = ?", {*n});
          // A row found by number may carry yet another business id, so it is read back from the
          // row itself.
          localKey = held.empty() ? localKey : localJobBusinessId(held.front());
        }
      }
      // These are the backend's values, not edits made here.
      if (changed > 0) {
        co_await SyncShadow::ensureTable(*ctx.db);
        Snapshot confirmed(update.begin(), update.end());
        // Without this the fetched notes would look like edits made here, and the next push would
        // send them back.
        co_await SyncShadow::confirm(*ctx.db, localJobsMirror(), localKey, confirmed);
      }
    }
    const std::string summary = std::string(" (access=") + flag(out.access) +
                                ", dispatcher=" + flag(out.dispatcher) +
                                ", rows=" + std::to_string(changed) + ")";
    base::debugConsole("JobCloudSync: hydrated notes for \"" + id + "\"" + summary);
    AppLogger::info(kTag, "Hydrated notes for " + id + summary);
    co_return out;
  } catch (...) {
    auto e = std::current_exception();
    base::debugConsole("JobCloudSync: hydrate failed for \"" + id + "\": " + describe(e));
    AppLogger::warn(kTag, "hydrateJobNotesFromCloud failed for " + id, describe(e));
    co_return HydratedNotes{};
  }
}

// One marker in the error text is enough to wrap it in the repair instructions, with the original
// text kept at the end as details. Other errors are returned unchanged.
std::string JobCloudSync::userFacingSyncError(const std::exception_ptr& error) {
  const std::string text = describe(error);
  for (const char* marker : {"ensure_client_for_sync", "clients_client_id_unique", "clients_pkey",
                             "Could not sync client", "access_notes", "PGRST204"}) {
    if (text.find(marker) != std::string::npos)
      return std::string(
                 "Cloud sync needs a one-time Supabase repair. In Supabase → SQL Editor, run file "
                 "supabase/migrations/") +
             kRepairHint + " then rebuild the app and tap Sync again.\n\nDetails: " + text;
  }
  return text;
}

}  // namespace app
