// The campaigns home: the last 30 days' e-mail figures, the e-mail campaigns with what each can
// do next, and the postcard tab.
#pragma once

#include <memory>
#include <string>

#include "app/backend/supabase/database/tables/marketing_campaigns.h"
#include "engine/core/widget.h"

namespace app {

class CampaignsHubWidget : public ui::StatefulWidget {
 public:
  explicit CampaignsHubWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  // The line under a campaign's name, by its status.
  static std::string subtitleOf(const MarketingCampaignsRow& campaign);
};

}  // namespace app
