/*
 * Saves and reads estimates through Supabase and turns an estimate into a job, keeping a copy of
 * that job in the device's SQLite database. createEstimate and updateEstimate build one JSON
 * object and hand it with the lines to save, a single procedure call; duplicateEstimate goes
 * through createEstimate. Jobs come from ensureLinkedEstimateJob or convertToJobDetailed, whose
 * replies are read by jobAnswer and copied to the device by mirror. Backend writes come first;
 * recording a job number, notifying admins and the local copy follow, and their failures are
 * printed or dropped so they cannot undo a committed write.
 */
#include "app/services/estimates/estimate_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/backend/supabase/database/newest_first.h"
#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/database/tables/jobs.h"
#include "app/backend/supabase/database/tables/organization_members.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/estimates/tiered_estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/jobs/job_id_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

bool blank(const std::optional<std::string>& text) {
  return !text || trimText(*text).empty();
}

// Blank text is sent as null instead of an empty string: "  " gives null and " Pump " gives
// "Pump".
base::Json trimmedOrNull(const std::optional<std::string>& text) {
  if (blank(text)) return nullptr;
  return trimText(*text);
}

// Unlike trimmedOrNull, this keeps the text exactly as given, empty text included; it serves ids
// and signature data, which must not be altered.
base::Json orNull(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

// "YYYY-MM-DD" of the local calendar day.
base::Json dateText(const std::optional<base::DateTime>& when) {
  if (!when) return nullptr;
  // The conversion has to come before the fields are read, since a UTC time late in the evening
  // can already be the next day locally.
  const base::DateTime local = when->toLocal();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return std::string(buf);
}

// A tiered estimate is worth its good tier: the other tiers are alternatives to it.
Money amountOf(const std::vector<DocumentLineInput>& items, const std::string& notes) {
  // The marker in the notes decides, not the tier keys. With the marker, lines of 100 (good), 150
  // (better) and 20 (no key) add up to 120, because a line without a key counts as good; without
  // the marker the same lines give 270.
  const bool tiered = TierMeta::isTiered(notes);
  Money sum;
  for (const auto& line : items)
    if (!tiered || line.tierKey.value_or("good") == tierKey(EstimateTier::good))
      sum += line.amount();
  return sum;
}

base::Json itemJson(const DocumentLineInput& line) {
  // part_id is sent as null when there is none, while the optional keys below are left out unless
  // set. No line total is sent; the estimate's amount is worked out by amountOf.
  base::Json item{{"description", line.description},
                  {"quantity", line.quantity.toJson()},
                  {"unit_price", line.unitPrice.toJson()},
                  {"part_id", line.partId ? base::Json(*line.partId) : base::Json()}};
  if (line.listPrice) item["list_price"] = line.listPrice->toJson();
  if (line.discountPercent) item["discount_percent"] = line.discountPercent->toJson();
  if (line.serviceItemId) item["service_item_id"] = *line.serviceItemId;
  if (line.isOptional) item["is_optional"] = true;
  if (line.tierKey) item["tier_key"] = *line.tierKey;
  return item;
}

// The procedures' refusals carry the sentence for the user; they read as state errors.
[[noreturn]] void rethrowRefusal(const supabase::PostgrestException& e) {
  // In PostgreSQL, P0001 is a plain RAISE EXCEPTION, P0002 is no_data_found and 42501 is
  // insufficient_privilege. Any other code keeps its own exception type, so callers can tell a
  // technical failure from a refusal.
  if (e.code() == "P0001" || e.code() == "P0002" || e.code() == "42501")
    throw EstimateRefusal(e.message());
  throw e;
}

std::optional<std::string> currentUserId() {
  const auto& user = AuthService::instance().currentUser();
  if (!user) return std::nullopt;
  return user->id;
}

// Takes the exception as a pointer so it can be called inside a catch block or after one, where a
// coroutine is allowed to co_await again.
void printFailure(const char* where, const std::exception_ptr& error) {
  base::debugConsole(std::string(where) + ": " + base::describeError(error));
}

// The local calendar day (y, m, d) as a count of days, so spans ignore daylight-saving hours.
std::int64_t dayNumber(const base::DateTime& t) {
  const base::DateTime local = t.toLocal();
  std::int64_t y = local.year();
  const int m = local.month();
  const int d = local.day();
  // Years are counted from March, so January and February belong to the year before. That puts the
  // leap day at the end of the year, where it shifts no later month.
  y -= m <= 2;
  // An era is 400 Gregorian years, or 146097 days. Taking 399 off a negative year makes the
  // truncating division round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The day within the March-based year, from 0: 1 March gives 0 and 28 February gives (153 * 11 +
  // 2) / 5 + 27 = 364. Five months from March on have 153 days, which the integer division spreads
  // correctly.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 2024-02-28 gives 739249 and 2024-03-01 gives 739251, two days apart because 29 February lies
  // between. The number itself has no use here beyond such differences.
  return era * 146097 + doe;
}

// Local midnight of the day, so that comparing with it ignores the time of day.
base::DateTime dateOf(const base::DateTime& t) {
  const base::DateTime local = t.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day());
}

