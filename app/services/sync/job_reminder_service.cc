/*
 * Schedules one text reminder per job ahead of its visit and later sends the ones that have come
 * due. Scheduling inserts a `job_reminders` row from the job and the marketing settings; a
 * separate pass lists the current organization's due rows, checks each against the present job and
 * client, and texts the client. The row's `status` is the state passes share: `scheduled`, then
 * claimed just before the send, then `sent`, or back to `scheduled` when the send fails.
 * Scheduling works through the caller's context client, while the due pass and its helpers use the
 * shared `SupaLoom` client.
 */
#include "app/services/sync/job_reminder_service.h"

#include <chrono>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/sms_service.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

// Gives nothing for a missing, null or non-text date as well as for one that does not parse, so
// callers need a single test.
std::optional<base::DateTime> scheduledOf(const base::Json& job) {
  if (!job.contains("scheduled_date") || !job["scheduled_date"].is_string()) return std::nullopt;
  return base::DateTime::tryParse(job["scheduled_date"].get<std::string>());
}

std::optional<base::DateTime> momentOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return base::DateTime::tryParse(it->get<std::string>());
}

// Missing or non-text values become "", which lets callers compare the result without a null
// check.
std::string lowerText(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? toLowerText(it->get<std::string>()) : "";
}

base::Future<std::optional<base::Json>> rowById(const char* table, std::int64_t id) {
  base::Json rows =
      co_await SupaLoom::client()->from(table).select("*").eq("id", id).limit(1).list();
  if (rows.empty()) co_return std::nullopt;
  co_return rows[0];
}

// A pass that died between its claim and its text leaves the reminder claimed; after this long
// another pass takes it over (a text may then go twice rather than never).
constexpr auto kStaleClaim = std::chrono::minutes(10);

// Scheduled, or claimed by a pass that has not finished in time.
std::vector<supabase::Condition> claimable() {
  using C = supabase::Condition;
  // Computed anew on each call, so the listing and each later claim use their own cutoff. At 12:00
  // the cutoff is 11:50: a claim stamped 11:49 may be taken over, one stamped 11:55 may not.
  const std::string cutoff = base::DateTime::now().subtract(kStaleClaim).toUtc().toIso8601String();
  return {
      C::eq("status", "scheduled"),
      C::and_({C::eq("status", JobReminderService::kClaimedStatus), C::lt("updated_at", cutoff)})};
}

// Takes the reminder for this pass: only one pass's update finds it still claimable.
base::Future<bool> claim(std::int64_t reminderId) {
  // The condition and the change travel in one update, so the database decides between two passes
  // racing for a row. Selecting `id` returns the rows changed: one means this pass holds the
  // claim, none means it lost. The new `updated_at` starts the stale-claim clock.
  base::Json taken =
      co_await SupaLoom::client()
          ->from("job_reminders")
          .update({{"status", JobReminderService::kClaimedStatus}, {"updated_at", nowUtcIso()}})
          .eq("id", reminderId)
          .or_(claimable())
          .select("id")
          .list();
  co_return !taken.empty();
}

// Puts a failed reminder back so that a later pass can try it again. The status condition leaves
// the row alone if it has already moved on from claimed, for example to `sent`.
base::Future<void> release(std::int64_t reminderId) {
  co_await SupaLoom::client()
      ->from("job_reminders")
      .update({{"status", "scheduled"}, {"updated_at", nowUtcIso()}})
      .eq("id", reminderId)
      .eq("status", JobReminderService::kClaimedStatus)
      .execute();
}

}  // namespace

base::Future<std::optional<MarketingSettings>> JobReminderService::getSettings(SyncContext ctx) {
  co_return co_await MarketingSettingsService::settingsOf(ctx.client, ctx.organizationId);
}

