// The page of the "Support" tab: cards that lead to the tools a company looks after its own
// customers with, as far as the user's access areas allow, and the live count of appointment
// requests. Help with the app itself is one link away.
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
