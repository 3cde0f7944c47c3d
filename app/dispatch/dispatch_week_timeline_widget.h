// The dispatch board's week timeline: seven day columns, Monday to Sunday, against the shared hour
// scale; a block dropped on another day moves the job to that date at its own time of day.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "app/dispatch/dispatch_day_timeline_widget.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What a job's technician is called in a week move's messages when the entry has no name.
inline constexpr const char* kWeekMoveAssignedLabel = "Assigned";

class DispatchWeekTimelineWidget : public ui::StatelessWidget {
 public:
  struct Props {
    ui::Key key;
    base::DateTime day;  // picks the week; marked as the focused day
    std::vector<DispatchBoardEntry> entries;
    TechnicianLeaveIndex leaveIndex;
    std::function<void(const DispatchBoardEntry&)> onJobTap;
    std::function<void(base::DateTime day)> onDayTap;
    DispatchMoveCallback onJobMoved;
  };
  explicit DispatchWeekTimelineWidget(Props p) : ui::StatelessWidget(p.key), props(std::move(p)) {}
  Props props;

  // Local midnight of the Monday of the day's week.
  static base::DateTime weekStart(const base::DateTime& day);
  // Local midnight of the time's calendar date.
  static base::DateTime dateOnly(const base::DateTime& time);
  // The week's seven days (each present, Monday first) with their entries, and any other day an
  // entry falls on.
  static std::map<base::DateTime, std::vector<DispatchBoardEntry>> byDay(
      const base::DateTime& day, const std::vector<DispatchBoardEntry>& entries);
  // The entry moved to the day's date at its own local hour and minute, its technician kept.
  static base::Future<void> dropOnDay(const DispatchMoveCallback& onJobMoved,
                                      DispatchBoardEntry entry, const base::DateTime& day);

  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
