// The administration screen's schedule tab: one day's jobs, unassigned and assigned, each given its
// technician with one choice or re-timed in the schedule sheet, and per technician a fill-in shop
// for that day only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/organization_locations.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace ui {
class BuildContext;
}

namespace app {

// What the tab reads and writes; an empty member uses the app's services.
struct AdminScheduleTabActions {
  std::function<base::Future<std::vector<DispatchBoardEntry>>(base::DateTime day)> entries;
  std::function<base::Future<std::vector<TechniciansRow>>()> technicians;
  std::function<base::Future<std::vector<OrganizationLocationsRow>>()> shops;
  // The day's fill-in rows (technician_id, organization_location_id).
  std::function<base::Future<std::vector<base::Json>>(base::DateTime day)> dayAssignments;
  std::function<base::Future<std::map<std::int64_t, std::optional<std::int64_t>>>(
      base::DateTime day, std::vector<TechniciansRow> technicians)>
      effectiveLocations;
  // Without technicians: the active ones.
  std::function<base::Future<TechnicianLeaveIndex>(
      base::DateTime day, std::optional<std::vector<TechniciansRow>> technicians)>
      leaveIndex;
  std::function<base::Future<void>(base::DateTime day, std::int64_t shopId,
                                   std::int64_t technicianId)>
      setFillIn;
  std::function<base::Future<void>(base::DateTime day, std::int64_t technicianId)> clearFillIn;
  std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> resolveJobId;
  // Puts `to` on the job in place of `from`; nothing when `to` is on it already.
  std::function<base::Future<void>(std::int64_t jobId, std::optional<std::int64_t> from,
                                   std::int64_t to)>
      swapTechnician;
  // True when the sheet saved a schedule.
  std::function<base::Future<bool>(ui::BuildContext& context, DispatchBoardEntry entry,
                                   std::vector<TechniciansRow> technicians,
                                   TechnicianLeaveIndex leave)>
      openScheduleSheet;
};

class AdminScheduleTab : public ui::StatefulWidget {
 public:
  explicit AdminScheduleTab(AdminScheduleTabActions actions = {}, ui::Key key = {});
  AdminScheduleTabActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