struct JobAnswer {
  JobsRow job;
  bool created = false;
  // The job's own notes and organization: a job the crew works on keeps its own notes.
  std::optional<std::string> accessNotes, dispatcherNotes, organizationId;
  // Part lines the conversion left out; 0 when the reply carries no integer count.
  int skippedPartLines = 0;
};

// A missing key, a null and a value of another type all give none, so an odd reply cannot throw
// here.
std::optional<std::string> textIn(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A reply that is no object or names no job gives none, which both callers pass on as "no
// conversion" and not as an error.
std::optional<JobAnswer> jobAnswer(const base::Json& answer) {
  if (!answer.is_object() || !answer.contains("job")) return std::nullopt;
  const base::Json& job = answer.at("job");
  // Fetched as raw JSON and checked below, so a null or non-integer count becomes 0 instead of
  // throwing.
  const base::Json skipped = answer.value("skipped_part_lines", base::Json(0));
  return JobAnswer{JobsRow(job),
                   answer.value("created", false),
                   textIn(job, "access_notes"),
                   textIn(job, "dispatcher_notes"),
                   textIn(job, "organization_id"),
                   skipped.is_number_integer() ? skipped.get<int>() : 0};
}

// A step after the backend committed: its failure is printed, the committed answer stands.
base::Future<void> afterCommit(const char* where, std::function<base::Future<void>()> step) {
  // The steps passed in capture the caller's locals by reference, so the returned future must be
  // awaited at once, as the callers do; kept for later it would outlive them.
  try {
    co_await step();
  } catch (...) {
    printFailure(where, std::current_exception());
  }
}

// The device's copy of the job as the backend holds it: its own client and organization.
base::Future<void> mirror(const JobAnswer& answer, const std::string& jobId, std::string status,
                          std::int64_t fallbackClientId,
                          std::optional<EstimateService::ClientCode> clientCode = std::nullopt) {
  // This is no coroutine: the arguments are copied into the call before it returns, so the answer
  // need not outlive the future. The fallback client id counts just when the job row names no
  // client.
  const JobsRow& job = answer.job;
  return EstimateService::instance()._upsertLocalMirrorJob(
      answer.accessNotes, jobId, job.clientId().value_or(fallbackClientId),
      job.description().value_or(""), answer.dispatcherNotes, std::move(status), job.id(),
      job.title(), answer.organizationId, std::move(clientCode));
}

}  // namespace

EstimateService& EstimateService::instance() {
  static EstimateService service;
  return service;
}

base::Future<std::optional<EstimatesRow>> EstimateService::getEstimate(std::int64_t estimateId) {
  return EstimatesTable().firstRow(
      [estimateId](supabase::PostgrestQuery q) { return q.eq("id", estimateId); });
}

base::Future<std::vector<EstimatesRow>> EstimateService::getEstimatesForClient(
    std::int64_t clientId) {
  return EstimatesTable().queryRows([clientId](supabase::PostgrestQuery q) {
    // The chained calls change q itself, which is then returned; the chain's own result is not
    // used.
    q.eq("client_id", clientId).order("created_at", /*ascending=*/false);
    return q;
  });
}

