// The earliest time within a horizon at which somebody of a crew can take a job while the job's
// stations, tools and trucks are free: in working hours outside shop closures, or, for an
// emergency, inside the technicians' on-call windows. A pure computation over one request; the
// inputs are loaded and the result is applied elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/intl/time_zone.h"

namespace app {

inline const base::DateTime kUnsetTime = base::DateTime::fromMicrosecondsSinceEpoch(0);

struct CrewMember {
  std::int64_t id = 0;
  std::string fullName;
  std::optional<std::string> userId;  // matches time-off requests
};

// Open hours of one weekday (0 = Sunday ... 6 = Saturday), in minutes after midnight; without a
// technician the window is the whole shop's.
struct DayWindow {
  int weekday = 0;
  int startMinute = 0;
  int endMinute = 0;
  std::optional<std::int64_t> technicianId;
};

// Without a technician the shop is closed; with one, that technician is away.
struct ClosedWindow {
  base::DateTime start = kUnsetTime;
  base::DateTime end = kUnsetTime;
  std::optional<std::int64_t> technicianId;
};

// Approved time off, both days included.
struct DayOff {
  std::int64_t technicianId = 0;
  std::chrono::year_month_day startsOn;
  std::chrono::year_month_day endsOn;
};

struct OnCallWindow {
  std::optional<std::int64_t> id;
  std::int64_t technicianId = 0;
  base::DateTime start = kUnsetTime;
  base::DateTime end = kUnsetTime;
  std::string technicianName;  // empty when the technician is not in the crew
};

// Time taken by another job; exactly one of the three ids is set.
struct BusyInterval {
  base::DateTime start = kUnsetTime;
  base::DateTime end = kUnsetTime;
  std::optional<std::int64_t> technicianId;
  std::optional<std::int64_t> resourceId;
  std::optional<std::int64_t> truckId;
};

struct NextOpeningRequest {
  base::DateTime from = kUnsetTime;
  int durationMinutes = 30;
  base::DateTime until = kUnsetTime;  // no slot starts at or after it
  bool emergency = false;
  int stepMinutes = 30;  // the grid is 30 minutes whatever this says
  std::vector<std::int64_t> resourceIds;
  std::vector<std::int64_t> truckIds;
  std::vector<std::int64_t> technicianIds;  // when not empty, only these are candidates
  std::vector<DayWindow> hours;             // empty: Monday to Friday, 08:00 to 17:00
  std::vector<ClosedWindow> closures;
  std::vector<DayOff> daysOff;
  std::vector<OnCallWindow> onCall;
  std::vector<BusyInterval> busy;
  std::vector<CrewMember> crew;  // in order of preference
  // The zone whose wall clock the hours, days off and the half-hour grid are read in: the shop's,
  // so that a device elsewhere offers the shop's times. Unset: the device's zone.
  std::optional<intl::TimeZone> timeZone;
};

// One open time found for a job.
struct NextOpening {
  base::DateTime start = kUnsetTime;
  std::int64_t technicianId = 0;
  std::string technicianName;
  bool onCall = false;
};

class NextOpeningSearch {
 public:
  // Time runs in the outer loop and people in the inner one: the earliest slot wins, and within
  // it the first suitable candidate in crew order. std::nullopt when nothing is free in time.
  static std::optional<NextOpening> find(const NextOpeningRequest& request);

  // The slot length of a job of these estimated hours: 30 minutes for none, zero or less, and
  // at least 30.
  static int durationMinutes(std::optional<double> estimatedHours);
};

}  // namespace app
