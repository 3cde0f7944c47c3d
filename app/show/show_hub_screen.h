// The storefront area's landing page: whether the public store is live and where, how many
// requests wait, and a tile for every storefront screen.
#pragma once

#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

class ShowStorefrontService;
class ShowRequestsService;
class ShowStorefrontsService;

// Null members use the process-wide services.
struct ShowHubServices {
  ShowStorefrontService* store = nullptr;
  ShowRequestsService* requests = nullptr;
  ShowStorefrontsService* storefronts = nullptr;
};

// Texts the hub derives from its counts.
std::string showInboxSubtitle(int openOrders, int newConfigurations, int openFeatureRequests);
std::string showExtraWebsitesText(int count);
std::string showBadgeText(int count);

// Keys: "show-hub-list", "show-hub-store-card", "show-hub-tile" + the path it opens,
// "show-hub-badge".
class ShowHubScreen : public ui::StatefulWidget {
 public:
  explicit ShowHubScreen(ShowHubServices services = {}, ui::Key key = {});
  ShowHubServices services;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
