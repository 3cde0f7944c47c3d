/*
 * Keeps one table's rows for the current organization and turns due rows into jobs.
 * processDueAgreements takes the rows of listDueSoon and hands each id, with the date read beside
 * it, to generateJob. That reads the row again, works out the next date and asks the backend to
 * make the job and move the date in one call. Once a job comes back, its number is recorded, the
 * technician assigned and the reminder set, in that order. The methods that query the table ask
 * for the organization id first and return empty-handed without one.
 */
#include "app/services/agreements/service_agreement_service.h"

#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/models/job_recurrence.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/sync/job_reminder_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using namespace std::chrono;

constexpr const char* kTable = "service_agreements";

std::optional<std::string> organizationId() {
  return AuthService::instance().currentOrganizationId();
}

std::string nowText() { return base::DateTime::nowUtc().toIso8601String(); }

// Blank notes are stored as null, not as empty text: "  " gives null, " call first " gives "call
// first".
base::Json notesOrNull(const std::string& notes) {
  const std::string t = trimText(notes);
  return t.empty() ? base::Json() : base::Json(t);
}

// The day is taken after conversion to local time: 23:30 UTC on April 1 is stored as April 2 where
// clocks are two hours ahead.
std::string dateOf(const base::DateTime& when) {
  const base::DateTime local = when.toLocal();
  return ServiceAgreementService::dateText(year{local.year()} /
                                           month{static_cast<unsigned>(local.month())} /
                                           day{static_cast<unsigned>(local.day())});
}

// A missing key, a null, or a number held as text such as "12" gives none, so get is reached for
// integers alone and cannot throw over the type.
std::optional<std::int64_t> integerOf(const base::Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(key);
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::vector<base::Json> rowsOf(const base::Json& rows) {
  std::vector<base::Json> out;
  if (rows.is_array())
    for (const auto& row : rows) out.push_back(row);
  return out;
}

}  // namespace

ServiceAgreementService& ServiceAgreementService::instance() {
  // Made once, on first use, and not deleted, so code that runs during program exit can still call
  // it.
  static ServiceAgreementService* service = new ServiceAgreementService();
  return *service;
}

year_month_day ServiceAgreementService::_advanceDate(year_month_day from,
                                                     const std::string& frequency,
                                                     std::optional<year_month_day> first) {
  // Counting in sys_days carries over month ends: 2027-10-23 plus 14 days is 2027-11-06. `first`
  // plays no part here.
  if (frequency == "weekly" || frequency == "biweekly")
    return year_month_day{sys_days{from} + days{frequency == "weekly" ? 7 : 14}};
  // The rhythm keeps the first date's day while `from` is on it, so a month's last day taken for
  // a shorter month does not stick.
  day keep = from.day();
  // With a first date of 2027-01-31, 2027-02-28 passes both tests and keeps 31, which leads to
  // March 31. 2027-02-15 is not a month's end, so it keeps 15.
  if (first && first->day() > from.day() && from.day() == (from.year() / from.month() / last).day())
    keep = first->day();
  // Stepping a year_month leaves the day out until the end, and December plus one month carries
  // into the next year.
  year_month target{from.year(), from.month()};
  if (frequency == "annual")
    target += years{1};
  else
    target += months{frequency == "quarterly" ? 3 : 1};
  // This can name a day that does not exist, such as February 31; chrono lets it be built, and
  // ok() then sends it to the month's last day.
  const year_month_day next{target.year(), target.month(), keep};
  return next.ok() ? next : year_month_day{target / last};
}

// Text after the date is ignored, so "2025-04-01T08:00:00" reads as 2025-04-01.
std::optional<year_month_day> ServiceAgreementService::parseDate(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  if (text.size() < 10) return std::nullopt;
  int y = 0;
  unsigned m = 0, d = 0;
  char dash1 = 0, dash2 = 0;
  // %c takes any character, so the separators are compared afterwards; a count below 5 means the
  // text ran out or was no number.
  if (std::sscanf(text.c_str(), "%4d%c%2u%c%2u", &y, &dash1, &m, &dash2, &d) != 5 ||
      dash1 != '-' || dash2 != '-')
    return std::nullopt;
  const year_month_day date{year{y}, month{m}, day{d}};
  // The pattern lets 2025-02-30 through; the calendar check turns it away.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string ServiceAgreementService::dateText(year_month_day date) {
  return calendarDateText(date);
}

