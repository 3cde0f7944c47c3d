/*
 * Works out new start times without saving them. Each section is handled alone: its jobs with
 * coordinates are sorted by start, JobMapPlanningService::optimizeRoute orders them, and a running
 * slot then gives each one its start. The caller gets only the moves and has to apply them.
 */
#include "app/dispatch/dispatch_route_plan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/services/maps/job_map_planning_service.h"

namespace app {

namespace {

constexpr int kMinutesWithoutEstimate = 90;
constexpr int kShortestStop = 30;
constexpr int kLongestStop = 240;
// A start this close to its slot is left alone, so a route that is nearly right is not rewritten.
constexpr std::int64_t kRewriteFromMinutes = 5;

}  // namespace

int dispatchRouteStopMinutes(std::optional<double> estimatedHours) {
  if (!estimatedHours || !std::isfinite(*estimatedHours)) return kMinutesWithoutEstimate;
  // 0.625 hours is 37.5 minutes and gives 38; 0.2 hours is 12 and gives 30. The limits are applied
  // before the cast, so a huge estimate cannot overflow the int.
  const double minutes = std::floor(*estimatedHours * 60 + 0.5);
  return static_cast<int>(std::clamp(minutes, double(kShortestStop), double(kLongestStop)));
}

std::vector<DispatchRouteMove> planDispatchRoutes(const std::vector<DispatchListSection>& sections,
                                                  const std::vector<TechLocationPin>& pins) {
  std::vector<DispatchRouteMove> moves;
  for (const auto& section : sections) {
    std::vector<DispatchBoardEntry> jobs;
    // Jobs without both coordinates keep their start and take no time in the route.
    for (const auto& e : section.entries)
      if (e.latitude && e.longitude) jobs.push_back(e);
    if (jobs.size() < 2) continue;
    // jobs.front() must be the earliest job: it gives both the first slot and the technician whose
    // position starts the route.
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
      return a.scheduledAt.microsecondsSinceEpoch() < b.scheduledAt.microsecondsSinceEpoch();
    });
    std::optional<double> startLat, startLng;
    if (const auto pin = pinOfEntryTechnician(jobs.front(), pins)) {
      startLat = pin->latitude;
      startLng = pin->longitude;
    }
    std::vector<MapJobPin> stops;
    for (const auto& e : jobs)
      stops.push_back({.jobId = e.jobId,
                       .clientId = "",
                       .title = e.title,
                       .displayName = e.clientName,
                       .address = e.address.value_or(""),
                       .lat = *e.latitude,
                       .lng = *e.longitude,
                       .estimatedHours = e.estimatedHours});
    std::vector<bool> placed(jobs.size(), false);
    // With stops of 60 and 90 minutes from 8:00, the slots are 8:00, 9:00 and 10:30.
    base::DateTime slot = jobs.front().scheduledAt;
    for (const auto& step : JobMapPlanningService::optimizeRoute(stops, startLat, startLng)) {
      // The first job of that id not placed yet: jobs without an id each keep a stop of their own.
      std::size_t i = 0;
      while (i < jobs.size() && (placed[i] || jobs[i].jobId != step.pin.jobId)) ++i;
      if (i == jobs.size()) continue;
      placed[i] = true;
      const auto& job = jobs[i];
      // The division drops the seconds, so a start 4 minutes 59 seconds off counts as 4 and is
      // left alone.
      const std::int64_t minutesOff =
          (job.scheduledAt.microsecondsSinceEpoch() - slot.microsecondsSinceEpoch()) / 60'000'000;
      if (std::llabs(minutesOff) >= kRewriteFromMinutes) moves.push_back({job, slot});
      // The slot moves on even when the job was not rewritten, and from the slot rather than from
      // the job's own start.
      slot = slot.add(std::chrono::minutes(dispatchRouteStopMinutes(job.estimatedHours)));
    }
  }
  return moves;
}

}  // namespace app
