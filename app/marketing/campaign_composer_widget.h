// Writing and aiming an e-mail campaign: a template to start from, the texts, the service it
// offers, who gets it, a reach figure, and a one-time send or an automated win-back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/services/marketing/campaign_segment_filter.h"
#include "engine/core/widget.h"

namespace app {

struct CampaignTemplate {
  const char* key;
  const char* label;
  const char* subject;
  std::string message;
  std::optional<CampaignSegmentFilter> filter;

  // The four, in the order the screen offers them.
  static const std::vector<CampaignTemplate>& all();
};

class CampaignComposerWidget : public ui::StatefulWidget {
 public:
  // None, or below 1: a new campaign.
  explicit CampaignComposerWidget(std::optional<std::int64_t> campaignId = {}, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::optional<std::int64_t> campaignId;
};

}  // namespace app