year_month_day ServiceAgreementService::today() {
  const base::DateTime now = base::DateTime::now();
  return year{now.year()} / month{static_cast<unsigned>(now.month())} /
         day{static_cast<unsigned>(now.day())};
}

base::Future<std::vector<base::Json>> ServiceAgreementService::listForClient(
    std::int64_t clientId) {
  const auto org = organizationId();
  if (!org) co_return std::vector<base::Json>{};
  // The id settles the order of rows with the same created_at, so it does not change between
  // calls.
  const base::Json rows = co_await SupaLoom::client()
                              ->from(kTable)
                              .select("*")
                              .eq("organization_id", *org)
                              .eq("client_id", clientId)
                              .order("created_at", /*ascending=*/false)
                              .order("id", /*ascending=*/false)
                              .listAll();
  co_return rowsOf(rows);
}

base::Future<std::optional<std::int64_t>> ServiceAgreementService::create(
    std::int64_t clientId, std::optional<double> estimatedHours, std::string frequency,
    base::DateTime nextServiceDate, std::string notes, std::string title) {
  const auto org = organizationId();
  if (!org) co_return std::nullopt;
  // A blank title is stored as empty text, unlike notes. The frequency is stored unchecked;
  // _advanceDate treats one it does not know as monthly.
  base::Json row = {{"organization_id", *org},
                    {"client_id", clientId},
                    {"title", trimText(title)},
                    {"frequency", frequency},
                    {"next_service_date", dateOf(nextServiceDate)},
                    {"estimated_hours", estimatedHours ? base::Json(*estimatedHours) : base::Json()},
                    {"notes", notesOrNull(notes)}};
  const base::Json inserted =
      co_await SupaLoom::client()->from(kTable).insert(std::move(row)).select().single();
  co_return integerOf(inserted, "id");
}

base::Future<void> ServiceAgreementService::updateAgreement(std::int64_t agreementId,
                                                            Changes c) {
  const auto org = organizationId();
  if (!org) co_return;
  // Written even when no change is given, so an empty Changes still touches the row.
  base::Json row = {{"updated_at", nowText()}};
  if (c.title) row["title"] = trimText(*c.title);
  if (c.frequency) row["frequency"] = *c.frequency;
  if (c.nextServiceDate) row["next_service_date"] = dateOf(*c.nextServiceDate);
  // No value here means "leave as is", so hours can be changed but not cleared this way; notes
  // can, since blank text becomes null.
  if (c.estimatedHours) row["estimated_hours"] = *c.estimatedHours;
  if (c.notes) row["notes"] = notesOrNull(*c.notes);
  if (c.status) row["status"] = *c.status;
  if (c.active) row["active"] = *c.active;
  co_await SupaLoom::client()
      ->from(kTable)
      .update(std::move(row))
      .eq("id", agreementId)
      .eq("organization_id", *org)
      .execute();
}

base::Future<void> ServiceAgreementService::cancelAgreement(std::int64_t agreementId) {
  // The row stays. active = false is what takes it out of listDueSoon, which does not look at the
  // status.
  co_await updateAgreement(agreementId, {.active = false, .status = std::string("cancelled")});
}

base::Future<void> ServiceAgreementService::markSentForSignature(std::int64_t agreementId) {
  co_await updateAgreement(agreementId, {.status = std::string("sent")});
}

