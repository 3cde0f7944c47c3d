// The inbox of what customers send from the storefront: orders, configurations and feature
// requests on three tabs, with their status changes, decisions and promotion to the catalog.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class ShowRequestsService;
class ShowStorefrontService;

struct ShowRequestsServices {
  ShowRequestsService* requests = nullptr;
  ShowStorefrontService* store = nullptr;
};

// Keys: "show-requests-tabs", "show-requests-retry", "order-" + id + "-" + status,
// "configuration-status-" + id, "feature-" + id + "-" + status, "feature-" + id + "-catalog",
// "decision-notes", "decision-hours", "decision-cost", "decision-save", "decision-cancel",
// "promote-product", "promote-name", "promote-price", "promote-add".
class ShowRequestsScreen : public ui::StatefulWidget {
 public:
  explicit ShowRequestsScreen(ShowRequestsServices services = {}, ui::Key key = {});
  ShowRequestsServices services;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