base::Future<std::vector<EstimateItemsRow>> EstimateService::getItemsForEstimate(
    std::int64_t estimateId) {
  return EstimateItemsTable().queryRows([estimateId](supabase::PostgrestQuery q) {
    // Rows without a sort order come last, and the id settles ties, so the same estimate lists its
    // lines in the same order on each read.
    q.eq("estimate_id", estimateId)
        .order("sort_order", /*ascending=*/true, /*nullsFirst=*/false)
        .order("id", /*ascending=*/true);
    return q;
  });
}

base::Future<std::vector<EstimatesRow>> EstimateService::getAllEstimates() {
  // Row security shows a member of several organizations all of them; the list is the current
  // one's.
  const auto organizationId = AuthService::instance().currentOrganizationId();
  // Without a current organization the list is empty; this is not reported as an error.
  if (!organizationId) co_return std::vector<EstimatesRow>{};
  // In pages after the last id read, so the server's row cap cannot cut the list short and each
  // page is an index range rather than a sort of every row; newest first is sorted here.
  auto q = SupaLoom::client()->from("estimates").select("*");
  q.eq("organization_id", *organizationId);
  co_return newestFirst<EstimatesRow>(co_await q.listByKeys({"id"}));
}

// Fills each text from the other when one is absent. Notes "Call first" without a description give
// "Call first" for both; a description " Pump " without notes gives "Pump" for both.
EstimateService::NotesAndDescription EstimateService::_notesAndDescription(
    const std::optional<std::string>& notes, const std::optional<std::string>& description) {
  // A tiered estimate's notes begin with its tier marker, which is no description.
  const std::string effective = trimText(
      description ? *description : TierMeta::customerNotes(notes.value_or("")));
  // Given notes are kept untrimmed and with their tier marker, which amountOf still needs to
  // recognize a tiered estimate.
  return {notes ? *notes : effective, effective};
}

base::Json EstimateService::_depositFields(std::optional<double> amount,
                                           std::optional<double> percent, const std::string& type) {
  // Any other type, empty or misspelled, is read as "none", and both values then stay null.
  const std::string kind = type == "percent" || type == "amount" ? type : "none";
  // All three keys are present in the result, so switching type also sends null for the value of
  // the old one. Type "percent" with percent 20 and amount 50 gives percent 20 and amount null.
  base::Json fields{
      {"deposit_type", kind}, {"deposit_percent", nullptr}, {"deposit_amount", nullptr}};
  if (kind == "percent" && percent) fields["deposit_percent"] = *percent;
  if (kind == "amount" && amount) fields["deposit_amount"] = *amount;
  return fields;
}

// Gives a copy the same number of days to run as its source had, counted from today. The time now
// is passed in, so the result depends on the arguments and the local time zone alone.
std::optional<base::DateTime> EstimateService::duplicateValidUntil(
    std::optional<base::DateTime> createdAt, base::DateTime now,
    std::optional<base::DateTime> validUntil) {
  if (!validUntil) return std::nullopt;
  const base::DateTime today = dateOf(now);
  if (!createdAt) {
    // Without a creation date there is no span to carry over, so the old date is kept if it is
    // today or later. Comparing with midnight keeps a date of today valid all day.
    if (validUntil->isBefore(today)) return std::nullopt;
    return validUntil;
  }
  const std::int64_t span = dayNumber(*validUntil) - dayNumber(*createdAt);
  // A source that expired on or before the day it was created has no usable span, so the copy gets
  // no expiry.
  if (span <= 0) return std::nullopt;
  const base::DateTime local = today.toLocal();
  // Relies on a day past the month's end carrying over into the next month. Created 1 March and
  // valid until 31 March is a span of 30; copied on 10 June it becomes day 40 of June, which is 10
  // July.
  return base::DateTime::local(local.year(), local.month(), local.day() + static_cast<int>(span));
}

