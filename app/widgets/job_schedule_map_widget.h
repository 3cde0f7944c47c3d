// The jobs of one day, or of one Monday-to-Sunday week, as pins on a street map: coloured and
// labelled by their hours, nearby jobs offered as a batch route, a card for the tapped pin, and
// long-pressed pins collected into a route for the maps application. With a header it steps
// through days or weeks; in the dispatch board's split view it shows the board's day alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services/maps/job_map_planning_service.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct JobScheduleMapProps {
  ui::Key key;
  base::DateTime initialDay;
  bool showHeader = true;
  bool showDayWeekToggle = true;
  // "Job" on the pin card calls it instead of opening the job page.
  std::function<void(const MapJobPin&)> onPinTap;
};

class JobScheduleMapWidget : public ui::StatefulWidget {
 public:
  explicit JobScheduleMapWidget(JobScheduleMapProps props)
      : ui::StatefulWidget(props.key), props(std::move(props)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  JobScheduleMapProps props;
};

// What the view shows, apart from the widgets.
namespace job_map {
// Why a map has no pin, from the day's load details (none in week mode).
std::string emptyPinsMessage(const std::optional<PinLoadMeta>& meta, bool weekView);
// The chosen pins, in the order of `pins`.
std::vector<MapJobPin> routePins(const std::vector<MapJobPin>& pins,
                                 const std::set<std::string>& chosen);
// "3h": the hours rounded, 2 without.
std::string hoursLabel(const MapJobPin& pin);
// The number with that many decimals ("4.2").
std::string fixed(double value, int decimals);
// "3 jobs within 4.2 km (7h total) — batch route?"
std::string clusterText(const NearbyJobCluster& cluster);
}  // namespace job_map

// Keys: the map "job-map", a pin "job-map-pin-<jobId>" (at its place in the list when the id is
// empty), the message card "job-map-message", the batch banner "job-map-cluster", its button
// "job-map-cluster-route", the pin card "job-map-pin-card" with "job-map-card-maps",
// "job-map-card-route" and "job-map-card-job", the route button "job-map-open-route", the header
// title "job-map-title", its buttons "job-map-previous", "job-map-next", "job-map-calendar", the
// chips "job-map-day" and "job-map-week", the count "job-map-selected", the legend
// "job-map-legend".

}  // namespace app
