// The house's phases on a timeline: one bar per phase, placed by its days on a track as wide as
// the view, without horizontal scrolling.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/models/flip_plan.h"
#include "engine/core/widget.h"

namespace app {

// The days a timeline shows and where a phase's bar sits on it. Counts calendar days, so a range
// across a change of clocks keeps every day.
struct HouseGanttRange {
  using Pair = std::pair<std::optional<HouseDay>, std::optional<HouseDay>>;
  struct Bar {
    double left = 0;
    double width = 0;
  };

  HouseDay first;
  HouseDay last;

  // Without any start the range begins on 1 January 2026; it spans at least 7 days.
  static HouseGanttRange of(const std::vector<Pair>& pairs);
  int days() const;
  // Fractions of the track; a bar may run past the right edge, where it is cut off.
  Bar bar(const std::optional<HouseDay>& start, const std::optional<HouseDay>& end) const;
};

// Calendar days from a to b (negative when b is earlier).
int houseDaysBetween(const HouseDay& a, const HouseDay& b);

struct HouseGanttViewProps {
  ui::Key key;
  std::vector<HousePhaseRecord> phases;
  std::function<void(const HousePhaseRecord&)> onOpen;
};
// Keys: "house-gantt-caption", per phase id N "house-gantt-row-N" and "house-gantt-bar-N".
ui::Widget HouseGanttView(HouseGanttViewProps p);

}  // namespace app
