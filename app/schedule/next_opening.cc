/*
 * Searches a half-hour grid for the first slot in which the requested stations and trucks are free
 * and some candidate can work. The start is rounded up to the grid, and each grid point becomes a
 * slot with its calendar days and wall-clock minutes worked out in one zone. Equipment is tested
 * first, then each person's absences and other jobs, and last either the on-call windows or the
 * working hours with shop closures. Nothing is kept between searches except the constant default
 * week.
 */
#include "app/schedule/next_opening.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace app {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::local_days;
using std::chrono::microseconds;
using std::chrono::minutes;

constexpr minutes kGrid{30};

const std::vector<DayWindow>& defaultWeek() {
  static const std::vector<DayWindow> week = [] {
    std::vector<DayWindow> w;
    for (int day = 1; day <= 5; ++day) w.push_back({day, 8 * 60, 17 * 60, std::nullopt});
    return w;
  }();
  return week;
}

// What every candidate's tests read of one slot, worked out once per grid point.
struct Slot {
  base::DateTime start = kUnsetTime;
  base::DateTime end = kUnsetTime;
  local_days firstDay;  // the days the slot touches, by the zone's calendar
  local_days lastDay;
  bool sameDay = false;
  int weekday = 0;  // 0 = Sunday
  int startMinute = 0;
  int endMinute = 0;
};

// Turns the two instants into wall-clock values once. For 22:00 plus 120 minutes, endDay is the
// next day and endMinute is 0, yet lastDay stays the first day.
Slot slotAt(const intl::TimeZone& zone, base::DateTime start, minutes length) {
  Slot s;
  s.start = start;
  s.end = start.add(length);
  const intl::WallClock a = zone.wallClock(s.start);
  const intl::WallClock b = zone.wallClock(s.end);
  s.firstDay = floor<days>(a);
  const local_days endDay = floor<days>(b);
  s.sameDay = s.firstDay == endDay;
  s.weekday = static_cast<int>(std::chrono::weekday(s.firstDay).c_encoding());
  s.startMinute = static_cast<int>(floor<minutes>(a - s.firstDay).count());
  s.endMinute = static_cast<int>(floor<minutes>(b - endDay).count());
  // A slot ending exactly at midnight does not touch the next day.
  s.lastDay = (b == endDay && s.end.isAfter(s.start)) ? endDay - days(1) : endDay;
  // If the clock goes back to midnight during the slot, it can end at 00:00 of the day it began,
  // and the step back above would put lastDay before firstDay.
  if (s.lastDay < s.firstDay) s.lastDay = s.firstDay;
  return s;
}

// The first grid point at or after t. Stepped on the instant, so that a day with a clock
// change neither starts the grid an hour late nor offers a time before t.
base::DateTime ceilToGrid(const intl::TimeZone& zone, base::DateTime t) {
  // At 09:10 the step is 20 minutes; at 14:00:30 the minute is on the grid but 30 seconds are
  // over, so the step is 29 minutes 30 seconds, to 14:30.
  const intl::WallClock wall = zone.wallClock(t);
  const auto minute = floor<minutes>(wall);
  const microseconds belowMinute = wall - minute;
  const auto minuteOfDay = (minute - floor<days>(wall)).count();
  microseconds step(0);
  if (minuteOfDay % 30 != 0) {
    step = minutes(30 - minuteOfDay % 30) - belowMinute;
  } else if (belowMinute.count() != 0) {
    step = kGrid - belowMinute;
  }
  return t.add(step);
}

// Ends are exclusive: a job from 10:00 to 11:00 leaves a slot starting at 11:00 free.
bool overlaps(const base::DateTime& aStart, const base::DateTime& aEnd,
              const base::DateTime& bStart, const base::DateTime& bEnd) {
  return aStart.isBefore(bEnd) && bStart.isBefore(aEnd);
}

// Which of an interval's ids names what it blocks.
using Holder = std::optional<std::int64_t> BusyInterval::*;

bool overlapsId(const std::vector<BusyInterval>& busy, const Slot& slot, Holder holder,
                std::int64_t id) {
  for (const BusyInterval& b : busy) {
    // An unset id compares unequal to any number, so intervals that block something else are
    // passed over.
    if (b.*holder == id && overlaps(slot.start, slot.end, b.start, b.end)) return true;
  }
  return false;
}

// One busy station or truck rules the slot out for everybody.
bool holds(const NextOpeningRequest& r, const Slot& slot) {
  for (std::int64_t id : r.resourceIds)
    if (overlapsId(r.busy, slot, &BusyInterval::resourceId, id)) return false;
  for (std::int64_t id : r.truckIds)
    if (overlapsId(r.busy, slot, &BusyInterval::truckId, id)) return false;
  return true;
}

