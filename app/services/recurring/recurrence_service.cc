/*
 * Turns schedule requests into calls to the Supabase backend, which works out the dates and makes,
 * moves and removes the visits. Creating a schedule stores its row and then asks for its visits,
 * while changing one stores the new values and then asks for a re-plan, so the row is in place
 * before planning starts. Generation and preview log their failures and return 0 or an empty list,
 * whereas listing, creating, updating and ending let errors reach the caller. The organization
 * comes from the signed-in user's context and is not passed in.
 */
#include "app/services/recurring/recurrence_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

// RecurrenceVisit::fromJson is handed only these columns, so a field it is to read from the row
// has to be listed here too.
constexpr const char* kVisitColumns =
    "id, visit_number, title, status, scheduled_date, completion_signed_at, is_invoiced";

// An empty id counts as no organization, so callers have one case to handle and do not send a
// filter with an empty value.
std::optional<std::string> organizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

// Text of nothing but blanks becomes empty. For "  Pool service " the first kept index is 2 and
// the last is 13, which gives 12 characters.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Without this return, substr would be given npos as its start and throw.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Reads a count leniently: an answer that is no object, lacks the key or holds no number gives 0.
// A fractional number loses its fraction, so 12.9 gives 12.
std::int64_t countOf(const base::Json& answer, const char* key) {
  if (!answer.is_object()) return 0;
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_number()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double real = it->get<double>();
  // Converting an infinite or NaN value to an integer is undefined in C++, so such a value becomes
  // 0 first.
  return std::isfinite(real) ? static_cast<std::int64_t>(std::trunc(real)) : 0;
}

// Makes an absent value an explicit JSON null, for calls where the key has to be present either
// way.
template <typename T>
base::Json orNull(const std::optional<T>& value) {
  return value ? base::Json(*value) : base::Json();
}

void logFailure(const char* operation, const std::exception_ptr& error) {
  base::debugConsole(std::string("RecurrenceService.") + operation + ": " +
                     base::describeError(error));
}

}  // namespace

RecurrenceService& RecurrenceService::instance() {
  static RecurrenceService service;
  return service;
}

// Takes the calendar day in local time, so 23:30 UTC gives the next day's date in a zone two hours
// ahead.
std::string RecurrenceService::dateOnly(const base::DateTime& when) {
  const base::DateTime local = when.toLocal();
  return calendarDateText(std::chrono::year{local.year()} /
                          std::chrono::month{static_cast<unsigned>(local.month())} /
                          std::chrono::day{static_cast<unsigned>(local.day())});
}

// Gives an end date far enough out to hold the requested number of dates. Months count as 31 days
// and years as 366, their longest. Every 2 weeks with a count of 5 gives 2 * 5 * 7 = 70 days.
// Surplus dates do no harm, because previewDates stops at the count.
base::DateTime RecurrenceService::previewWindowEnd(const RecurrencePreviewRequest& request) {
  std::int64_t period = 7;
  switch (request.frequency) {
    case RecurrenceFrequency::daily:
      period = 1;
      break;
    case RecurrenceFrequency::weekly:
      period = 7;
      break;
    case RecurrenceFrequency::monthlyDay:
    case RecurrenceFrequency::monthlyWeekday:
      period = 31;
      break;
    case RecurrenceFrequency::yearly:
      period = 366;
      break;
  }
  // Calendar days, so a daylight-saving change inside the window cannot move its last day.
  const base::DateTime start = request.startsOn.toLocal();
  const auto day = std::chrono::sys_days(std::chrono::year{start.year()} /
                                         std::chrono::month{static_cast<unsigned>(start.month())} /
                                         std::chrono::day{static_cast<unsigned>(start.day())}) +
                   std::chrono::days(request.interval * request.count * period);
  // Turns the day count back into year, month and day, with the carry over month and year ends
  // already done.
  const std::chrono::year_month_day end{day};
  const base::DateTime windowEnd =
      base::DateTime::local(static_cast<int>(end.year()), static_cast<int>(unsigned(end.month())),
                            static_cast<int>(unsigned(end.day())));
  // The schedule's own end date wins when it comes first, so the preview shows nothing past it.
  if (request.endsOn && request.endsOn->isBefore(windowEnd)) return *request.endsOn;
  return windowEnd;
}