// Creates when no id is given and updates otherwise. Header and lines travel in one call, so the
// device never sends one without the other.
base::Future<EstimatesRow> EstimateService::save(std::optional<std::int64_t> estimateId,
                                                 base::Json estimate,
                                                 const std::vector<DocumentLineInput>& items) {
  base::Json lines = base::Json::array();
  for (const auto& line : items) lines.push_back(itemJson(line));
  base::Json params{{"p_estimate", std::move(estimate)},
                    {"p_items", std::move(lines)},
                    {"p_estimate_id", estimateId ? base::Json(*estimateId) : base::Json()},
                    {"p_year", base::DateTime::now().year()}};
  base::Json saved;
  try {
    saved = co_await SupaLoom::client()->rpc("save_estimate", std::move(params));
  } catch (const supabase::PostgrestException& e) {
    // Does not return, so the row below is built from a reply that did arrive.
    rethrowRefusal(e);
  }
  co_return EstimatesRow(saved);
}

base::Future<EstimatesRow> EstimateService::createEstimate(std::int64_t clientId,
                                                           std::vector<DocumentLineInput> items,
                                                           std::optional<std::string> notes,
                                                           CreateEstimateOptions options) {
  if (clientId < 1) throw EstimateRefusal("Cannot create estimate: choose a client first.");
  auto& auth = AuthService::instance();
  // The organization may not be loaded yet, so it is fetched once before the estimate is refused.
  if (!auth.currentOrganizationId()) co_await auth.refreshOrganizationContext();
  const auto organizationId = auth.currentOrganizationId();
  if (!organizationId)
    throw EstimateRefusal(
        "Cannot create estimate: organization not found. Try signing out and back in.");

  const auto texts = _notesAndDescription(notes, options.description);
  base::Json estimate{
      {"client_id", clientId},
      {"amount", amountOf(items, texts.notes).toJson()},
      {"notes", texts.notes},
      {"title", trimmedOrNull(options.title)},
      {"description", texts.description.empty() ? base::Json() : base::Json(texts.description)},
      {"access_notes", trimmedOrNull(options.accessNotes)},
      {"dispatcher_notes", trimmedOrNull(options.dispatcherNotes)},
      {"valid_until", dateText(options.validUntil)},
      {"user_id", orNull(currentUserId())},
      {"organization_id", *organizationId},
      {"host_vehicle", options.hostVehicle ? *options.hostVehicle : base::Json()},
  };
  // Merges the three deposit keys into the object; they must be in before it is moved into save.
  estimate.update(
      _depositFields(options.depositAmount, options.depositPercent, options.depositType));
  const EstimatesRow inserted = co_await save(std::nullopt, std::move(estimate), items);
  // The estimate is already saved here. Letting a failure out would look like a failed save and
  // invite a second one, so it is printed instead.
  if (options.ensurePhotoJob) {
    try {
      co_await ensureLinkedEstimateJob(inserted.id());
    } catch (...) {
      printFailure("EstimateService.ensureLinkedEstimateJob", std::current_exception());
    }
  }
  FinanceRefreshBus::instance().notifyListeners();
  // Read again because linking the job may have changed the row since it was inserted; if the row
  // cannot be found, the one returned by the save is used.
  if (auto reread = co_await getEstimate(inserted.id())) co_return *reread;
  co_return inserted;
}

base::Future<EstimatesRow> EstimateService::updateEstimate(
    std::int64_t estimateId, std::int64_t clientId, std::vector<DocumentLineInput> items,
    std::optional<std::string> notes, std::optional<std::string> title,
    std::optional<std::string> description, std::optional<std::string> accessNotes,
    std::optional<std::string> dispatcherNotes, std::optional<base::DateTime> validUntil,
    std::string depositType, double depositPercent, double depositAmount,
    std::optional<base::Json> hostVehicle) {
  if (clientId < 1) throw EstimateRefusal("Cannot update estimate: choose a client first.");
  const auto texts = _notesAndDescription(notes, description);
  // Neither user_id nor organization_id is sent, unlike in createEstimate, so an edit does not
  // name a new owner. Absent texts go as null, so the caller has to pass the full state and not
  // just the changes.
  base::Json estimate{
      {"client_id", clientId},
      {"amount", amountOf(items, texts.notes).toJson()},
      {"notes", texts.notes},
      {"description", texts.description.empty() ? base::Json() : base::Json(texts.description)},
      {"title", trimmedOrNull(title)},
      {"access_notes", trimmedOrNull(accessNotes)},
      {"dispatcher_notes", trimmedOrNull(dispatcherNotes)},
      {"valid_until", dateText(validUntil)},
      {"host_vehicle", hostVehicle ? *hostVehicle : base::Json()},
  };
  estimate.update(_depositFields(depositAmount, depositPercent, depositType));
  co_await save(estimateId, std::move(estimate), items);
  // The linked job follows the edited estimate, but the edit is already stored, so a failure here
  // is printed and the update still counts.
  try {
    co_await ensureLinkedEstimateJob(estimateId);
  } catch (...) {
    printFailure("EstimateService.ensureLinkedEstimateJob", std::current_exception());
  }
  FinanceRefreshBus::instance().notifyListeners();
  auto reread = co_await getEstimate(estimateId);
  if (!reread)
    throw EstimateRefusal("Estimate " + std::to_string(estimateId) + " not found after update.");
  co_return *reread;
}

