// "/schedule/availability": who is off, day by day, on a week or month calendar; the list under it
// names everyone off on the selected day. It only reads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"
#include "engine/core/widget.h"

namespace app {

// The days a page loads, both included: the month before the day's month to the month after it.
struct AvailabilityWindow {
  base::DateTime from;  // local midnight of the first day
  base::DateTime to;    // local midnight of the last day
};
AvailabilityWindow availabilityWindow(const base::DateTime& day);

// Requests by the local midnight of each of their days inside the window, in the order given.
using AvailabilityDayMap = std::map<base::DateTime, std::vector<PtoRequest>>;
AvailabilityDayMap availabilityDayMap(const std::vector<PtoRequest>& requests,
                                      const AvailabilityWindow& window);

// What the screen reaches; an empty member uses the app's own.
struct AvailabilityCalendarActions {
  std::function<base::Future<SyncContext>()> context;
  // The requests of a window (PtoService::requestsOverlapping).
  std::function<base::Future<std::vector<PtoRequest>>(SyncContext, base::DateTime from,
                                                      base::DateTime to)>
      requests;
};

// The window's read and its day map: the load of one page.
base::Future<AvailabilityDayMap> loadAvailabilityDays(AvailabilityCalendarActions actions,
                                                      SyncContext ctx, base::DateTime day);

class AvailabilityCalendarScreen : public ui::StatefulWidget {
 public:
  explicit AvailabilityCalendarScreen(AvailabilityCalendarActions actions = {}, ui::Key key = {});
  AvailabilityCalendarActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "availability-calendar", "availability-format", "availability-today",
// "availability-loading", "availability-day", "availability-empty"; per request id N the card
// "availability-request-N"; per shown day the dots "availability-dot-yyyy-MM-dd-I" (I from 0).

}  // namespace app