// Newest schedules come first. The id breaks ties between equal creation times, which keeps the
// order stable while listAll collects the rows. Without an organization the list is empty and no
// request is sent.
base::Future<std::vector<JobRecurrence>> RecurrenceService::listForOrganization() {
  const auto org = organizationId();
  if (!org) co_return std::vector<JobRecurrence>{};
  const base::Json rows = co_await SupaLoom::client()
                              ->from("job_recurrences")
                              .select("*")
                              .eq("organization_id", *org)
                              .order("created_at", /*ascending=*/false)
                              .order("id", /*ascending=*/false)
                              .listAll();
  std::vector<JobRecurrence> out;
  for (const auto& row : rows) out.push_back(JobRecurrence::fromJson(row));
  co_return out;
}

// Stores the schedule and then has its visits made. The draft is taken by value, so it stays alive
// in the coroutine across the awaits. A missing organization is an error here, unlike in listing.
base::Future<JobRecurrence> RecurrenceService::create(RecurrenceDraft d) {
  const auto org = organizationId();
  if (!org) throw std::logic_error("No organization context.");
  base::Json row = {
      {"organization_id", *org},
      {"client_id", d.clientId},
      {"title", trimmed(d.title)},
      {"frequency", recurrenceFrequencyKey(d.frequency)},
      {"interval_count", d.interval},
      {"weekdays", d.weekdays},
      {"starts_on", dateOnly(d.startsOn)},
      {"time_of_day", orNull(d.timeOfDay)},
      {"billing", recurrenceBillingKey(d.billing)},
      {"reminder_enabled", d.reminderEnabled},
      {"prep_required", d.prepRequired},
      {"prep_unconfirmed_action", prepUnconfirmedActionKey(d.prepUnconfirmedAction)},
  };
  // From here on, optional fields are added only when they hold something. A key left out lets the
  // table's default apply, and blank text counts as nothing.
  if (!trimmed(d.description).empty()) row["description"] = trimmed(d.description);
  if (d.monthDay) row["month_day"] = *d.monthDay;
  if (d.monthWeek) row["month_week"] = *d.monthWeek;
  if (d.monthWeekday) row["month_weekday"] = *d.monthWeekday;
  if (d.endsOn) row["ends_on"] = dateOnly(*d.endsOn);
  if (d.occurrenceLimit) row["occurrence_limit"] = *d.occurrenceLimit;
  if (d.durationMinutes) row["duration_minutes"] = *d.durationMinutes;
  if (d.estimatedHours) row["estimated_hours"] = *d.estimatedHours;
  if (d.reminderHoursBefore) row["reminder_hours_before"] = *d.reminderHoursBefore;
  if (!trimmed(d.reminderMessage).empty()) row["reminder_message"] = trimmed(d.reminderMessage);
  if (!trimmed(d.prepInstructions).empty()) row["prep_instructions"] = trimmed(d.prepInstructions);
  if (d.prepDeadlineHours) row["prep_deadline_hours"] = *d.prepDeadlineHours;
  const auto& user = AuthService::instance().currentUser();
  row["created_by"] = user ? base::Json(user->id) : base::Json();

  // Asking for the inserted row back supplies the id the database gave it, which the generation
  // call needs.
  const base::Json inserted =
      co_await SupaLoom::client()->from("job_recurrences").insert(std::move(row)).select().single();
  JobRecurrence rule = JobRecurrence::fromJson(inserted);
  // generateVisits catches its own failures, so the stored schedule is returned even if no visits
  // could be made. The returned object was read before this step and does not reflect the new
  // visits.
  co_await generateVisits(rule.id);
  co_return rule;
}

base::Future<void> RecurrenceService::update(base::Json changes, std::string recurrenceId) {
  // With no changes the row is left alone, updated_at included, but the re-plan below still runs.
  if (changes.is_object() && !changes.empty()) {
    changes["updated_at"] = base::DateTime::nowUtc().toIso8601String();
    co_await SupaLoom::client()
        ->from("job_recurrences")
        .update(std::move(changes))
        .eq("id", recurrenceId)
        .execute();
  }
  // Has to follow the row update, because the backend plans from the stored schedule. Planning
  // starts from today's local date.
  co_await SupaLoom::client()->rpc("reschedule_recurrence",
                                   {{"p_recurrence_id", recurrenceId},
                                    {"p_from", dateOnly(base::DateTime::now())},
                                    {"p_horizon_days", kHorizonDays}});
}