base::Future<std::vector<base::Json>> ServiceAgreementService::listDueSoon() {
  const auto org = organizationId();
  if (!org) co_return std::vector<base::Json>{};
  // A date equal to today counts as due. A row whose date is null is not listed, because a
  // comparison with null is not true in SQL.
  const base::Json rows = co_await SupaLoom::client()
                              ->from(kTable)
                              .select("*")
                              .eq("organization_id", *org)
                              .eq("active", true)
                              .lte("next_service_date", dateText(today()))
                              .order("next_service_date", /*ascending=*/false)
                              .order("id", /*ascending=*/false)
                              .listAll();
  co_return rowsOf(rows);
}

base::Future<std::optional<std::int64_t>> ServiceAgreementService::generateJobFromAgreement(
    std::int64_t agreementId) {
  // Without a due date to compare, the job is made even if the agreement's next date still lies
  // ahead.
  return generateJob(agreementId, std::nullopt);
}

base::Future<std::optional<std::int64_t>> ServiceAgreementService::generateJob(
    std::int64_t agreementId, std::optional<base::Json> dueOn) {
  const auto org = organizationId();
  if (!org) co_return std::nullopt;
  const base::Json rows = co_await SupaLoom::client()
                              ->from(kTable)
                              .select("*")
                              .eq("id", agreementId)
                              .eq("organization_id", *org)
                              .limit(1)
                              .execute();
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  const base::Json& agreement = rows[0];
  // A missing column becomes null, just as processDueAgreements builds its due date, so the two
  // compare equal.
  const base::Json readNext =
      agreement.contains("next_service_date") ? agreement["next_service_date"] : base::Json();
  // Say two runs both list 2027-03-01. One makes the job and moves the date to 2027-04-01; the
  // other then reads April here and stops, instead of making April's job early.
  if (dueOn && *dueOn != readNext) co_return std::nullopt;
  const auto scheduled = parseDate(readNext);
  const std::string frequency = agreement.value("frequency", base::Json()).is_string()
                                    ? agreement["frequency"].get<std::string>()
                                    : std::string("monthly");
  // Without a readable date the visit is put on today, and the next one is counted from today.
  const year_month_day from = scheduled.value_or(today());
  const auto first = parseDate(agreement.value("first_service_date", base::Json()));
  const std::string jobNumber = co_await JobIdService::instance().suggestNextJobId();

  // Job and advance are one step on the backend, made only while the date is the one read here.
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "generate_agreement_job", {{"p_agreement_id", agreementId},
                                 {"p_read_next_date", readNext.is_string() ? readNext : base::Json()},
                                 {"p_job_id", jobNumber},
                                 {"p_next_date", dateText(_advanceDate(from, frequency, first))},
                                 {"p_last_date", dateText(from)}});
  // Without a job in the answer, the steps below have nothing to work on and must not run.
  if (!answer.is_object() || !answer.contains("job")) co_return std::nullopt;
  const base::Json job = answer["job"];
  const auto jobId = integerOf(job, "id");
  if (!jobId) co_return std::nullopt;

  // The number first obtained was a suggestion. What gets recorded is the one on the returned job,
  // or the suggestion if that one is null.
  co_await JobIdService::instance().recordAllocatedJobId(
      job.value("job_id", base::Json(jobNumber)).is_string() ? job["job_id"].get<std::string>()
                                                             : jobNumber);
  co_await TechnicianRosterService::instance().autoAssignJobIfSingleTech(*jobId);
  // A visit that was put on today for want of a readable date gets no reminder.
  if (scheduled) co_await JobReminderService::autoScheduleForJob(co_await SyncContext::current(), job);
  co_return jobId;
}

base::Future<std::int64_t> ServiceAgreementService::processDueAgreements() {
  std::int64_t made = 0;
  // An agreement moves one period per run. A monthly one due 2027-01-15 and handled on 2027-04-20
  // gets the January job and moves to February 15, still due for the next run.
  for (const base::Json& row : co_await listDueSoon()) {
    const auto id = integerOf(row, "id");
    if (!id) continue;
    const base::Json dueOn =
        row.contains("next_service_date") ? row["next_service_date"] : base::Json();
    // Agreements that another run has moved on give none and are not counted.
    if (co_await generateJob(*id, dueOn)) ++made;
  }
  co_return made;
}

}  // namespace app
