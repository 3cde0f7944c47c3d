// Everything the next-opening search needs for one job, read from the backend (and the device's
// unsynced jobs) at the moment of the search; the organization's on-call windows; and the
// writing of a chosen opening onto a job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/next_opening.h"
#include "app/services/resources/assigned_resource.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

class SchedulingService;
struct SyncContext;

class NextOpeningService {
 public:
  // Over the app's scheduling service.
  static NextOpeningService& instance();
  // Works on the scheduling service's context (device database, backend, organization).
  explicit NextOpeningService(SchedulingService& scheduling);

  static constexpr base::Duration kHorizon = std::chrono::hours(24 * 30);

  // The active technicians with a non-blank name, in the roster's order (Z to A), names
  // trimmed. Errors reach the caller.
  base::Future<std::vector<CrewMember>> listCrew();

  // Every input of a search from `from` over the next 30 days. `jobId` is the local id of the
  // job being planned, which never blocks itself. Errors of any read reach the caller, except
  // the on-call windows' (none then).
  base::Future<NextOpeningRequest> request(std::vector<AssignedResource> resources, bool emergency,
                                           std::optional<double> estimatedHours,
                                           base::DateTime from, std::optional<std::string> jobId);
  base::Future<std::optional<NextOpening>> find(std::vector<AssignedResource> resources,
                                                bool emergency,
                                                std::optional<double> estimatedHours,
                                                base::DateTime from,
                                                std::optional<std::string> jobId);

  // The opening's start becomes the job's date (device first, backend in the background). On the
  // backend the opening's technician joins the crew in place of its first technician, unless
  // already on it; a job only on the device keeps its crew. Errors reach the caller.
  base::Future<void> applyToJob(std::string jobId, NextOpening opening);

  // The windows that end after `from` (default: 24 hours ago) and start before `until`
  // (default: `from` plus 60 days), latest start first, with the technicians' names. Never fails:
  // a failure is printed and gives none.
  base::Future<std::vector<OnCallWindow>> listOnCall(std::optional<base::DateTime> from = {},
                                                     std::optional<base::DateTime> until = {});
  // Fails with "Sign in before saving on-call coverage." without an organization and with
  // "On-call coverage must end after it starts." when end is not after start.
  base::Future<void> addOnCall(std::int64_t technicianId, base::DateTime start, base::DateTime end);
  // Without an organization nothing happens. Errors reach the caller.
  base::Future<void> deleteOnCall(std::int64_t id);

  // Working hours from rows of the booking rules: inactive rows (a null `active` counts as
  // active), rows with an unreadable weekday or time, and rows that do not end after they start
  // are left out.
  static std::vector<DayWindow> windowsFromRules(const base::Json& rows);

  // The crew once the opening's technician is on it: unchanged when it already is, else in place
  // of the first technician (or added when there is none). Other resources stay as they are.
  static std::vector<AssignedResource> withTechnician(std::vector<AssignedResource> resources,
                                                      const NextOpening& opening);

 private:
  SchedulingService& scheduling_;
};

}  // namespace app
