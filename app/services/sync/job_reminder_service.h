// The appointment reminder a job gets when it reaches the backend: one text message some hours
// before the visit, written to `job_reminders`, and the pass that sends those that have come due.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/marketing/marketing_settings_service.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class JobReminderService {
 public:
  // None without an organization or its row.
  static base::Future<std::optional<MarketingSettings>> getSettings(SyncContext ctx);
  // Schedules the reminder of a backend `jobs` row, at most one per job; errors reach the caller.
  static base::Future<void> autoScheduleForJob(SyncContext ctx, base::Json job);
  // Sends the current organization's due reminders; the count of texts sent. Each reminder is
  // claimed before its text goes out, so passes on several devices send it once. Errors reach
  // the caller; reminders handled before keep their marks.
  static base::Future<int> processDueReminders();
  static std::string _defaultMessage(const base::Json& job);
  static base::Future<void> _markSent(std::int64_t reminderId, std::string mark);

  // A reminder one pass has taken and is sending; back to "scheduled" when the send fails.
  static constexpr const char* kClaimedStatus = "sending";
};

}  // namespace app
