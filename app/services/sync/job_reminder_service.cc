#include "app/services/sync/job_reminder_service.h"

#include <chrono>

#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

std::optional<base::DateTime> scheduledOf(const base::Json& job) {
  if (!job.contains("scheduled_date") || !job["scheduled_date"].is_string()) return std::nullopt;
  return base::DateTime::tryParse(job["scheduled_date"].get<std::string>());
}

}  // namespace

base::Future<std::optional<MarketingSettings>> JobReminderService::getSettings(SyncContext ctx) {
  if (!ctx.organizationId || ctx.organizationId->empty()) co_return std::nullopt;
  auto row = co_await ctx.client->from("organizations")
                 .select("auto_send_job_reminders, job_reminder_hours_before")
                 .eq("id", *ctx.organizationId)
                 .maybeSingle();
  if (!row) co_return std::nullopt;
  MarketingSettings s;
  if ((*row)["auto_send_job_reminders"].is_boolean())
    s.autoSendJobReminders = (*row)["auto_send_job_reminders"].get<bool>();
  if (auto hours = usableId((*row)["job_reminder_hours_before"]))
    s.jobReminderHoursBefore = static_cast<int>(*hours);
  co_return s;
}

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
  auto existing =
      co_await ctx.client->from("job_reminders").select("id").eq("job_id", *jobId).limit(1).list();
  if (!existing.empty()) co_return;
  const auto remindAt = when->subtract(std::chrono::hours(settings->jobReminderHoursBefore));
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

}  // namespace app
