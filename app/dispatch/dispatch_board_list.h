// The dispatch board's list: the day's jobs in one section per technician (keyed by id, so two
// namesakes stay apart) and one for unassigned jobs, the leave and at-risk banners, the filter
// chips and one card per job with its on-my-way and arrived notices.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/location/location_tracking_service.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kUnassignedSectionName = "Unassigned";

struct DispatchListSection {
  std::string name;
  std::optional<std::int64_t> technicianId;  // none for the unassigned section
  bool unassigned = false;
  std::vector<DispatchBoardEntry> entries;  // by start
  std::optional<TechnicianLeave> leave;     // of a given technician, on the day
};

// One section per given technician in their order, then "Unassigned", then technicians met only
// in entries. Empty sections go, except those of given technicians off that day.
std::vector<DispatchListSection> groupDispatchSections(
    const std::vector<DispatchBoardEntry>& entries, const std::vector<TechniciansRow>& technicians,
    const TechnicianLeaveIndex& leave, const base::DateTime& day);

// The shared position of the entry's own technician (names compared trimmed, in lower case).
std::optional<TechLocationPin> pinOfEntryTechnician(const DispatchBoardEntry& entry,
                                                    const std::vector<TechLocationPin>& pins);

// What an on-my-way notice appends: " — about N min away (est.)" from the job's technician's
// pin; " (scheduled 9:30 AM)" when the job has no coordinates or its technician no pin.
base::Future<std::string> onMyWayEta(DispatchBoardEntry entry, std::vector<TechLocationPin> pins);

class DispatchListView : public ui::StatelessWidget {
 public:
  struct Props {
    ui::Key key;
    base::DateTime day;
    std::vector<DispatchBoardEntry> dayEntries;  // the whole day, for the counts
    std::vector<DispatchBoardEntry> entries;     // those that pass the filters
    std::vector<TechniciansRow> technicians;     // those of the shop filter
    TechnicianLeaveIndex leave;
    bool unassignedOnly = false;
    bool atRiskOnly = false;
    bool compact = false;
    std::function<void(bool)> onUnassignedOnly;
    std::function<void(bool)> onAtRiskOnly;
    std::function<void(const DispatchBoardEntry&)> onTap;
    std::function<void(const DispatchBoardEntry&)> onOnMyWay;
    std::function<void(const DispatchBoardEntry&)> onArrived;
    // Opens the coverage sheet for the leave and the technician's label.
    std::function<void(const TechnicianLeave&, const std::string& name)> onCover;
  };
  explicit DispatchListView(Props p) : ui::StatelessWidget(p.key), props(std::move(p)) {}
  Props props;

  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
