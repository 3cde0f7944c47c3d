// The hour scale both dispatch timelines share (52 px an hour) and the height of a job's block.
#pragma once

#include <optional>
#include <vector>

#include "base/time.h"

namespace app {

struct DispatchTimelineMetrics {
  static constexpr double kHourHeight = 52;

  int startHour = 5;  // 0..23, the first hour shown
  int endHour = 21;   // 1..24, above startHour: where the scale ends

  // 05:00 to 21:00, widened to the earliest start hour and to the hour after the latest start
  // (a start on the hour adds none). The end of a job never widens it.
  static DispatchTimelineMetrics covering(const std::vector<base::DateTime>& times);

  // Pixels from the top of a job area; the date and seconds are ignored.
  double topForTime(const base::DateTime& time) const;
  // The half hour nearest to y on the day's date, from the start hour to half an hour before
  // the end hour; the start hour for a position that is not a finite number.
  base::DateTime timeFromYOffset(const base::DateTime& day, double y) const;
  std::vector<int> hourLabels() const;
  double totalHeight() const { return (endHour - startHour) * kHourHeight; }

  bool operator==(const DispatchTimelineMetrics&) const = default;
};

struct DispatchTimelineLayout {
  // The hours (1 when missing or not finite) within 0.5..8, at 52 px an hour.
  static double heightForJob(std::optional<double> estimatedHours);
};

}  // namespace app