// Copies by building the input of createEstimate, so the copy passes the same checks and gets its
// amount computed anew. The source is read but not written.
base::Future<EstimatesRow> EstimateService::duplicateEstimate(std::int64_t estimateId) {
  const auto source = co_await getEstimate(estimateId);
  if (!source) throw EstimateRefusal("Estimate " + std::to_string(estimateId) + " not found.");
  // A missing client counts as 0 and is refused here, which also makes the dereference in the
  // final call valid.
  if (source->clientId().value_or(0) < 1)
    throw EstimateRefusal("Cannot duplicate: estimate has no client.");
  std::vector<DocumentLineInput> lines;
  for (const auto& item : co_await getItemsForEstimate(estimateId)) {
    DocumentLineInput line;
    line.description = item.description();
    // A line without a quantity is copied with 0 and so adds nothing to the amount.
    line.quantity = Money::fromDouble(item.quantity().value_or(0));
    line.unitPrice = Money::fromDouble(item.unitPrice());
    line.partId = item.partId();
    if (item.listPrice()) line.listPrice = Money::fromDouble(*item.listPrice());
    if (item.discountPercent()) line.discountPercent = Money::fromDouble(*item.discountPercent());
    line.serviceItemId = item.serviceItemId();
    lines.push_back(std::move(line));
  }
  CreateEstimateOptions options;
  options.title = source->title();
  options.description = source->description();
  options.accessNotes = source->accessNotes();
  options.dispatcherNotes = source->dispatcherNotes();
  options.validUntil =
      duplicateValidUntil(source->createdAt(), base::DateTime::now(), source->validUntil());
  options.depositType = source->depositType();
  options.depositPercent = source->depositPercent();
  options.depositAmount = source->depositAmount();
  if (auto host = source->hostVehicle()) options.hostVehicle = base::Json(*host);
  co_return co_await createEstimate(*source->clientId(), std::move(lines), source->notes(),
                                    std::move(options));
}

