// The organization's marketing settings: columns of its `organizations` row, read for the signed-in
// user's current organization. Only what other areas read so far is held.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"
#include "platform/supabase/supabase_client.h"

namespace app {

struct MarketingSettings {
  std::string organizationId;        // the row's "id"; empty when null
  bool autoSendJobReminders = true;  // `auto_send_job_reminders`, on when null
  int jobReminderHoursBefore = 24;   // `job_reminder_hours_before`, 24 when null

  // A column of another JSON type than its own raises.
  static MarketingSettings fromOrgRow(const base::Json& row);
};

class MarketingSettingsService {
 public:
  static MarketingSettingsService& instance();

  // The current organization's settings; none without an organization or its row. Errors reach
  // the caller.
  base::Future<std::optional<MarketingSettings>> getSettings();
  // The same for a given client and organization (the sync pass brings its own).
  static base::Future<std::optional<MarketingSettings>> settingsOf(
      std::shared_ptr<supabase::SupabaseClient> client, std::optional<std::string> organizationId);

 private:
  MarketingSettingsService() = default;
};

// Review requests come with the marketing area; until then they say so.
class ReviewRequestService {
 public:
  static ReviewRequestService& instance();
  // The sentence to show; never sends.
  base::Future<std::optional<std::string>> sendForJob(std::int64_t jobId);
  // Does nothing yet.
  base::Future<void> _maybeAutoSchedule(std::int64_t jobId);

  static constexpr const char* kNotAvailable = "Review requests are not available yet.";

 private:
  ReviewRequestService() = default;
};

}  // namespace app
