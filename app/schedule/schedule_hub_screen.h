// "/schedule" and the "Schedule" tab: the signed-in person's banks, the ways to the time card,
// timesheets and calendars, the organization's upcoming leave and the person's own requests
// waiting for an answer; owners and administrators also reach the rules and the approvals.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/widget.h"

namespace app {

// What the hub reaches; an empty member uses the app's own.
struct ScheduleHubActions {
  std::function<base::Future<SyncContext>()> context;
  // Whether the banner, "Accrual rules" and "Approvals" are shown.
  std::function<bool()> canManage;
  // Pushes a route and completes when its page has closed.
  std::function<base::Future<void>(ui::BuildContext&, std::string location)> open;
  // The request sheet; gives the filed request, none when closed without filing.
  std::function<base::Future<std::optional<PtoRequest>>(ui::BuildContext&, std::vector<PtoPolicy>)>
      requestSheet;
  // Covers the jobs of the person out sick; `personName` is a real name, never "You".
  std::function<base::Future<void>(ui::BuildContext&, PtoRequest, std::string personName)>
      coverSick;
};

class ScheduleHubScreen : public ui::StatefulWidget {
 public:
  explicit ScheduleHubScreen(ScheduleHubActions actions = {}, ui::Key key = {});
  ScheduleHubActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The hours of a bank chip: no decimals when whole, else one (40 hrs, 12.5 hrs).
std::string scheduleHubChipHours(double hours);

// Keys: "hub-loading", "hub-list", "hub-error", "hub-request", "hub-banner", the tiles
// "hub-time-card", "hub-timesheets", "hub-job-calendar", "hub-who-is-off", "hub-rules",
// "hub-approvals"; per request id N the row "hub-request-N" and its "hub-cancel-N".

}  // namespace app
