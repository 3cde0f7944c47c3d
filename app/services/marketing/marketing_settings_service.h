// The organization's marketing settings: review links and rules, the job reminder switch and
// lead time, and the booking page's texts; columns of its `organizations` row.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "platform/supabase/supabase_client.h"

namespace app {

struct MarketingSettings {
  std::string organizationId;  // the row's "id"; empty when null
  bool reviewRequestsEnabled = false;
  std::optional<std::string> googleReviewUrl;
  std::optional<std::string> yelpReviewUrl;
  std::optional<std::string> facebookReviewUrl;
  std::optional<std::string> reviewRequestMessage;
  bool autoSendReviewAfterSignoff = true;
  int reviewRequestDelayHours = 0;
  bool autoSendJobReminders = true;  // `auto_send_job_reminders`, on when null
  int jobReminderHoursBefore = 24;   // `job_reminder_hours_before`, 24 when null
  bool portalBookingEnabled = false;
  std::optional<std::string> portalBookingHeadline;
  std::optional<std::string> portalBookingWelcome;
  std::optional<std::string> bookingSlug;  // "slug", else "quote_portal_slug"; never written
  std::vector<std::string> bookingServices;

  static constexpr int kMaxReviewDelayHours = 168;

  // A defaulted switch or number column of another JSON type than its own raises.
  static MarketingSettings fromOrgRow(const base::Json& row);
  // The organization row's update, "updated_at" now in UTC.
  base::Json toUpdatePayload() const;
  // The review request text, without its link.
  std::string buildReviewMessage(const std::string& businessName) const;
  // The first review link set: Google, Yelp, then Facebook.
  std::optional<std::string> primaryReviewUrl() const;

  bool operator==(const MarketingSettings&) const = default;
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
  // Owners and admins only: others get kAdminsOnly raised and nothing is sent.
  base::Future<void> updateSettings(MarketingSettings settings);

  static constexpr const char* kAdminsOnly = "Only admins can update marketing settings.";

 private:
  MarketingSettingsService() = default;
};

}  // namespace app
