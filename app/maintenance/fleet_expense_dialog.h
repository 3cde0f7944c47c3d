// The dialog that logs one cost of a fleet vehicle with its odometer, how it was paid and a
// receipt photo, and may connect it to one of the vehicle's maintenance schedules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

// True when an expense was saved. A failed save keeps the dialog open on what was entered. A task
// of the page it is asked from: once that page is gone, Save closes the dialog and stores nothing.
ui::Task<bool> showFleetExpenseDialog(ui::StateBase& page,
                                          std::vector<FleetMaintenanceSchedulesRow> schedules,
                                          FleetVehiclesRow vehicle,
                                          std::optional<std::int64_t> initialScheduleId = std::nullopt);

// The receipt photo's bytes, or none when the user cancelled: the camera where there is one,
// else the file chooser, at quality 85. Tests put a stand-in here.
using FleetReceiptPicker = std::function<base::Future<std::optional<std::string>>()>;
FleetReceiptPicker& fleetReceiptPickerForTesting();

}  // namespace app
