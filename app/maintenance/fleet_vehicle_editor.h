// The dialog in which a company vehicle or trailer is added or edited: the shared vehicle fields
// with their VIN, plate and tag scans, then the unit, meters, weight ratings and meter reminder.
#pragma once

#include <optional>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

// The saved row, or none when cancelled. The save runs with the dialog open: a failure is told
// in a snack bar and leaves everything typed in place for another try. A task of the page it is
// asked from: once that page is gone, Save closes the dialog and stores nothing.
ui::Task<std::optional<FleetVehiclesRow>> showFleetVehicleEditor(
    ui::StateBase& page, std::optional<FleetVehiclesRow> existing = std::nullopt);

}  // namespace app