// Writes the date in the device's local time without leading zeros: a visit on 7 March 2025 reads
// "3/7/2025". A job without a readable date gets "your scheduled date" instead.
std::string JobReminderService::_defaultMessage(const base::Json& job) {
  std::string date = "your scheduled date";
  if (auto when = scheduledOf(job)) {
    auto local = when->toLocal();
    date = std::to_string(local.month()) + "/" + std::to_string(local.day()) + "/" +
           std::to_string(local.year());
  }
  const std::string title =
      job.contains("title") && job["title"].is_string() ? job["title"].get<std::string>() : "";
  return "Reminder: " + title + " is scheduled for " + date + ". Reply if you need to reschedule.";
}

base::Future<void> JobReminderService::autoScheduleForJob(SyncContext ctx, base::Json job) {
  const auto when = scheduledOf(job);
  const auto clientId = usableId(job.value("client_id", base::Json()));
  const auto jobId = usableId(job.value("id", base::Json()));
  if (!when || !clientId || !jobId) co_return;
  const auto settings = co_await getSettings(ctx);
  if (!settings || !settings->autoSendJobReminders) co_return;
  base::Json existing =
      co_await ctx.client->from("job_reminders").select("id").eq("job_id", *jobId).limit(1).list();
  // A reminder in any status counts, so saving a job again after its text went out does not
  // schedule a second one. A changed visit date is picked up when the existing reminder comes due.
  if (!existing.empty()) co_return;
  const auto remindAt = when->subtract(std::chrono::hours(settings->jobReminderHoursBefore));
  // With a 24-hour lead, a job booked for 10 hours from now would have been due 14 hours ago, so
  // it gets no reminder at all.
  if (remindAt.isBefore(base::DateTime::now())) co_return;
  auto user = ctx.client->auth().currentUser();
  base::Json row = {{"organization_id", *ctx.organizationId},
                    {"job_id", *jobId},
                    {"client_id", *clientId},
                    {"reminder_date", remindAt.toUtc().toIso8601String()},
                    {"reminder_type", "appointment"},
                    {"status", "scheduled"},
                    {"message_text", _defaultMessage(job)},
                    {"user_id", user ? base::Json(user->id) : base::Json()}};
  try {
    co_await ctx.client->from("job_reminders").insert(row).execute();
  } catch (const supabase::PostgrestException& e) {
    // Another device scheduled it between the lookup and the insert: the key kept it to one.
    if (e.code() != "23505") throw;
  }
}

// Also closes reminders that are deliberately not texted: they become `sent` too, with the reason
// in `sent_via`. That status is outside `claimable()`, so no later pass picks them up.
base::Future<void> JobReminderService::_markSent(std::int64_t reminderId, std::string mark) {
  co_await SupaLoom::client()
      ->from("job_reminders")
      .update({{"status", "sent"}, {"sent_via", std::move(mark)}, {"updated_at", nowUtcIso()}})
      .eq("id", reminderId)
      .execute();
}

