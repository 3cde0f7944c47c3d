// The dispatch board's day timeline: one column per technician (and one for unassigned jobs)
// against the shared hour scale, blocks that a long press lifts and a drop moves to another column
// and half hour, and drive hints between consecutive jobs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kUnassignedColumnLabel = "Unassigned";

// A move the board checks and saves: the entry, its new start, the target technician (none for
// unassigned), the name shown in messages and whether the job is to be unassigned.
using DispatchMoveCallback = std::function<base::Future<void>(
    DispatchBoardEntry entry, base::DateTime newStart, std::optional<std::int64_t> technicianId,
    std::string label, bool unassign)>;

// One column of the day: a technician's, keyed by id, or the unassigned one.
struct DispatchTimelineColumn {
  std::string label;
  std::optional<std::int64_t> technicianId;
  bool unassigned = false;
  std::vector<DispatchBoardEntry> entries;
};

// The label of an entry's technician: the name, else "Technician " and the id.
std::string dispatchTechnicianLabel(const DispatchBoardEntry& entry);

class DispatchDayTimelineWidget : public ui::StatelessWidget {
 public:
  struct Props {
    ui::Key key;
    base::DateTime day;
    std::vector<DispatchBoardEntry> entries;
    // Offered as columns, in this order; read for id and full_name.
    std::vector<TechniciansRow> technicians;
    TechnicianLeaveIndex leaveIndex;
    std::function<void(const DispatchBoardEntry&)> onJobTap;
    DispatchMoveCallback onJobMoved;
  };
  explicit DispatchDayTimelineWidget(Props p) : ui::StatelessWidget(p.key), props(std::move(p)) {}
  Props props;

  // Unassigned first when it has jobs, then the given technicians, then technicians met only in
  // entries. Empty columns stay only for technicians off that day.
  static std::vector<DispatchTimelineColumn> columns(const base::DateTime& day,
                                                     const std::vector<DispatchBoardEntry>& entries,
                                                     const std::vector<TechniciansRow>& technicians,
                                                     const TechnicianLeaveIndex& leave);

  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
