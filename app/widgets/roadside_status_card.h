// One of the customer's roadside requests in the portal, read-only: the service, its progress in
// the customer's words, the promised arrival, where it is, and the photos sent and of the work.
#pragma once

#include <memory>
#include <string_view>

#include "app/services/roadside/portal_roadside_service.h"
#include "engine/core/widget.h"

namespace app {

// The customer's line for a status.
std::string_view roadsideStatusSentence(RoadsideStatus status);

// Keys: "roadside-status-chip", "roadside-eta", "roadside-location", "roadside-sent-photos",
// "roadside-finished-photos", each thumbnail "roadside-photo-<strip>-<index>".
class RoadsideStatusCard : public ui::StatelessWidget {
 public:
  explicit RoadsideStatusCard(PortalRoadsideCall call, ui::Key key = {});
  ui::Widget build(ui::BuildContext& context) const override;

  PortalRoadsideCall call;
};

}  // namespace app