// Returns none when the backend names no job. Failures of the calls reach the caller;
// createEstimate and updateEstimate catch and print them.
base::Future<std::optional<EstimateJobConversion>> EstimateService::ensureLinkedEstimateJob(
    std::int64_t estimateId) {
  // One call makes sure of the job: a linked estimate's, or a new one the backend numbers beside
  // the device's own numbers, raising the next number. A backend without that call is asked
  // whether a number is needed, and only then is one suggested here. The job's texts and client
  // are taken under the lock.
  std::string suggested;
  // Turns false once the older procedure is used; it decides below whether a number used here
  // still has to be recorded on the device.
  bool numberedThere = true;
  const std::vector<std::string> deviceIds = co_await JobIdService::instance().localJobIds();
  base::Json reply;
  // The exception is carried out of the handler because C++ does not allow co_await inside a catch
  // block, and the fallback has to await another call.
  std::exception_ptr missing;
  try {
    reply = co_await SupaLoom::client()->rpc(
        "ensure_estimate_job_numbering",
        base::Json{{"p_estimate_id", estimateId}, {"p_device_job_ids", deviceIds}});
  } catch (...) {
    missing = std::current_exception();
  }
  if (missing) {
    // The fallback is for a procedure the backend does not know, recognized by its message text.
    // Network errors, refusals and the rest go on to the caller; treating them as a missing
    // procedure would hide them behind a second call.
    if (base::describeError(missing).find("Could not find the function") == std::string::npos)
      std::rethrow_exception(missing);
    numberedThere = false;
    reply = co_await SupaLoom::client()->rpc(
        "ensure_estimate_job_when_numbered",
        base::Json{{"p_estimate_id", estimateId}, {"p_job_id", suggested}});
  }
  if (!reply.is_object()) co_return std::nullopt;
  // Read before the reply may be replaced below, as the id serves as the fallback client for the
  // local copy. Anything but an integer becomes 0.
  const base::Json client = reply.value("client_id", base::Json());
  const std::int64_t clientId = client.is_number_integer() ? client.get<std::int64_t>() : 0;
  // The number is suggested just when asked for, and the second reply then replaces the first one
  // entirely.
  if (reply.value("needs_number", false)) {
    suggested = co_await JobIdService::instance().suggestNextJobId();
    reply = co_await SupaLoom::client()->rpc(
        "ensure_estimate_job",
        base::Json{{"p_estimate_id", estimateId}, {"p_job_id", suggested}});
  }
  const auto answer = jobAnswer(reply);
  if (!answer) co_return std::nullopt;
  const JobsRow& job = answer->job;
  // The number the backend stored wins; the suggestion is used when the row has none.
  const std::string jobId = job.jobId().empty() ? suggested : job.jobId();
  // A job that existed already used up no new number, and one numbered by the first procedure was
  // not numbered here, so neither is recorded.
  if (answer->created && !numberedThere) {
    co_await afterCommit("EstimateService.ensureLinkedEstimateJob",
                         [&] { return JobIdService::instance().recordAllocatedJobId(jobId); });
  }
  // The answer names the client's code when it can, so the local copy need not read it.
  std::optional<ClientCode> clientCode;
  // Three cases: a code as text is used as it is, a key holding null says there is no code, so the
  // numeric id serves without a lookup, and a missing key leaves clientCode empty, so the local
  // copy looks the client up.
  if (const auto code = reply.find("client_code"); code != reply.end())
    clientCode = ClientCode{code->is_string() ? std::optional(code->get<std::string>())
                                              : std::nullopt};
  co_await mirror(*answer, jobId, job.status().value_or("estimate"), clientId,
                  std::move(clientCode));
  co_return EstimateJobConversion{job.id(), jobId, job.title()};
}

// Returns none when the reply names no job. An error from the call itself reaches the caller, and
// nothing has been recorded or copied on the device by then.
base::Future<std::optional<EstimateJobConversion>> EstimateService::convertToJobDetailed(
    std::int64_t estimateId, std::string jobTitle) {
  // A new number is only needed when the linked job is gone; asking costs little either way.
  const std::string suggested = co_await JobIdService::instance().suggestNextJobId();
  const auto answer = jobAnswer(co_await SupaLoom::client()->rpc(
      "convert_estimate_to_job",
      base::Json{{"p_estimate_id", estimateId}, {"p_job_id", suggested}, {"p_title", jobTitle}}));
  if (!answer) co_return std::nullopt;
  // Committed: nothing from here on may turn the conversion into a failure.
  const JobsRow& job = answer->job;
  const std::string jobId = job.jobId().empty() ? suggested : job.jobId();
  if (answer->skippedPartLines > 0) {
    base::debugConsole(
        "EstimateService.convertToJobDetailed: " + std::to_string(answer->skippedPartLines) +
        " part line(s) left out, their part is no longer in the catalog");
  }
  if (answer->created) {
    co_await afterCommit("EstimateService.convertToJobDetailed",
                         [&] { return JobIdService::instance().recordAllocatedJobId(jobId); });
    // Wrapped apart from the step before, so a failure to record the number does not prevent the
    // assignment.
    co_await afterCommit("EstimateService.convertToJobDetailed", [&] {
      return TechnicianRosterService::instance().autoAssignJobIfSingleTech(job.id());
    });
  }
  FinanceRefreshBus::instance().notifyListeners();
  // The copy is marked "accepted" whatever status the returned row carries, and 0 stands in when
  // the job has no client.
  co_await mirror(*answer, jobId, "accepted", 0);
  co_return EstimateJobConversion{job.id(), jobId, job.title(), answer->skippedPartLines};
}

