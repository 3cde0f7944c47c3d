// The Support tab's page: one card per customer-care tool the user's access areas allow, and how
// many appointment requests are waiting.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

class CustomerSupportScreen : public ui::StatefulWidget {
 public:
  // The organization's appointment requests; fails when they cannot be read.
  using RequestLoader = std::function<base::Future<std::vector<base::Json>>()>;

  // Without a loader the requests come from PortalBookingService.
  explicit CustomerSupportScreen(RequestLoader loadRequests = {}, ui::Key key = {});
  RequestLoader loadRequests;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
