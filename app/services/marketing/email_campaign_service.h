// Marketing campaigns: stored, counted, sent and measured for the current organization. The
// backend decides who a filter reaches and does the sending.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/marketing_campaigns.h"
#include "app/services/marketing/campaign_segment_filter.h"
#include "base/future.h"

namespace app {

struct CampaignRecipientPreview {
  std::int64_t clientId = 0;
  std::string name;
  std::optional<std::string> email;

  // "client_id" is required.
  static CampaignRecipientPreview fromJson(const base::Json& row);
};

struct CampaignHubInsights {
  std::int64_t clientsBooked = 0;
  std::int64_t failed30d = 0;
  std::int64_t sent30d = 0;
  bool operator==(const CampaignHubInsights&) const = default;
};

struct CampaignChanges {
  std::optional<std::string> name;
  std::optional<std::string> subject;
  std::optional<std::string> bodyText;
  std::optional<CampaignSegmentFilter> segmentFilter;
  std::optional<std::string> status;
  // Written together: an edited draft that becomes an automation.
  std::optional<std::string> automationTrigger;
  std::optional<std::int64_t> automationTriggerDays;
};

class EmailCampaignService {
 public:
  static EmailCampaignService& instance();

  // The new campaign's id; none without an organization.
  base::Future<std::optional<std::int64_t>> createCampaign(
      std::string name, std::string subject, std::string bodyText, CampaignSegmentFilter filter,
      std::optional<std::int64_t> serviceId = {}, std::optional<std::string> automationTrigger = {},
      std::optional<std::int64_t> automationTriggerDays = {});
  base::Future<void> updateCampaign(std::int64_t campaignId, CampaignChanges changes);
  base::Future<std::optional<MarketingCampaignsRow>> getCampaign(std::int64_t campaignId);
  // Every channel, newest first.
  base::Future<std::vector<MarketingCampaignsRow>> listCampaigns();
  base::Future<void> deleteCampaign(std::int64_t campaignId);
  base::Future<void> pauseAutomation(std::int64_t campaignId);
  base::Future<void> resumeAutomation(std::int64_t campaignId);
  // None when sent, else the text to show; never raises.
  base::Future<std::optional<std::string>> sendNow(std::int64_t campaignId);
  // Never raise: 0 or an empty list on failure.
  base::Future<std::int64_t> countSegment(CampaignSegmentFilter filter);
  base::Future<std::vector<CampaignRecipientPreview>> previewSegment(CampaignSegmentFilter filter);
  // The same audience; a failed read reaches the caller.
  base::Future<std::vector<CampaignRecipientPreview>> resolveSegment(CampaignSegmentFilter filter);
  // How many clients the campaign reached opened a job after its send.
  base::Future<std::int64_t> jobsBookedSince(MarketingCampaignsRow campaign);
  // The last 30 days' e-mail campaigns: sent, failed, and clients who booked after them.
  base::Future<CampaignHubInsights> hubInsights();

  static constexpr const char* kAdminsOnly = "Only admins can send campaigns.";
  static constexpr const char* kCouldNotSend =
      "Could not send campaign. Deploy send-marketing-campaign.";

 private:
  EmailCampaignService() = default;
  base::Future<base::Json> bookedByCampaign(std::vector<std::int64_t> campaignIds);
};

}  // namespace app