namespace {

std::string utcNowText() { return base::DateTime::nowUtc().toIso8601String(); }

// Writes the columns to the estimate; a missing estimate is a refusal, never a silent success.
base::Future<void> writeEstimate(std::int64_t estimateId, base::Json values) {
  // Asking for the id back makes the update return the rows it touched. Without that, an update
  // matching no row would look like a success.
  auto query = SupaLoom::client()->from("estimates");
  query.update(std::move(values)).eq("id", estimateId).select("id");
  const auto written = co_await query.list();
  if (written.empty())
    throw EstimateRefusal("Estimate " + std::to_string(estimateId) + " not found.");
}

}  // namespace

// Marks the estimate as sent, which is the one status this method sets. A missing estimate throws
// in the write, so neither the accounting sync nor the listeners hear of a change that did not
// happen.
base::Future<void> EstimateService::updateStatus(std::int64_t estimateId) {
  const std::string now = utcNowText();
  co_await writeEstimate(estimateId,
                         base::Json{{"status", "sent"}, {"sent_at", now}, {"updated_at", now}});
  QboAutoSyncService::instance().onFinancialEvent(QboSyncTrigger::estimateSent);
  FinanceRefreshBus::instance().notifyListeners();
}

// Records the signature and sets the status to accepted in one write. It creates no job;
// acceptAndConvertToJob does both.
base::Future<void> EstimateService::signEstimate(std::int64_t estimateId,
                                                 std::optional<std::string> signatureData,
                                                 std::string signatureName) {
  const std::string now = utcNowText();
  co_await writeEstimate(estimateId, base::Json{{"status", "accepted"},
                                                {"signature_name", signatureName},
                                                {"signature_data", orNull(signatureData)},
                                                {"signed_at", now},
                                                {"updated_at", now}});
  FinanceRefreshBus::instance().notifyListeners();
}

base::Future<std::optional<EstimateJobConversion>> EstimateService::acceptAndConvertToJob(
    std::int64_t estimateId, std::optional<std::string> signatureData,
    std::string signatureName) {
  // The signature is stored first, so if the conversion then fails the estimate stays accepted and
  // signed.
  co_await signEstimate(estimateId, std::move(signatureData), std::move(signatureName));
  const auto estimate = co_await getEstimate(estimateId);
  // Without a client there is nobody to make a job for: the estimate stays signed, and no notice
  // goes out.
  if (!estimate || !estimate->clientId()) co_return std::nullopt;
  auto conversion =
      co_await convertToJobDetailed(estimateId, "Job from " + estimate->estimateNumber());
  // Runs even when the conversion gave none; the notice then leaves out the job and its row id.
  co_await notifyAdminsQuoteAccepted(estimate->clientId(), estimate->id(),
                                     estimate->estimateNumber(),
                                     conversion ? std::optional(conversion->jobRowId)
                                                : std::nullopt);
  co_return conversion;
}

