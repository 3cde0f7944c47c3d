// The appointment reminder a job gets when it reaches the backend: one text message some hours
// before the visit, written to `job_reminders` for the due-reminder pass to send.
#pragma once

#include <optional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// The organization's reminder settings (organizations columns).
struct MarketingSettings {
  bool autoSendJobReminders = true;  // `auto_send_job_reminders`, on when unset
  int jobReminderHoursBefore = 24;   // `job_reminder_hours_before`, 24 when unset
};

class JobReminderService {
 public:
  // None without an organization or its row.
  static base::Future<std::optional<MarketingSettings>> getSettings(SyncContext ctx);
  // Schedules the reminder of a backend `jobs` row, at most one per job; errors reach the caller.
  static base::Future<void> autoScheduleForJob(SyncContext ctx, base::Json job);
  static std::string _defaultMessage(const base::Json& job);
};

}  // namespace app
