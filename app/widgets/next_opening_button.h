// The next-opening panel of job screens: looks up the next open time of the job, shows it and
// hands it to the host; below it, the organization's on-call coverage, listed, added and removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/next_opening.h"
#include "app/services/resources/assigned_resource.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What the panel reads and writes; an empty member uses NextOpeningService.
struct NextOpeningActions {
  std::function<base::Future<std::optional<NextOpening>>(
      std::vector<AssignedResource> resources, bool emergency, std::optional<double> estimatedHours,
      base::DateTime from, std::optional<std::string> jobId)>
      find;
  std::function<base::Future<std::vector<CrewMember>>()> listCrew;
  std::function<base::Future<std::vector<OnCallWindow>>()> listOnCall;
  std::function<base::Future<void>(std::int64_t technicianId, base::DateTime start,
                                   base::DateTime end)>
      addOnCall;
  std::function<base::Future<void>(std::int64_t id)> deleteOnCall;
};

struct NextOpeningButtonProps {
  ui::Key key;
  // What the job needs: the list itself, or a loader of the job's assigned resources (awaited at
  // each search and used instead of the list).
  std::vector<AssignedResource> resources;
  std::function<base::Future<std::vector<AssignedResource>>()> loadResources;
  // The job's estimate, and a reader of it that wins when it gives a value.
  std::optional<double> fallbackHours;
  std::function<std::optional<double>()> estimatedHours;
  base::DateTime earliestStart = base::DateTime::fromMicrosecondsSinceEpoch(0);
  // The job's local id, so that the job does not block itself.
  std::optional<std::string> jobId;
  // "Use this time"; a failed future shows that the time could not be scheduled.
  std::function<base::Future<void>(NextOpening)> onUse;
  NextOpeningActions actions;
};
ui::Widget NextOpeningButton(NextOpeningButtonProps p);

// One on-call window as the panel lists it: "Ann · Fri, Mar 5 6:00 PM – Sat, Mar 6 6:00 AM".
std::string onCallRangeText(const OnCallWindow& window);

}  // namespace app