// Tells the owners and admins of the current organization. Its failures are printed and not
// thrown, so a finished acceptance is not reported as failed.
base::Future<void> EstimateService::notifyAdminsQuoteAccepted(std::optional<std::int64_t> clientId,
                                                              std::int64_t estimateId,
                                                              std::string estimateNumber,
                                                              std::optional<std::int64_t> jobRowId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return;
  std::exception_ptr failure;
  try {
    const auto members =
        co_await OrganizationMembersTable().queryRows([org = *organizationId](supabase::PostgrestQuery q) {
          return q.eq("organization_id", org).in("role", {"owner", "admin"});
        });
    std::vector<base::Json> recipients;
    for (const auto& member : members) {
      const std::string userId = member.userId().value_or("");
      // Members without a user id are passed over, as there is no account to notify.
      if (!userId.empty()) recipients.emplace_back(userId);
    }
    if (!recipients.empty()) {
      const std::string who = "Client";
      std::string body = who + " accepted quote " + estimateNumber + ".";
      if (jobRowId) body += " Job created — schedule it.";
      base::Json data{{"estimate_id", estimateId}};
      if (jobRowId) data["job_id"] = *jobRowId;
      if (clientId) data["client_id"] = *clientId;
      data["action"] = "schedule_job";
      // One call writes every row, and only for members of the organization.
      co_await SupaLoom::client()->rpc(
          "notify_members", base::Json{{"p_organization_id", *organizationId},
                                       {"p_user_ids", std::move(recipients)},
                                       {"p_title", "Quote " + estimateNumber + " accepted"},
                                       {"p_body", body},
                                       {"p_notification_type", "quote_accepted"},
                                       {"p_data", std::move(data)}});
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure("EstimateService.notifyAdminsQuoteAccepted", failure);
}

// Writes the backend's job into local_jobs, matched by job number. Failures are printed and end
// the copy, so callers can await it after a commit without a guard of their own.
base::Future<void> EstimateService::_upsertLocalMirrorJob(
    std::optional<std::string> accessNotes, std::string jobId, std::int64_t clientId,
    std::string description, std::optional<std::string> dispatcherNotes, std::string status,
    std::int64_t jobRowId, std::string title, std::optional<std::string> organizationId,
    std::optional<ClientCode> knownClientCode) {
  std::exception_ptr failure;
  bool written = false;
  try {
    co_await SQLiteManager::instance().initialize();
    // The local client_id is the client's code when there is one and the numeric id as text
    // otherwise: client 42 with code " C-7 " is stored as "C-7", without a code as "42".
    std::string localClientId = std::to_string(clientId);
    if (knownClientCode) {
      if (knownClientCode->code && !trimText(*knownClientCode->code).empty())
        localClientId = trimText(*knownClientCode->code);
    } else {
      // The lookup just improves the stored client id, so a failure, such as being offline, leaves
      // the numeric id in place and the copy goes on.
      try {
        const auto client = co_await ClientsTable().firstRow(
            [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); });
        if (client && !trimText(client->clientId()).empty())
          localClientId = trimText(client->clientId());
      } catch (...) {
      }
    }
    if (!organizationId) organizationId = AuthService::instance().currentOrganizationId();
    const std::int64_t nowMs = base::DateTime::now().millisecondsSinceEpoch();
    // scheduled_date is written in microseconds, while updated_at and created_at take
    // milliseconds; the two values differ by a factor of 1000 and must not be swapped.
    const std::int64_t nowUs = base::DateTime::now().microsecondsSinceEpoch();
    sqlite::ColumnValues values{
        {"job_id", jobId},
        {"client_id", localClientId},
        {"title", title},
        {"description", description},
        {"status", status},
        {"access_notes", accessNotes ? sqlite::Value(*accessNotes) : sqlite::Value()},
        {"dispatcher_notes", dispatcherNotes ? sqlite::Value(*dispatcherNotes) : sqlite::Value()},
        {"updated_at", nowMs},
        {"synced", 1},
    };
    // Left out when unknown, so an update does not overwrite an organization the row already has.
    if (organizationId) values.push_back({"organization_id", *organizationId});
    // The check and the write are one unit, so an edit made meanwhile is never marked synced.
    written = co_await SQLiteManager::database()->transaction([=](sqlite::Connection& c) {
      const auto found =
          c.query("local_jobs", {.where = "job_id = ?", .whereArgs = {jobId}, .limit = 1});
      if (!found.empty()) {
        // Changes made here and not yet sent stay; the job sync sends them and pulls the rest.
        if (isUnsyncedRow(found.front())) return false;
        c.update("local_jobs", values, "job_id = ?", {jobId});
      } else {
        // Creation and schedule times are added for new rows alone; an existing row keeps its own,
        // so copying a job again does not move it in the schedule.
        sqlite::ColumnValues inserted = values;
        inserted.push_back({"created_at", nowMs});
        inserted.push_back({"scheduled_date", nowUs});
        c.insert("local_jobs", inserted);
      }
      return true;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    printFailure("EstimateService._upsertLocalMirrorJob", failure);
    co_return;
  }
  // When local edits were kept, the row is left wholly alone, its id included.
  if (!written) co_return;
  // Gives the local row the backend's row id. It runs after the transaction, so if the id cannot
  // be set, the columns copied above still stand and the row keeps its old id.
  try {
    co_await SQLiteManager::database()->update("local_jobs", {{"id", jobRowId}}, "job_id = ?",
                                               {jobId});
  } catch (...) {
  }
}

}  // namespace app
