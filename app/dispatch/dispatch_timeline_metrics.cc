/*
 * Converts between clock times and pixels. covering() picks the hours to show, topForTime places a
 * start and timeFromYOffset reads a position back; both work in local time, so they must keep the
 * same zone and scale.
 */
#include "app/dispatch/dispatch_timeline_metrics.h"

#include <algorithm>
#include <cmath>

namespace app {

DispatchTimelineMetrics DispatchTimelineMetrics::covering(
    const std::vector<base::DateTime>& times) {
  int start = 5, end = 21;
  for (const auto& t : times) {
    const base::DateTime local = t.toLocal();
    if (local.hour() < start) start = local.hour();
    // A start at 22:10 gives 23, so the scale ends after it; one at 21:00 leaves the end at 21.
    const int candidate = local.hour() + (local.minute() > 0 ? 1 : 0);
    if (candidate > end) end = std::clamp(candidate, start + 1, 24);
  }
  if (end <= start) end = std::clamp(start + 1, 1, 24);
  return {start, end};
}

double DispatchTimelineMetrics::topForTime(const base::DateTime& time) const {
  const base::DateTime local = time.toLocal();
  return ((local.hour() - startHour) * 60 + local.minute()) / 60.0 * kHourHeight;
}

base::DateTime DispatchTimelineMetrics::timeFromYOffset(const base::DateTime& day, double y) const {
  const base::DateTime date = day.toLocal();
  if (!std::isfinite(y))
    return base::DateTime::local(date.year(), date.month(), date.day(), startHour);
  const double minutes = std::round(y / kHourHeight * 60);
  const double slots = std::round(minutes / 30);
  // The last slot begins half an hour before the end: on a scale of 5 to 21, y = 832 is 960
  // minutes, is held to 930 and gives 20:30.
  const int offset =
      static_cast<int>(std::clamp(slots * 30, 0.0, (endHour - startHour) * 60.0 - 30));
  return base::DateTime::local(date.year(), date.month(), date.day(), startHour + offset / 60,
                               offset % 60);
}

std::vector<int> DispatchTimelineMetrics::hourLabels() const {
  std::vector<int> hours;
  for (int h = startHour; h < endHour; ++h) hours.push_back(h);
  return hours;
}

double DispatchTimelineLayout::heightForJob(std::optional<double> estimatedHours) {
  double hours = estimatedHours && std::isfinite(*estimatedHours) ? *estimatedHours : 1.0;
  return std::clamp(hours, 0.5, 8.0) * DispatchTimelineMetrics::kHourHeight;
}

}  // namespace app