// Returns how many visits the backend removed, which is 0 when the scheduled ones are kept. Errors
// reach the caller.
base::Future<std::int64_t> RecurrenceService::end(std::string recurrenceId, bool keepScheduled) {
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "end_recurrence", {{"p_recurrence_id", recurrenceId}, {"p_keep_scheduled", keepScheduled}});
  co_return countOf(answer, "removed");
}

// Gets the dates from the same backend rule that generation is tested against, without storing
// anything.
base::Future<std::vector<base::DateTime>> RecurrenceService::previewDates(
    RecurrencePreviewRequest request) {
  std::vector<base::DateTime> out;
  std::exception_ptr failure;
  try {
    std::vector<std::int64_t> weekdays = request.weekdays;
    std::sort(weekdays.begin(), weekdays.end());
    // The start day is both the anchor of the rule and the first day of the window.
    const std::string start = dateOnly(request.startsOn);
    const base::Json answer = co_await SupaLoom::client()->rpc(
        "recurrence_dates", {{"p_frequency", recurrenceFrequencyKey(request.frequency)},
                             {"p_interval", request.interval},
                             {"p_weekdays", weekdays},
                             {"p_month_day", orNull(request.monthDay)},
                             {"p_month_week", orNull(request.monthWeek)},
                             {"p_month_weekday", orNull(request.monthWeekday)},
                             {"p_starts_on", start},
                             {"p_from", start},
                             {"p_to", dateOnly(previewWindowEnd(request))}});
    if (answer.is_array()) {
      for (const auto& element : answer) {
        // The window is deliberately generous, so the answer can hold more dates than were asked
        // for.
        if (static_cast<std::int64_t>(out.size()) >= request.count) break;
        const std::string text = element.is_string() ? element.get<std::string>() : element.dump();
        // An entry that does not parse as a date is skipped and does not use up the count.
        if (auto when = base::DateTime::tryParse(text)) out.push_back(*when);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure gives an empty list, which the caller cannot tell from a rule without dates except
  // through the log.
  if (failure) {
    logFailure("previewDates", failure);
    co_return std::vector<base::DateTime>{};
  }
  co_return out;
}

// Returns how many visits were newly made. A result of 0 means either that none were missing or
// that the call failed, and only the log tells which.
base::Future<std::int64_t> RecurrenceService::generateVisits(std::string recurrenceId) {
  try {
    co_return countOf(co_await SupaLoom::client()->rpc(
                          "generate_recurring_visits",
                          {{"p_recurrence_id", recurrenceId}, {"p_horizon_days", kHorizonDays}}),
                      "created");
  } catch (...) {
    logFailure("generateVisits", std::current_exception());
  }
  co_return 0;
}

// Does the same for all schedules of the current organization in one call. The backend's pass also
// settles visits whose prep cutoff has gone by, so it matters even when it returns 0.
base::Future<std::int64_t> RecurrenceService::generateDueVisits() {
  const auto org = organizationId();
  if (!org) co_return 0;
  try {
    co_return countOf(co_await SupaLoom::client()->rpc(
                          "generate_due_recurring_visits",
                          {{"p_organization_id", *org}, {"p_horizon_days", kHorizonDays}}),
                      "created");
  } catch (...) {
    logFailure("generateDueVisits", std::current_exception());
  }
  co_return 0;
}

// Lists the visits with the highest number first, with the id as a tiebreak so the order stays
// fixed. Unlike generation, a failed read is thrown and not shown as an empty list.
base::Future<std::vector<RecurrenceVisit>> RecurrenceService::visitsFor(std::string recurrenceId) {
  const base::Json rows = co_await SupaLoom::client()
                              ->from("jobs")
                              .select(kVisitColumns)
                              .eq("recurrence_id", recurrenceId)
                              .order("visit_number", /*ascending=*/false)
                              .order("id", /*ascending=*/false)
                              .listAll();
  std::vector<RecurrenceVisit> out;
  for (const auto& row : rows)
    if (row.is_object()) out.push_back(RecurrenceVisit::fromJson(row));
  co_return out;
}

}  // namespace app