base::Future<int> JobReminderService::processDueReminders() {
  auto client = SupaLoom::client();
  if (!client->auth().currentUser()) co_return 0;
  // The send goes out with the current organization's settings and sender, so only its
  // reminders are this pass's.
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return 0;
  // Copied so that the whole pass stays with one organization, even if the service's context
  // changes while the pass is suspended.
  const std::string organizationId = context->organizationId;
  const base::Json due = co_await client->from("job_reminders")
                             .select("*")
                             .eq("organization_id", organizationId)
                             .or_(claimable())
                             .lte("reminder_date", nowUtcIso())
                             .listByKeys({"id"});
  // Most passes find nothing due: the settings are read only for a pass that sends.
  if (due.empty()) co_return 0;
  const auto settings = co_await MarketingSettingsService::settingsOf(client, organizationId);
  const int leadHours = settings ? settings->jobReminderHoursBefore : 24;

  auto& preferences = CommunicationPreferenceService::instance();
  auto& sms = SmsService::instance();
  int sent = 0;
  for (const auto& reminder : due) {
    const auto id = usableId(reminder.value("id", base::Json()));
    const auto jobId = usableId(reminder.value("job_id", base::Json()));
    const auto clientId = usableId(reminder.value("client_id", base::Json()));
    // Here, and where the job or client row is not found, the reminder is passed over without a
    // write, so it stays claimable and is looked at again by the next pass.
    if (!id || !jobId || !clientId) continue;
    const auto job = co_await rowById("jobs", *jobId);
    if (!job) continue;
    const std::string status = lowerText(*job, "status");
    if (status == "cancelled" || status == "canceled") {
      co_await _markSent(*id, "skipped_cancelled");
      continue;
    }

    // The text stored at scheduling time wins; the default is built only for a row without one.
    std::string text = reminder.contains("message_text") && reminder["message_text"].is_string()
                           ? reminder["message_text"].get<std::string>()
                           : _defaultMessage(*job);
    // A job moved since the reminder was made is reminded of its new time, when that comes.
    const auto visit = scheduledOf(*job);
    const auto remindAt = momentOf(reminder, "reminder_date");
    if (visit && remindAt) {
      // A change of the lead setting shifts this moment just as a moved visit does. With a 24-hour
      // lead, a visit moved from 10 June 15:00 to 12 June 15:00 turns a reminder for 9 June 15:00
      // into one for 11 June 15:00.
      const auto wanted = visit->subtract(std::chrono::hours(leadHours));
      if (wanted != *remindAt) {
        text = _defaultMessage(*job);
        // Limited to `scheduled` rows so that a reminder another pass has claimed since the
        // listing keeps its date and text.
        co_await client->from("job_reminders")
            .update({{"reminder_date", wanted.toUtc().toIso8601String()},
                     {"message_text", text},
                     {"updated_at", nowUtcIso()}})
            .eq("id", *id)
            .eq("status", "scheduled")
            .execute();
        // If the new moment has already passed, the reminder goes on to be sent in this pass with
        // the rebuilt text.
        if (wanted.isAfter(base::DateTime::now())) continue;
      }
    }

    const auto clientRow = co_await rowById("clients", *clientId);
    if (!clientRow) continue;
    const auto phoneField = clientRow->find("phone");
    const std::string phone = phoneField != clientRow->end() && phoneField->is_string()
                                  ? trimText(phoneField->get<std::string>())
                                  : "";
    if (phone.empty()) {
      co_await _markSent(*id, "skipped_no_phone");
      continue;
    }
    if (co_await preferences.hasOptedOutOfSms(*clientId)) {
      co_await _markSent(*id, "skipped_opted_out");
      continue;
    }
    const std::string method = co_await preferences.preferredMethodForClient(*clientId);
    // The service is asked whether it is enabled only when the client's preferred method allows
    // texts; a no from either closes the reminder.
    if (!CommunicationPreferenceService::shouldSendSms(method) || !co_await sms.isEnabled()) {
      co_await _markSent(*id, "skipped_preference");
      continue;
    }

    // Claimed only after every check has passed, directly before the send, so the skips above need
    // no release. From here on, each path must either release the claim or mark the reminder sent.
    if (!co_await claim(*id)) continue;  // another pass has it
    std::optional<std::string> error;
    std::exception_ptr failure;
    try {
      error =
          co_await sms.sendSms(text, phone, {.messageType = "job_reminder", .clientId = clientId});
    } catch (...) {
      // Kept for later because C++ does not allow `co_await` inside a catch handler, and the claim
      // has to be released before the failure goes on.
      failure = std::current_exception();
    }
    if (failure || error) {
      co_await release(*id);
      // An exception ends the pass, leaving the remaining due reminders for a later one, while an
      // error returned as text gives up only this reminder and the loop continues.
      if (failure) std::rethrow_exception(failure);
      continue;
    }
    co_await _markSent(*id, "sms");
    // Counts texts that went out; skipped reminders are left out although their status is `sent`
    // as well.
    ++sent;
  }
  co_return sent;
}

}  // namespace app
