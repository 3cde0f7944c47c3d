// The client page's "Activity" card: one list, newest first, of a client's text messages, calls,
// review requests, quotes, jobs, booking requests and service agreements, read straight from the
// backend for the current organization. It only reads and keeps nothing between loads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/client_activity_timeline.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Reads the sources one after another for the current organization and the client (a backend
// id): every item of each source that could be read, in source order, neither sorted nor capped.
// A source whose read or rows fail adds what it made before the failure and no more. Nothing
// without a current organization. `tables` names another table for a source.
base::Future<std::vector<ActivityItem>> readClientActivity(
    std::int64_t clientId, std::map<ActivitySource, std::string> tables = {});

using ClientActivityReader =
    std::function<base::Future<std::vector<ActivityItem>>(std::int64_t clientId)>;

class ClientActivityTimelineCard : public ui::StatefulWidget {
 public:
  // `clientId` is the client's backend id; `reader` defaults to readClientActivity.
  explicit ClientActivityTimelineCard(std::int64_t clientId, ui::Key key = {},
                                      ClientActivityReader reader = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t clientId;
  ClientActivityReader reader;
};

// Keys: "activity-loading" (the bar while a load runs), "activity-header" (taps toggle the list),
// "activity-count", "activity-toggle", per item "activity-item-" + its place in the list, with
// "activity-item-time-" + place.

}  // namespace app