// Applies to emergencies as well as normal jobs, unlike shop closures.
bool personIsOut(std::int64_t technicianId, const Slot& slot, const NextOpeningRequest& r) {
  for (const ClosedWindow& c : r.closures) {
    if (c.technicianId == technicianId && overlaps(slot.start, slot.end, c.start, c.end))
      return true;
  }
  // By calendar days: a day with a clock change is not 24 hours long.
  for (const DayOff& off : r.daysOff) {
    if (off.technicianId != technicianId) continue;
    // Keeps the day number and only relabels it as local, so no zone offset can shift the date.
    const local_days first(std::chrono::sys_days(off.startsOn).time_since_epoch());
    const local_days last(std::chrono::sys_days(off.endsOn).time_since_epoch());
    // A range whose end lies before its start blocks nothing.
    if (first <= last && first <= slot.lastDay && last >= slot.firstDay) return true;
  }
  return false;
}

bool inWorkWindow(std::int64_t technicianId, const Slot& slot,
                  const std::vector<DayWindow>& windows) {
  if (!slot.sameDay) return false;
  // One window of their own, on any weekday, replaces the shop's hours for the whole week.
  // Somebody with only a Monday window is not available on Tuesday.
  const bool own = std::any_of(windows.begin(), windows.end(),
                               [&](const DayWindow& w) { return w.technicianId == technicianId; });
  for (const DayWindow& w : windows) {
    const bool counts = own ? w.technicianId == technicianId : !w.technicianId.has_value();
    // The slot must fit in a single window; two adjoining windows are not joined.
    if (counts && w.weekday == slot.weekday && slot.startMinute >= w.startMinute &&
        slot.endMinute <= w.endMinute)
      return true;
  }
  return false;
}

// The whole slot must lie in one on-call window, though it may share either edge.
bool onCallCovers(std::int64_t technicianId, const Slot& slot,
                  const std::vector<OnCallWindow>& onCall) {
  for (const OnCallWindow& w : onCall) {
    if (w.technicianId == technicianId && !w.start.isAfter(slot.start) && !w.end.isBefore(slot.end))
      return true;
  }
  return false;
}

bool shopClosed(const Slot& slot, const std::vector<ClosedWindow>& closures) {
  for (const ClosedWindow& c : closures) {
    if (!c.technicianId && overlaps(slot.start, slot.end, c.start, c.end)) return true;
  }
  return false;
}

}  // namespace

int NextOpeningSearch::durationMinutes(std::optional<double> estimatedHours) {
  if (!estimatedHours || std::isnan(*estimatedHours) || *estimatedHours <= 0) return 30;
  // 1.26 hours is 75.6 minutes and becomes 76; 0.1 hours becomes 6 and is raised to 30 below.
  const double m = std::round(*estimatedHours * 60.0);
  // Checked before the cast, because converting a double outside the range of int is undefined.
  // Infinity ends here too.
  if (m >= static_cast<double>(INT_MAX)) return INT_MAX;
  return std::max(30, static_cast<int>(m));
}

std::optional<NextOpening> NextOpeningSearch::find(const NextOpeningRequest& r) {
  const minutes length(std::max(30, r.durationMinutes));
  const std::vector<DayWindow>& windows = r.hours.empty() ? defaultWeek() : r.hours;
  if (!r.until.isAfter(r.from)) return std::nullopt;

  // Pointers into the request's crew, in crew order; the order of technicianIds has no influence.
  std::vector<const CrewMember*> candidates;
  for (const CrewMember& m : r.crew) {
    if (r.technicianIds.empty() ||
        std::find(r.technicianIds.begin(), r.technicianIds.end(), m.id) != r.technicianIds.end())
      candidates.push_back(&m);
  }
  if (candidates.empty()) return std::nullopt;

  const intl::TimeZone zone = r.timeZone ? *r.timeZone : intl::TimeZone::host();
  // Steps are 30 minutes of elapsed time, and only the start is held against the horizon, so a
  // slot may end after it.
  for (base::DateTime t = ceilToGrid(zone, r.from); t.isBefore(r.until); t = t.add(kGrid)) {
    const Slot slot = slotAt(zone, t, length);
    if (!holds(r, slot)) continue;
    for (const CrewMember* c : candidates) {
      if (personIsOut(c->id, slot, r)) continue;
      if (overlapsId(r.busy, slot, &BusyInterval::technicianId, c->id)) continue;
      const bool fits = r.emergency
                            ? onCallCovers(c->id, slot, r.onCall)
                            : inWorkWindow(c->id, slot, windows) && !shopClosed(slot, r.closures);
      if (fits) return NextOpening{t, c->id, c->fullName, r.emergency};
    }
  }
  return std::nullopt;
}

}  // namespace app
